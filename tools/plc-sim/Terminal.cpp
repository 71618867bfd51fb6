/*
 * Opens the pseudo-terminal pair and writes answers with a bounded wait. Open creates and unlocks
 * the master, opens the device end itself, sets that end raw at the given rate, and then makes the
 * master nonblocking, which lets Server's read loop stop once the line is drained. Each failure
 * fills `message` with the reason, and the destructor closes whatever was already opened.
 */
#include "Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "SerialLine.h"
#include "Translation.h"

namespace quillon::sim {

// A value of -1 marks a descriptor that was never opened.
PseudoTerminal::~PseudoTerminal() {
  if (device >= 0) ::close(device);
  if (master >= 0) ::close(master);
}

bool PseudoTerminal::Open(unsigned rate, std::string& message) {
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    message = tools::Fill(tools::Tr("cannot create a pseudo-terminal: %1"), {std::strerror(errno)});
    return false;
  }
  char name[256];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    message = tools::Fill(tools::Tr("cannot name the pseudo-terminal: %1"), {std::strerror(errno)});
    return false;
  }
  path = name;
  device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (device < 0) {
    message = tools::Fill(tools::Tr("cannot open %1: %2"), {path, std::strerror(errno)});
    return false;
  }
  // Raw from the start: a terminal in its usual mode would echo every answer back.
  if (ConfigureRawLine(device, rate) != LineResult::kDone) {
    message = tools::Fill(tools::Tr("cannot set up %1"), {path});
    return false;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

// Handles partial writes by carrying on from `done`. EAGAIN and EINTR wait in poll for room,
// sharing one deadline of one second; any other error drops the rest of the bytes without a
// report.
void Send(int descriptor, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    // Truncated to milliseconds, so less than one millisecond left counts as 0 and ends the write.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd entry{descriptor, POLLOUT, 0};
    ::poll(&entry, 1, static_cast<int>(left));
  }
}

}  // namespace quillon::sim
