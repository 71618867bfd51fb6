#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

#include "ConsoleArguments.h"
#include "Translation.h"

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

namespace {

// Thrown from inside CLI11's parse by --help and --version, and by a value the tool refuses, so
// that the first of them on the line decides, as it did before CLI11 read the words.
struct EndWith {
  bool help;  // else the version
};
struct Wrong {
  std::string text;
};

constexpr std::size_t kOptionColumn = 23;  // where an option's text starts; help-for-man.sh reads that column

// The characters of UTF-8 text, for lining up a translated label.
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// The help in the tools' own layout, with CLI11's labels in the user's language: the forms of
// the command first, then what the tool does, the argument and the options a line each, the
// epilogue and the exit statuses.
class HelpLayout : public CLI::Formatter {
 public:
  HelpLayout(std::string tool, std::vector<std::string> synopsis, std::string epilogue)
      : tool_(std::move(tool)), synopsis_(std::move(synopsis)), epilogue_(std::move(epilogue)) {
    label("Usage", Tr("usage"));
    label("OPTIONS", Tr("OPTIONS"));
    label("Positionals", Tr("Arguments"));
    label("REQUIRED", Tr("REQUIRED"));
    label("SUBCOMMAND", Tr("COMMAND"));
    label("SUBCOMMANDS", Tr("COMMANDS"));
    label("Env", Tr("Env"));
    label("Needs", Tr("Needs"));
    label("Excludes", Tr("Excludes"));
    label("TEXT", Tr("TEXT"));
  }

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string text = make_usage(app, name);
    text += app->get_description();
    text += make_positionals(app);
    text += make_groups(app, mode);
    if (!epilogue_.empty()) text += "\n" + epilogue_;
    return text + "\n" + app->get_footer() + "\n";
  }

  // A form too long for one line goes on under its own first word ("\n" in the form).
  std::string make_usage(const CLI::App* app, std::string name) const override {
    const std::string usage = get_label("Usage") + ": ";
    if (synopsis_.empty()) return Formatter::make_usage(app, name);
    const std::string under(Width(usage) + Width(tool_) + 1, ' ');
    std::string text;
    for (std::size_t i = 0; i < synopsis_.size(); ++i) {
      text += (i == 0 ? usage : std::string(Width(usage), ' ')) + tool_;
      std::string_view form = synopsis_[i];
      for (bool first = true; !form.empty() || first; first = false) {
        const std::size_t end = std::min(form.find('\n'), form.size());
        text += (first ? " " : under) + std::string(form.substr(0, end)) + "\n";
        form.remove_prefix(std::min(end + 1, form.size()));
      }
    }
    return text;
  }

  std::string make_option(const CLI::Option* option, bool positional) const override {
    std::string names;
    if (positional) {
      names = option->get_name();
    } else {
      for (const std::string& name : option->get_snames()) names += (names.empty() ? "-" : ", -") + name;
      for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
      if (!option->get_option_text().empty()) names += " " + option->get_option_text();
    }
    std::string line = "  " + names;
    line += line.size() + 2 <= kOptionColumn ? std::string(kOptionColumn - line.size(), ' ') : "  ";
    line += option->get_description();
    if (!option->get_default_str().empty()) line += " " + Fill(Tr("(default %1)"), {option->get_default_str()});
    return line + "\n";
  }

 private:
  std::string tool_;
  std::vector<std::string> synopsis_;
  std::string epilogue_;
};

// What one reading of the line found besides the options' own values.
struct Reading {
  std::vector<std::string> arguments;
};

}  // namespace

CommandLine::CommandLine(std::string tool, std::vector<std::string> synopsis, std::string about)
    : tool_(std::move(tool)), synopsis_(std::move(synopsis)), about_(std::move(about)) {}

void CommandLine::Flag(std::string_view name, OptionHelp help, std::function<void()> set) {
  options_.push_back({std::string(name), std::move(help), {}, [set = std::move(set)](std::string_view) {
                        set();
                        return true;
                      }});
}

void CommandLine::Value(std::string_view name, OptionHelp help, std::string what,
                        std::function<bool(std::string_view)> read) {
  options_.push_back({std::string(name), std::move(help), std::move(what), std::move(read)});
}

void CommandLine::Number(std::string_view name, OptionHelp help, std::string what, long long low, long long high,
                         int& value) {
  Value(name, std::move(help), Fill(Tr("%1 from %2 to %3"), {what, std::to_string(low), std::to_string(high)}),
        [low, high, &value](std::string_view text) {
          long long parsed = 0;
          if (!ParseWholeNumber(text, low, high, parsed)) return false;
          value = static_cast<int>(parsed);
          return true;
        });
}

void CommandLine::Number(std::string_view name, OptionHelp help, std::string what, long long low, long long high,
                         unsigned& value) {
  Value(name, std::move(help), Fill(Tr("%1 from %2 to %3"), {what, std::to_string(low), std::to_string(high)}),
        [low, high, &value](std::string_view text) {
          long long parsed = 0;
          if (!ParseWholeNumber(text, low, high, parsed)) return false;
          value = static_cast<unsigned>(parsed);
          return true;
        });
}

void CommandLine::Path(std::string_view name, OptionHelp help, std::string what, std::filesystem::path& value) {
  Value(name, std::move(help), std::move(what), [&value](std::string_view text) {
    if (text.empty()) return false;
    value = PathFromArgument(text);  // the arguments are UTF-8 on every platform
    return true;
  });
}

