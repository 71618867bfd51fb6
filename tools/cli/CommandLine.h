#pragma once
// The command line of a tool, read the same way by every tool: options with their values, at
// most one plain argument, --help and --version. CLI11 reads the words (--opt=value and --opt
// value, "--" before a file whose name starts with a dash); what a value means, the help's layout
// and the mistakes stay ours. A mistake is named in one line that points to --help, since a whole
// usage text buries the one word that was wrong. Every text passes through Tr, so that the tool
// speaks the user's language.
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

// What --help tells of an option: the name of its value ("PORT"; nothing for a flag), one line
// about it, and its default when it has one.
struct OptionHelp {
  OptionHelp() = default;
  OptionHelp(std::string valueName, std::string line, std::string defaultValue = {})
      : value(std::move(valueName)), text(std::move(line)), byDefault(std::move(defaultValue)) {}

  std::string value;
  std::string text;
  std::string byDefault;
};

class CommandLine {
 public:
  // `synopsis`: each form of the command after the tool's name ("[--emulator | --port PORT]
  // FILE"); `about`: what the tool does, in lines of a terminal's width.
  CommandLine(std::string tool, std::vector<std::string> synopsis, std::string about);

  // An option without a value.
  void Flag(std::string_view name, OptionHelp help, std::function<void()> set);
  // An option with a value; `read` returns false when the value is not `what` (which completes
  // "--name needs ...", e.g. "DD.MM.YY, three numbers from 0 to 255").
  void Value(std::string_view name, OptionHelp help, std::string what, std::function<bool(std::string_view)> read);
  // A whole number from `low` to `high`; `what` names it ("a COM port number").
  void Number(std::string_view name, OptionHelp help, std::string what, long long low, long long high, int& value);
  void Number(std::string_view name, OptionHelp help, std::string what, long long low, long long high,
              unsigned& value);
  void Path(std::string_view name, OptionHelp help, std::string what, std::filesystem::path& value);
  // The one plain argument; `what` names it in mistakes ("a program file"), help.value in the help.
  void Argument(OptionHelp help, std::string what, bool required, std::string& value);
  // Text the help shows after the options (plc-run's commands).
  void Epilogue(std::string text) { epilogue_ = std::move(text); }
  // The help's last line: what each exit status means to this tool.
  void ExitStatuses(std::string text) { exitStatuses_ = std::move(text); }

  // Reads the arguments. Returns nothing when the tool goes on; else the status it ends with,
  // after the help (--help), the version (--version) or one line about the mistake.
  std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) const;

  // The text --help prints.
  std::string Help() const;

  // Prints a mistake that the tool finds in a whole command line ("--rate goes with --port")
  // as Parse prints its own; returns kExitUsage.
  int Mistake(std::ostream& err, const std::string& text) const;

  const std::string& Tool() const { return tool_; }

  // An option as declared; CLI11 is told of them only while it reads a line.
  struct Option {
    std::string name;
    OptionHelp help;
    std::string what;  // empty for a flag
    std::function<bool(std::string_view)> read;
  };

 private:
  std::string tool_;
  std::vector<std::string> synopsis_;
  std::string about_;
  std::string epilogue_;
  std::string exitStatuses_;
  std::vector<Option> options_;
  OptionHelp argumentHelp_;
  std::string argumentWhat_;
  bool argumentRequired_ = false;
  std::string* argument_ = nullptr;
};

// A whole decimal number from `low` to `high`, and nothing else.
bool ParseWholeNumber(std::string_view text, long long low, long long high, long long& value);

}  // namespace quillon::tools
