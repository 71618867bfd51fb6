/*
 * Starts a test's program with fork and execve, with the parent's environment merged with the
 * options and its standard streams redirected, and then lets the test read its piped output line
 * by line, wait for its end with a time limit, or signal it. The status recorded by Wait is shared
 * state: once set, Wait returns it again and again, and Signal and the destructor leave the
 * process alone. A child still running when the object goes is killed and reaped, and its pipe is
 * closed.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillon::test {

ChildProcess::ChildProcess(const std::filesystem::path& program, const ChildOptions& options) {
  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  std::vector<std::string> arguments{program.string()};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  // A map, so options replace variables of the same name, and the child gets each name once, in
  // sorted order.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::vector<std::string> environment;
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  // These pointers point into the strings' buffers, so `arguments` and `environment` must not
  // change after this point.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string directory = options.directory.string();
  const std::string input = options.input.empty() ? "/dev/null" : options.input.string();
  const std::string output = options.output.string();
  const std::string errors = options.errors.string();

  int pipe[2] = {-1, -1};
  // A pipe is made only when no output file is given; O_CLOEXEC keeps both ends out of the new
  // program, except the end that dup2 puts on descriptor 1.
  if (options.output.empty() && ::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Taken before fork: if the parent died before prctl took effect, the child's parent is no
  // longer this pid, and the child leaves.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
    const int in = ::open(input.c_str(), O_RDONLY);
    // Every setup failure exits with 127, as a failed execve does, so Wait reports 127 for either.
    if (in < 0 || ::dup2(in, 0) < 0) ::_exit(127);
    const int out = output.empty() ? pipe[1] : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    if (!errors.empty()) {
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent closes the write end so that read sees end of file once the child closes its own
  // end.
  if (options.output.empty()) {
    ::close(pipe[1]);
    output_ = pipe[0];
  }
}

ChildProcess::~ChildProcess() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (output_ >= 0) ::close(output_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // `pending_` keeps what was read after the last returned line; a line held there is returned
    // before anything more is read.
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd entry{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes back round, where the deadline check ends the loop.
    if (::poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    // End of file or a read error closes the pipe; a last line without a line end stays in
    // `pending_` and is never returned.
    if (got <= 0) {
      ::close(output_);
      output_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // For example, a child ended by SIGKILL (signal 9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // A return of 0 means it still runs; any error other than EINTR gives up at once.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::Signal(int signal) {
  if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

}  // namespace quillon::test
