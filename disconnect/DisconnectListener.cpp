#include "DisconnectListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "DisconnectSocket.h"

namespace quillon {
namespace {

using disconnect::UniqueFd;
using Clock = std::chrono::steady_clock;

// A loader sends its request right after connecting; a connection that stays silent this long
// is closed unanswered, so it cannot hold up the debugger.
constexpr std::chrono::milliseconds kRequestTimeout{1000};
constexpr int kBacklog = 16;
// Names tried before giving up; a name is taken only by a stale socket of an ended process
// that had the same process id.
constexpr int kNameAttempts = 64;

// Reads the request from a new connection; true when exactly the request arrived in time.
bool ReadRequest(int connection) {
  std::string request;
  const Clock::time_point deadline = Clock::now() + kRequestTimeout;
  while (request.size() < kDisconnectRequest.size()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{connection, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[64];
    const std::size_t wanted = std::min(sizeof(buffer), kDisconnectRequest.size() - request.size());
    const ssize_t got = ::recv(connection, buffer, wanted, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(got));
    if (kDisconnectRequest.substr(0, request.size()) != request) return false;
  }
  return true;
}

}  // namespace

DisconnectListener::DisconnectListener(Handler handler) : handler_(std::move(handler)) {
  auto folder = disconnect::SocketFolder::Open(DisconnectFolder(), true, error_);
  if (!folder) return;

  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    error_ = "cannot create the wake pipe: " + disconnect::ErrorText(errno);
    return;
  }
  wakeRead_ = pipeEnds[0];
  wakeWrite_ = pipeEnds[1];
  for (int end : pipeEnds) {
    disconnect::SetCloseOnExec(end);
    disconnect::SetNonBlocking(end, true);
  }

  static std::atomic<unsigned> counter{0};
  const std::string stem = std::string(kDisconnectMessageName) + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = stem + std::to_string(counter++);
    const std::filesystem::path path = folder->Path() / name;
    const auto address = folder->Address(name);
    if (!address) {  // only where the folder cannot be reached through /proc
      error_ = "the socket name " + path.string() +
               " is too long for a local socket, and there is no /proc to reach its folder by; a shorter "
               "XDG_RUNTIME_DIR avoids it";
      return;
    }
    UniqueFd socket = disconnect::NewLocalSocket();
    if (!socket) {
      error_ = "cannot create a socket: " + disconnect::ErrorText(errno);
      return;
    }
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
      if (errno == EADDRINUSE) continue;
      error_ = "cannot bind the socket " + path.string() + ": " + disconnect::ErrorText(errno);
      return;
    }
    struct stat status {};
    if (::fstatat(folder->Descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::listen(socket.Get(), kBacklog) != 0 || !disconnect::SetNonBlocking(socket.Get(), true)) {
      error_ = "cannot listen on the socket " + path.string() + ": " + disconnect::ErrorText(errno);
      ::unlinkat(folder->Descriptor(), name.c_str(), 0);
      return;
    }
    path_ = path;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    listening_ = socket.Release();
    folder_ = folder->Release();  // the name is removed from this folder, wherever it is then
    error_.clear();
    return;
  }
  error_ = "no free socket name in " + folder->Path().string();
}

DisconnectListener::~DisconnectListener() {
  if (listening_ >= 0) {
    // Remove our name only: never a socket that has replaced it.
    const std::string name = path_.filename().string();
    struct stat status {};
    if (::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device_ &&
        status.st_ino == inode_) {
      ::unlinkat(folder_, name.c_str(), 0);
    }
    ::close(listening_);
    ::close(folder_);
  }
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

int DisconnectListener::Poll() {
  if (!IsOpen()) return 0;
  int answered = 0;
  for (;;) {
    UniqueFd connection(::accept(listening_, nullptr, nullptr));
    if (!connection) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return answered;  // nothing waiting any more (or the socket failed: nothing to do)
    }
    disconnect::SetCloseOnExec(connection.Get());
    disconnect::SuppressSigPipe(connection.Get());
    disconnect::SetNonBlocking(connection.Get(), true);
    const auto peer = disconnect::PeerUser(connection.Get());
    if (!peer || *peer != ::geteuid()) continue;  // another user's program: closed unanswered
    if (!ReadRequest(connection.Get())) continue;
    if (handler_) handler_();
    if (disconnect::SendAll(connection.Get(), kDisconnectAnswer)) ++answered;
  }
}

void DisconnectListener::Serve() {
  if (!IsOpen()) return;
  for (;;) {
    if (stop_.exchange(false)) break;
    pollfd watched[2] = {{listening_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      char drained[16];
      while (::read(wakeRead_, drained, sizeof(drained)) > 0) {
      }
    }
    if (watched[0].revents != 0) Poll();
  }
}

void DisconnectListener::Stop() {
  stop_ = true;
  if (wakeWrite_ >= 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &wake, 1);  // a full pipe wakes anyway
  }
}

}  // namespace quillon
