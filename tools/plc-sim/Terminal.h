#pragma once
// plc-sim's side of the line: the pseudo-terminal it serves on, the symbolic link that names it,
// and how an answer is written.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Translation.h"

namespace quillon::sim {

// The pseudo-terminal: the controller's end (the master, read and written here) and the device
// end that programs open. plc-sim keeps the device end open as well, so that the line settings
// stay and the master never sees a hang-up between two clients.
struct PseudoTerminal {
  int master = -1;
  int device = -1;
  std::string path;

  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  bool Open(unsigned rate, std::string& message);
};

// The symbolic link of --link, removed at the end if it still points at the device: when main
// returns, which every stop signal plc-sim catches leads to (Server.h). Only SIGKILL leaves it.
class DeviceLink {
 public:
  DeviceLink() = default;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;
  ~DeviceLink() {
    if (link_.empty()) return;
    std::error_code code;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link_, code)) &&
        std::filesystem::read_symlink(link_, code) == target_) {
      std::filesystem::remove(link_, code);
    }
  }

  bool Place(const std::filesystem::path& link, const std::filesystem::path& target, std::string& message) {
    std::error_code code;
    const auto status = std::filesystem::symlink_status(link, code);
    if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
      message = tools::Fill(tools::Tr("will not replace %1: it is not a symbolic link"), {link.string()});
      return false;
    }
    // A link already there is stale, left by a plc-sim that was killed: the device it names may
    // belong to another program by now. The new link is renamed over it, so that the name never
    // is missing or points elsewhere in between.
    const std::filesystem::path fresh = link.string() + ".new-" + std::to_string(::getpid());
    std::filesystem::remove(fresh, code);
    std::filesystem::create_symlink(target, fresh, code);
    if (!code) std::filesystem::rename(fresh, link, code);
    if (code) {
      std::error_code ignored;
      std::filesystem::remove(fresh, ignored);
      message = tools::Fill(tools::Tr("cannot make the link %1: %2"), {link.string(), code.message()});
      return false;
    }
    link_ = link;
    target_ = target;
    return true;
  }

 private:
  std::filesystem::path link_;
  std::filesystem::path target_;
};

// Writes an answer, waiting at most a second for room on the line; what does not fit in that
// time is lost, as on a line nobody reads.
void Send(int descriptor, const std::vector<std::uint8_t>& bytes);

}  // namespace quillon::sim
