#pragma once
// The arguments of a command-line program as UTF-8 on every platform. On Windows the C
// runtime hands main() its arguments in the ANSI code page, which cannot hold every file name;
// they are taken from the wide command line instead. The programs print UTF-8, so on Windows the
// console is switched to show it as well.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class ConsoleArguments {
 public:
  // `argc` and `argv` as main() got them; on Windows they are replaced by the wide command line.
  ConsoleArguments(int argc, char** argv);
  // Gives the console back its former code page.
  ~ConsoleArguments();
  ConsoleArguments(const ConsoleArguments&) = delete;
  ConsoleArguments& operator=(const ConsoleArguments&) = delete;

  // In the shape of main()'s own, for code that parses those.
  int Count() const { return static_cast<int>(arguments_.size()); }
  char** Values() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // into arguments_, ending in a null pointer like argv
  [[maybe_unused]] unsigned consoleCodePage_ = 0;  // Windows: the code page before; 0 when unchanged
};

// A file name given as a UTF-8 argument.
std::filesystem::path PathFromArgument(std::string_view utf8);

// A file name to print among UTF-8 text.
std::string PathForConsole(const std::filesystem::path& path);

}  // namespace quillon