void CommandLine::Argument(OptionHelp help, std::string what, bool required, std::string& value) {
  argumentHelp_ = std::move(help);
  argumentWhat_ = std::move(what);
  argumentRequired_ = required;
  argument_ = &value;
}

int CommandLine::Mistake(std::ostream& err, const std::string& text) const {
  err << Fill(Tr("%1: %2; try '%1 --help'"), {tool_, text}) << '\n';
  return kExitUsage;
}

namespace {

// The CLI11 application of a tool's options: every option runs its reader as soon as it is read,
// and plain words gather in `reading`.
void Describe(CLI::App& app, const std::string& tool, const std::vector<CommandLine::Option>& options,
              const OptionHelp* argument, Reading& reading) {
  app.name(tool);
  app.set_help_flag();  // ours below, in the user's language and read in its place on the line
  app.option_defaults()->group(Tr("Options"));
  app.add_flag_function("-h,--help", [](std::int64_t) -> void { throw EndWith{true}; }, Tr("prints this help"))
      ->disable_flag_override()
      ->trigger_on_parse();
  app.add_flag_function("--version", [](std::int64_t) -> void { throw EndWith{false}; }, Tr("prints the version"))
      ->disable_flag_override()
      ->trigger_on_parse();
  for (const CommandLine::Option& option : options) {
    CLI::Option* added = nullptr;
    if (option.what.empty()) {
      added = app.add_flag_function(option.name, [&option](std::int64_t) { option.read({}); }, option.help.text)
                  ->disable_flag_override();
    } else {
      added = app.add_option(
          option.name,
          [&option](const CLI::results_t& values) {
            const std::string& value = values.empty() ? std::string() : values.front();
            if (!option.read(value)) {
              throw Wrong{Fill(Tr("%1 needs %2, not '%3'"), {option.name, option.what, value})};
            }
            return true;
          },
          option.help.text);
      added->type_size(1)->expected(1)->allow_extra_args(false);
      if (!option.help.value.empty()) added->option_text(option.help.value);
    }
    if (!option.help.byDefault.empty()) added->default_str(option.help.byDefault);
    added->trigger_on_parse();
  }
  if (argument != nullptr) {
    // Every plain word lands here, so that a second one is named as such.
    CLI::Option* added = app.add_option(argument->value, reading.arguments, argument->text);
    if (!argument->byDefault.empty()) added->default_str(argument->byDefault);
  }
}

}  // namespace

std::string CommandLine::Help() const {
  CLI::App app(about_);
  Reading reading;
  Describe(app, tool_, options_, argument_ != nullptr ? &argumentHelp_ : nullptr, reading);
  app.formatter(std::make_shared<HelpLayout>(tool_, synopsis_, epilogue_));
  app.footer(exitStatuses_.empty() ? Tr("Exit status: 0 done, 1 failed, 2 wrong usage.") : exitStatuses_);
  return app.help(tool_);
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) const {
  CLI::App app(about_);
  Reading reading;
  Describe(app, tool_, options_, argument_ != nullptr ? &argumentHelp_ : nullptr, reading);
  // CLI11 reads the words from the last to the first.
  std::vector<std::string> words;
  for (int i = argc - 1; i >= 1; --i) words.emplace_back(argv[i]);
  try {
    app.parse(words);
  } catch (const EndWith& end) {
    if (end.help) {
      out << Help();
    } else {
      out << VersionLine(tool_) << '\n';
    }
    return kExitDone;
  } catch (const Wrong& wrong) {
    return Mistake(err, wrong.text);
  } catch (const CLI::ExtrasError&) {
    // The first word that no option or argument took: an option we lack, or a plain word too many.
    for (const std::string& word : app.remaining()) {
      if (word == "--") continue;
      if (word.size() > 1 && word[0] == '-') return Mistake(err, Fill(Tr("unknown option %1"), {word}));
      return Mistake(err, Fill(Tr("unexpected argument '%1'"), {word}));
    }
    return Mistake(err, Tr("unexpected arguments"));
  } catch (const CLI::ParseError& error) {
    // CLI11 names the option first ("--port: 1 required TEXT missing", "fast was given a
    // disallowed flag override"): a value missing at the end of the line, or one given to a flag.
    const std::string text = error.what();
    const auto names = [&text](std::string_view name) {
      return text.starts_with(std::string(name) + ":") || text.starts_with(std::string(name) + " ");
    };
    for (const Option& option : options_) {
      if (!names(option.name) && !names(std::string_view(option.name).substr(option.name.find_first_not_of('-')))) {
        continue;
      }
      if (option.what.empty()) return Mistake(err, Fill(Tr("%1 takes no value"), {option.name}));
      return Mistake(err, Fill(Tr("%1 needs %2"), {option.name, option.what}));
    }
    return Mistake(err, Fill(Tr("cannot read the command line: %1"), {text}));
  } catch (const std::exception& error) {
    return Mistake(err, Fill(Tr("cannot read the command line: %1"), {error.what()}));
  }
  if (argument_ != nullptr) {
    if (reading.arguments.size() > 1) {
      return Mistake(err, Fill(Tr("one %1 at a time, not '%2' and '%3'"),
                               {argumentWhat_, reading.arguments[0], reading.arguments[1]}));
    }
    if (!reading.arguments.empty()) *argument_ = reading.arguments.front();
  }
  if (argumentRequired_ && reading.arguments.empty()) return Mistake(err, Fill(Tr("no %1 given"), {argumentWhat_}));
  return std::nullopt;
}

}  // namespace quillon::tools
