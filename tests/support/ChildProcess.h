#pragma once
// A program started by a test, never outliving it: the destructor kills what still runs and
// reaps it, and a child whose test process dies is killed by the kernel. Every wait is bounded.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

struct ChildOptions {
  std::vector<std::string> arguments;
  // Variables set or replaced in the child's copy of the environment.
  std::vector<std::pair<std::string, std::string>> environment;
  std::filesystem::path directory;  // empty: the test's own
  std::filesystem::path input;      // standard input from this file; empty: /dev/null
  std::filesystem::path output;     // standard output into this file; empty: a pipe, see ReadLine
  std::filesystem::path errors;     // standard error into this file; empty: the test's own
};

class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // The next line of the piped standard output, without its line end; nothing when no whole
  // line came within `limit` or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);

  // Waits at most `limit` for the end: the exit status, or 128 + the signal that ended it;
  // nothing while it still runs.
  std::optional<int> Wait(std::chrono::milliseconds limit);

  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

}  // namespace quillon::test
