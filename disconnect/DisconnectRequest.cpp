#include "DisconnectRequest.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "DisconnectSocket.h"

namespace quillon {
namespace {

using disconnect::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kLinePrefix = "disconnect request: ";

// A debugger that has been asked and whose answer is awaited.
struct AskedDebugger {
  std::filesystem::path socket;
  UniqueFd connection;
  std::string answer;
};

std::string Duration(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

// The socket names in `folder` that carry the message name, in name order.
std::vector<std::string> ListSockets(const disconnect::SocketFolder& folder) {
  std::vector<std::string> sockets;
  // A listing of its own, so that reading it moves no offset of the folder's descriptor.
  const int listed = ::openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    if (listed >= 0) ::close(listed);
    return sockets;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, kDisconnectMessageName.size()) != kDisconnectMessageName) continue;
    sockets.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

// Removes the socket name of a listener that is gone, unless a new socket has taken its place
// since it was looked at.
void RemoveStale(const disconnect::SocketFolder& folder, const std::string& name, const struct stat& seen) {
  struct stat now {};
  if (::fstatat(folder.Descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == seen.st_dev &&
      now.st_ino == seen.st_ino) {
    ::unlinkat(folder.Descriptor(), name.c_str(), 0);
  }
}

// Connects to the socket `name` in `folder` and sends the request. Returns the connection when
// the request went out; otherwise counts and reports why not.
std::optional<AskedDebugger> Ask(const disconnect::SocketFolder& folder, const std::string& name,
                                 std::chrono::milliseconds timeout, std::ostream& diagnostics,
                                 DisconnectOutcome& outcome) {
  struct stat seen {};
  if (::fstatat(folder.Descriptor(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(seen.st_mode)) {
    return std::nullopt;
  }
  const std::filesystem::path socket = folder.Path() / name;

  const auto address = folder.Address(name);
  UniqueFd connection = disconnect::NewLocalSocket();
  if (!address || !connection) {
    ++outcome.unreachable;
    diagnostics << kLinePrefix << "cannot reach the debugger at " << socket.string() << ": "
                << (address ? disconnect::ErrorText(errno) : std::string("the name is too long")) << '\n';
    return std::nullopt;
  }
  // A listener whose queue of connections is full makes the connection wait; not longer than
  // an answer may take.
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));

  int result;
  do {
    result = ::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    if (error == ECONNREFUSED) {
      RemoveStale(folder, name, seen);
      ++outcome.stale;
      diagnostics << kLinePrefix << "removed the stale socket " << socket.string()
                  << " (no debugger listens on it any more)\n";
    } else if (error == ENOENT) {
      // The debugger ended and removed its socket meanwhile: nothing to ask.
    } else if (error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT) {
      ++outcome.unanswered;
      diagnostics << kLinePrefix << "the debugger at " << socket.string() << " did not take the request within "
                  << Duration(timeout) << "; the load goes on without it\n";
    } else {
      ++outcome.unreachable;
      diagnostics << kLinePrefix << "cannot reach the debugger at " << socket.string() << ": "
                  << disconnect::ErrorText(error) << '\n';
    }
    return std::nullopt;
  }

  const auto peer = disconnect::PeerUser(connection.Get());
  if (!peer || *peer != ::geteuid()) {
    ++outcome.unreachable;
    diagnostics << kLinePrefix << "the socket " << socket.string()
                << " does not belong to a program of this user; not asked\n";
    return std::nullopt;
  }
  if (!disconnect::SendAll(connection.Get(), kDisconnectRequest)) {
    ++outcome.unanswered;
    diagnostics << kLinePrefix << "the debugger at " << socket.string()
                << " hung up before it got the request: " << disconnect::ErrorText(errno) << '\n';
    return std::nullopt;
  }
  disconnect::SetNonBlocking(connection.Get(), true);
  return AskedDebugger{socket, std::move(connection), {}};
}

// Reads what has arrived from one debugger. Returns true when it is done with: answered, hung
// up, or answered wrongly.
bool TakeAnswer(AskedDebugger& debugger, std::ostream& diagnostics, DisconnectOutcome& outcome) {
  char buffer[64];
  for (;;) {
    const ssize_t got = ::recv(debugger.connection.Get(), buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got > 0) {
      debugger.answer.append(buffer, static_cast<std::size_t>(got));
      if (debugger.answer.size() < kDisconnectAnswer.size() &&
          kDisconnectAnswer.substr(0, debugger.answer.size()) == debugger.answer) {
        continue;
      }
      if (debugger.answer == kDisconnectAnswer) {
        ++outcome.answered;
        return true;
      }
      ++outcome.unanswered;
      diagnostics << kLinePrefix << "the debugger at " << debugger.socket.string()
                  << " gave an answer that is not the disconnect answer\n";
      return true;
    }
    ++outcome.unanswered;
    diagnostics << kLinePrefix << "the debugger at " << debugger.socket.string()
                << " hung up without answering\n";
    return true;
  }
}

}  // namespace

DisconnectOutcome RequestDisconnect(std::ostream& diagnostics, std::chrono::milliseconds answerTimeout) {
  DisconnectOutcome outcome;
  std::vector<AskedDebugger> asked;
  std::vector<std::filesystem::path> folders = DisconnectFolders();
  if (folders.empty()) folders.emplace_back();  // so that the line below says there is none
  for (const auto& path : folders) {
    struct stat status {};
    // A missing folder: no debugger ever listened there.
    if (!path.empty() && ::lstat(path.c_str(), &status) != 0 && errno == ENOENT) continue;
    std::string error;
    const auto folder = disconnect::SocketFolder::Open(path, false, error);
    if (!folder) {
      ++outcome.unreachable;
      diagnostics << kLinePrefix << error << "; no debugger asked\n";
      continue;
    }
    for (const auto& name : ListSockets(*folder)) {
      auto debugger = Ask(*folder, name, answerTimeout, diagnostics, outcome);
      if (debugger) asked.push_back(std::move(*debugger));
    }
  }

  // Every debugger gets the whole time for its answer; they all disconnect at the same time.
  const Clock::time_point deadline = Clock::now() + answerTimeout;
  while (!asked.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> watched;
    for (const auto& debugger : asked) watched.push_back(pollfd{debugger.connection.Get(), POLLIN, 0});
    const int ready = ::poll(watched.data(), static_cast<nfds_t>(watched.size()), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    std::vector<AskedDebugger> waiting;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (watched[i].revents == 0 || !TakeAnswer(asked[i], diagnostics, outcome)) {
        waiting.push_back(std::move(asked[i]));
      }
    }
    asked = std::move(waiting);
  }
  for (const auto& debugger : asked) {
    ++outcome.unanswered;
    diagnostics << kLinePrefix << "the debugger at " << debugger.socket.string() << " did not answer within "
                << Duration(answerTimeout) << "; the load goes on without it\n";
  }
  diagnostics.flush();
  return outcome;
}

void RequestDisconnect(std::ostream& diagnostics) { RequestDisconnect(diagnostics, kDisconnectAnswerTimeout); }

}  // namespace quillon
