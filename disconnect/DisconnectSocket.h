#pragma once
// Socket helpers shared by the requester and the listener (POSIX local sockets; Windows uses
// the window message instead, see DisconnectChannel.h).

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::disconnect {

// A file descriptor that is closed with the object.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A new local stream socket, closed on exec.
UniqueFd NewLocalSocket();

// The address of a socket name; empty when the name does not fit into a socket address.
std::optional<sockaddr_un> LocalAddress(std::string_view name);

// A folder of sockets, open and checked. Its sockets are named, bound and reached through the
// open folder ("/proc/self/fd/N/NAME") rather than through its path. A socket's address holds
// at most 108 bytes (104 on the BSDs) together with the path, which a runtime or home folder of
// ordinary depth already fills; and so a socket lands in the very folder that was checked, even
// when another has been put in its place since. Changing into the folder and using the bare
// name would work everywhere, but the working folder is one for all threads of a process, and
// the loader's window and the debugger run threads of their own. Where there is no /proc (not
// Linux, or not mounted) the path is used, as long as it fits.
class SocketFolder {
 public:
  // Opens `folder` and makes sure it is fit to hold the sockets: a real folder (not a symbolic
  // link), owned by this user, and closed to everybody else (mode 0700; a folder of ours that
  // is open wider is closed). With `create`, a missing folder is created with mode 0700, and so
  // are missing folders above it. On failure (also for an empty `folder`) returns nothing and
  // says why in `error`.
  static std::optional<SocketFolder> Open(const std::filesystem::path& folder, bool create, std::string& error);

  const std::filesystem::path& Path() const { return path_; }
  // For the *at() calls on the names in the folder.
  int Descriptor() const { return fd_.Get(); }
  // The address of the socket `name` in this folder; empty when it does not fit into one.
  std::optional<sockaddr_un> Address(std::string_view name) const { return LocalAddress(prefix_ + std::string(name)); }
  // Hands the descriptor over; Address() is of no use afterwards.
  int Release() { return fd_.Release(); }

 private:
  SocketFolder(std::filesystem::path path, UniqueFd fd);

  std::filesystem::path path_;
  UniqueFd fd_;
  std::string prefix_;  // what comes before a name in an address, with the separator
};

bool SetNonBlocking(int fd, bool nonBlocking);
void SetCloseOnExec(int fd);
// Where sends cannot say so themselves, keeps a closed peer from raising SIGPIPE.
void SuppressSigPipe(int fd);

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> PeerUser(int fd);

// Sends all of `bytes` (without raising SIGPIPE on a closed peer).
bool SendAll(int fd, std::string_view bytes);

// The text of errno value `error`.
std::string ErrorText(int error);

}  // namespace quillon::disconnect
