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
std::optional<sockaddr_un> LocalAddress(const std::filesystem::path& name);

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
