/*
 * Runs a function in a forked child and carries the string it returns back to the test over a
 * pipe; it can also turn a child into an unprivileged user. The parent reads until end of file or
 * a 60-second deadline, kills a child that is still running, then reaps it. The text counts only
 * when the child exited normally with status zero.
 */
#include "ForkedChild.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace quillon::test {

std::optional<std::string> InForkedChild(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(channel[0]);
    const std::string text = body();
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t written = ::write(channel[1], text.data() + sent, text.size() - sent);
      if (written < 0 && errno == EINTR) continue;
      // A failed write ends the child with status 2, which the parent turns into no result.
      if (written <= 0) ::_exit(2);
      sent += static_cast<std::size_t>(written);
    }
    // No destructors, no atexit handlers of the test's own: the child ends here.
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{channel[0], POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the deadline passed with nothing to read, so the loop leaves with ended still
    // false.
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read of zero means the write end is closed, which happens once the child has exited.
    if (got <= 0) {
      ended = true;
    } else {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(channel[0]);
  // Only a child that outran the deadline is killed, so the waitpid below cannot hang on it.
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

bool BecomeNobody() {
  if (::geteuid() != 0) return false;
  // Groups and gid are dropped before the uid, because once the process is nobody it may no longer
  // change them.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace quillon::test
