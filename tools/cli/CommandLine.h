#pragma once
// The command line of a tool, read the same way by every tool: options with their values, at
// most one plain argument, --help and --version. A mistake is named in one line that points to
// --help, since a whole usage text buries the one word that was wrong.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::tools {

// Exit statuses of every tool.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// "plc-run 1.1.2": the tool's name and the project's version.
std::string VersionLine(std::string_view tool);

class CommandLine {
 public:
  // `usage` is printed for --help.
  CommandLine(std::string tool, std::string usage);

  // An option without a value.
  void Flag(std::string_view name, std::function<void()> set);
  // An option with a value; `read` returns false when the value is not `what` (which completes
  // "--name needs ...", e.g. "DD.MM.YY, three numbers from 0 to 255").
  void Value(std::string_view name, std::string what, std::function<bool(std::string_view)> read);
  // A whole number from `low` to `high`; `what` names it ("a COM port number").
  void Number(std::string_view name, std::string what, long long low, long long high, int& value);
  void Number(std::string_view name, std::string what, long long low, long long high, unsigned& value);
  void Path(std::string_view name, std::string what, std::filesystem::path& value);
  // The one plain argument; `what` names it ("a program file").
  void Argument(std::string what, bool required, std::string& value);

  // Reads the arguments. Returns nothing when the tool goes on; else the status it ends with,
  // after the usage (--help), the version (--version) or one line about the mistake.
  std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) const;

  // Prints a mistake that the tool finds in a whole command line ("--rate goes with --port")
  // as Parse prints its own; returns kExitUsage.
  int Mistake(std::ostream& err, const std::string& text) const;

  const std::string& Tool() const { return tool_; }

 private:
  struct Option {
    std::string name;
    std::string what;  // empty for a flag
    std::function<bool(std::string_view)> read;
  };

  std::string tool_;
  std::string usage_;
  std::vector<Option> options_;
  std::string argumentWhat_;
  bool argumentRequired_ = false;
  std::string* argument_ = nullptr;
};

// A whole decimal number from `low` to `high`, and nothing else.
bool ParseWholeNumber(std::string_view text, long long low, long long high, long long& value);

}  // namespace quillon::tools
