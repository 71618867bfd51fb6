#include "CommandLine.h"

#include <charconv>

#include "ConsoleArguments.h"

namespace quillon::tools {

std::string VersionLine(std::string_view tool) { return std::string(tool) + " " + QUILLON_VERSION; }

bool ParseWholeNumber(std::string_view text, long long low, long long high, long long& value) {
  long long parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

CommandLine::CommandLine(std::string tool, std::string usage) : tool_(std::move(tool)), usage_(std::move(usage)) {}

void CommandLine::Flag(std::string_view name, std::function<void()> set) {
  options_.push_back({std::string(name), {}, [set = std::move(set)](std::string_view) {
                        set();
                        return true;
                      }});
}

void CommandLine::Value(std::string_view name, std::string what, std::function<bool(std::string_view)> read) {
  options_.push_back({std::string(name), std::move(what), std::move(read)});
}

void CommandLine::Number(std::string_view name, std::string what, long long low, long long high, int& value) {
  Value(name, what + " from " + std::to_string(low) + " to " + std::to_string(high),
        [low, high, &value](std::string_view text) {
          long long parsed = 0;
          if (!ParseWholeNumber(text, low, high, parsed)) return false;
          value = static_cast<int>(parsed);
          return true;
        });
}

void CommandLine::Number(std::string_view name, std::string what, long long low, long long high, unsigned& value) {
  Value(name, what + " from " + std::to_string(low) + " to " + std::to_string(high),
        [low, high, &value](std::string_view text) {
          long long parsed = 0;
          if (!ParseWholeNumber(text, low, high, parsed)) return false;
          value = static_cast<unsigned>(parsed);
          return true;
        });
}

void CommandLine::Path(std::string_view name, std::string what, std::filesystem::path& value) {
  Value(name, std::move(what), [&value](std::string_view text) {
    if (text.empty()) return false;
    value = PathFromArgument(text);  // the arguments are UTF-8 on every platform
    return true;
  });
}

void CommandLine::Argument(std::string what, bool required, std::string& value) {
  argumentWhat_ = std::move(what);
  argumentRequired_ = required;
  argument_ = &value;
}

int CommandLine::Mistake(std::ostream& err, const std::string& text) const {
  err << tool_ << ": " << text << "; try '" << tool_ << " --help'\n";
  return kExitUsage;
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) const {
  bool haveArgument = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << usage_;
      return kExitDone;
    }
    if (arg == "--version") {
      out << VersionLine(tool_) << '\n';
      return kExitDone;
    }
    const bool looksLikeOption = arg.size() > 1 && arg[0] == '-';
    if (!looksLikeOption) {
      if (argument_ == nullptr) return Mistake(err, "unexpected argument '" + std::string(arg) + "'");
      if (haveArgument) {
        return Mistake(err, "one " + argumentWhat_ + " at a time, not '" + *argument_ + "' and '" + std::string(arg) + "'");
      }
      *argument_ = arg;
      haveArgument = true;
      continue;
    }
    const Option* option = nullptr;
    for (const Option& candidate : options_) {
      if (candidate.name == arg) option = &candidate;
    }
    if (option == nullptr) return Mistake(err, "unknown option " + std::string(arg));
    if (option->what.empty()) {
      option->read({});
      continue;
    }
    if (i + 1 >= argc) return Mistake(err, option->name + " needs " + option->what);
    const std::string_view value = argv[++i];
    if (!option->read(value)) {
      return Mistake(err, option->name + " needs " + option->what + ", not '" + std::string(value) + "'");
    }
  }
  if (argumentRequired_ && !haveArgument) return Mistake(err, "no " + argumentWhat_ + " given");
  return std::nullopt;
}

}  // namespace quillon::tools
