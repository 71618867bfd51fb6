#include "RunScript.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <sstream>

#include "ConsoleArguments.h"
#include "LineEditor.h"
#include "ProgramTrace.h"
#include "TerminalStreams.h"
#include "Translation.h"
#include "WideText.h"

namespace quillon {
namespace {

using tools::Fill;
using tools::Tr;

// Marks a message for the catalogue where a table holds it; Tr translates it where it is shown
// (xgettext keyword N_).
constexpr const char* N_(const char* english) { return english; }

constexpr std::int32_t kErrorTextCapacity = 100;

bool ParseNumber(const std::string& text, unsigned& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The most bytes of a line that a message quotes: a line of megabytes, or a file that is no
// script at all, would otherwise fill the terminal.
constexpr std::size_t kQuotedBytes = 80;

// `line` as a message quotes it: whole if short, else its start, cut between characters, and
// how much was left out.
std::string Quoted(const std::string& line) {
  if (line.size() <= kQuotedBytes) return line;
  std::size_t cut = kQuotedBytes;
  // Back over the continuation bytes of a UTF-8 sequence (at most three in one), to its start.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++back) --cut;
  const std::size_t left = line.size() - cut;
  return line.substr(0, cut) +
         Fill(left == 1 ? Tr("... (%1 more byte)") : Tr("... (%1 more bytes)"), {std::to_string(left)});
}

// `text` with its control characters written out (\t, \x1b, \u009b): a message that quotes a
// line shows what was typed or read, and an escape sequence in it would act on the terminal
// instead (an arrow key typed without line editing arrives as ESC [ A).
std::string Escaped(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t') {
      escaped += "\\t";
    } else if (byte == '\r') {
      escaped += "\\r";
    } else if (byte == '\n') {
      escaped += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      ((escaped += "\\x") += kHex[byte >> 4]) += kHex[byte & 0xF];
    } else if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      // U+0080-U+009F, the C1 controls (U+009B starts a sequence as ESC [ does).
      const auto low = static_cast<unsigned char>(text[++i]);
      ((escaped += "\\u00") += kHex[low >> 4]) += kHex[low & 0xF];
    } else {
      escaped += static_cast<char>(byte);
    }
  }
  return escaped;
}

// Whether `operands`, as help shows them, take `count` words: a word in brackets may be left out.
bool Takes(std::string_view operands, std::size_t count) {
  std::size_t least = 0, most = 0;
  for (std::size_t at = 0; at < operands.size();) {
    const std::size_t end = std::min(operands.find(' ', at), operands.size());
    ++most;
    if (operands[at] != '[') ++least;
    at = end + 1;
  }
  return count >= least && count <= most;
}

// A command as help and the usage messages write it: "set NAME VALUE", "flags".
std::string Form(std::string_view name, std::string_view operands) {
  std::string form(name);
  if (!operands.empty()) (form += ' ') += operands;
  return form;
}

// Whether `text` names `number` in decimal.
constexpr bool Names(std::string_view text, unsigned number) {
  char digits[12] = {};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::reverse(digits, digits + count);
  return text.find(std::string_view(digits, count)) != std::string_view::npos;
}

// Help tells the scan limit: a new limit stops the build until the text tells it too.
constexpr const char* kScanHelp = N_("K program cycles (default 1, at most 100000)");
static_assert(Names(kScanHelp, RunScript::kMaxScanCycles), "help tells another scan limit");

}  // namespace

struct RunScript::Command {
  std::string_view name;
  std::string_view operands;  // as help shows them; Line refuses other counts of words
  bool ownForms;              // the handler reads forms of the operands that help does not show
  Outcome (RunScript::*handler)(const Command& command, const Words& args, std::ostream& out);
  const char* help;  // what the command does; a line break goes on under the first line
};

std::span<const RunScript::Command> RunScript::Commands() {
  // In the order of help.
  // clang-format off
  static constexpr Command kCommands[] = {
    // name    operands      own forms handler
    {"set",    "NAME VALUE", false, &RunScript::OnSet,
     N_("input or marker bit (X5, M10, S1; cells x5, m10) to 0 or 1, sent with\n"
        "the next scan")},
    {"scan",   "[K]",        false, &RunScript::OnScan,   kScanHelp},
    {"get",    "NAME",       false, &RunScript::OnGet,
     N_("prints NAME=VALUE: a device of the listing (X, Y, M, S bits; T, C values),\n"
        "a cell (x, y, m bits; t values) or flags, the VM's error flags")},
    {"expect", "NAME VALUE", true,  &RunScript::OnExpect,
     N_("checks NAME after the scans so far; expect NAME != VALUE checks it is not")},
    {"flags",  "",           false, &RunScript::OnFlags,  N_("prints flags=VALUE, the VM's error flags")},
    {"reset",  "",           false, &RunScript::OnReset,  N_("resets the program state; the inputs keep theirs")},
    {"load",   "FILE",       false, &RunScript::OnLoad,
     N_("makes FILE the program (a VMC code file, or a DVP program that is\n"
        "translated and loaded as plc-load does); relative to the script")},
    {"help",   "",           false, &RunScript::OnHelp,   N_("lists the commands")},
    {"quit",   "",           false, &RunScript::OnQuit,   N_("ends the script")},
  };
  // clang-format on
  return kCommands;
}

std::string RunScript::Usage(const Command& command) {
  return Fill(Tr("expected %1"), {Form(command.name, command.operands)});
}

const std::string& RunScript::CommandsHelp() {
  static const std::string help = [] {
    // The texts start in one column, two blanks after the longest command.
    std::size_t width = 0;
    for (const Command& command : Commands()) width = std::max(width, Form(command.name, command.operands).size() + 2);
    const std::string indent(4, ' ');
    std::string text;
    for (const Command& command : Commands()) {
      std::string form = Form(command.name, command.operands);
      form.resize(width, ' ');
      text += indent + form;
      for (const char c : std::string_view(Tr(command.help))) {
        text += c;
        if (c == '\n') text += indent + std::string(width, ' ');
      }
      text += '\n';
    }
    return text + "  " + Tr("Blank lines and lines starting with # are skipped.") + '\n';
  }();
  return help;
}

RunScript::RunScript(ControllerLibrary& library, ControllerRecord& record)
    : library_(library), record_(record), image_(record.timers) {
  image_.Attach(record_);
}

void RunScript::SetSource(std::string name, std::filesystem::path folder) {
  name_ = std::move(name);
  folder_ = std::move(folder);
}

void RunScript::SetProgram(std::vector<std::uint8_t> code, std::string name) {
  code_ = std::move(code);
  programName_ = std::move(name);
}

bool RunScript::Call(std::int32_t result) {
  if (result != 0) return true;
  message_ = ToUtf8(library_.LastErrorText(record_, kErrorTextCapacity));
  return false;
}

bool RunScript::Read(std::int32_t areas) { return Call(library_.Exchange(record_, areas, kDirectionRead)); }

RunScript::Outcome RunScript::Run(std::istream& script, std::ostream& out) {
  if (!Read()) return Outcome::LibraryError;
  if (trace_ != nullptr && !code_.empty()) {
    if (const Outcome started = StartTrace(); started != Outcome::Done) return started;
  }
  // A person at a terminal edits the lines typed and sees a long scan go on.
  std::unique_ptr<tools::LineEditor> editor;
  if (messages_ != nullptr) {
    if (interactive_) editor = tools::LineEditor::Open(script, *messages_, "plc-run> ", *messages_);
    if (progress_ == nullptr && tools::IsTerminal(*messages_)) {
      ownProgress_ = std::make_unique<tools::ScanProgress>(*messages_, true);
      progress_ = ownProgress_.get();
    }
  }

  std::string line;
  int number = 0;
  for (;;) {
    if (StopRequested()) {
      return Stop(Fill(Tr("stopped before line %1; %2 scans ran in all"),
                       {std::to_string(number + 1), std::to_string(scans_)}));
    }
    bool read = false;
    if (editor != nullptr) {
      out.flush();  // what the last line printed, before the next prompt
      read = editor->Next(line);
    } else {
      if (interactive_ && messages_ != nullptr) *messages_ << "plc-run> " << std::flush;
      read = static_cast<bool>(std::getline(script, line));
    }
    if (!read) {
      // The terminal's next prompt starts on a line of its own.
      if (interactive_ && messages_ != nullptr) *messages_ << '\n';
      // A stop at the prompt interrupts the wait for the line.
      if (StopRequested()) {
        return Stop(Fill(Tr("stopped at the prompt; %1 scans ran in all"), {std::to_string(scans_)}));
      }
      break;
    }
    ++number;
    lineNumber_ = number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const Outcome outcome = Line(line, out);
    if (outcome == Outcome::BadLine || outcome == Outcome::Failed) {
      // A script's mistakes are told as a compiler tells them, by file and line.
      message_ = name_ + ':' + std::to_string(number) + ": " + message_;
      messageNamesLine_ = true;
      if (outcome == Outcome::BadLine && interactive_) {
        messageNamesLine_ = false;
        out.flush();
        if (messages_ != nullptr) *messages_ << Fill(Tr("%1 (help lists the commands)"), {message_}) << '\n';
        continue;
      }
    }
    if (outcome != Outcome::Done) return outcome;
    if (quit_) break;
  }
  if (trace_ != nullptr && trace_->Started() && !trace_->End(scans_, message_)) return Outcome::Failed;
  return Outcome::Done;
}

bool RunScript::ReadValue(const std::string& name, unsigned& value, std::string& why) const {
  if (name == "flags") {
    value = record_.error_flags;
    return true;
  }
  tools::ImageDevice cell;
  if (!names_->CellOf(name, cell, why)) return false;
  switch (cell.letter) {
    case 'x':
      value = GetImageBit(image_.inputs.data(), cell.number);
      return true;
    case 'y':
      value = GetImageBit(image_.outputs.data(), cell.number);
      return true;
    case 'm':
      value = GetImageBit(image_.markers.data(), cell.number);
      return true;
    default:
      break;
  }
  if (cell.number < image_.timers.size()) {
    value = image_.timers[cell.number];
    return true;
  }
  // The program may count in a timer that the connection does not exchange.
  const std::string timer = "t" + std::to_string(cell.number);
  const std::string what = name == timer ? Fill(Tr("timer %1"), {timer}) : Fill(Tr("%1 (timer %2)"), {name, timer});
  const std::string most = std::to_string(tools::kMostTimers);
  if (cell.number >= tools::kMostTimers) {
    why = Fill(Tr("%1 is held by no controller: a controller has at most %2 timers, t0-t%3"),
               {what, most, std::to_string(tools::kMostTimers - 1)});
  } else {
    const std::size_t timers = image_.timers.size();
    const std::string count = std::to_string(timers);
    why = timers == 0 ? Fill(Tr("%1 is beyond the %2 timers of the connection"), {what, count})
                      : Fill(Tr("%1 is beyond the %2 timers of the connection (t0-t%3)"),
                             {what, count, std::to_string(timers - 1)});
    why += timersFixed_ ? std::string(Tr("; the controller has no more"))
                        : Fill(Tr("; raise --timers (at most %1)"), {most});
  }
  return false;
}

RunScript::Outcome RunScript::Line(const std::string& line, std::ostream& out) {
  std::istringstream words(line);
  std::string name;
  if (!(words >> name) || name[0] == '#') return Outcome::Done;
  Words args;
  for (std::string word; words >> word;) args.push_back(word);

  const std::span<const Command> commands = Commands();
  const auto command = std::ranges::find(commands, name, &Command::name);
  Outcome outcome;
  if (command == commands.end()) {
    outcome = Unreadable(Tr("unknown command"));
  } else if (!command->ownForms && !Takes(command->operands, args.size())) {
    // Words after a command that takes none make no command that plc-run knows.
    outcome = Unreadable(command->operands.empty() ? Tr("unknown command") : Usage(*command));
  } else {
    outcome = (this->*command->handler)(*command, args, out);
  }
  // The reason may quote the line's words too.
  if (outcome == Outcome::BadLine) message_ = Escaped(message_ + ": " + Quoted(line));
  return outcome;
}

RunScript::Outcome RunScript::Unreadable(std::string why) {
  message_ = std::move(why);
  return Outcome::BadLine;
}

RunScript::Outcome RunScript::OnSet(const Command&, const Words& args, std::ostream&) {
  tools::ImageDevice cell;
  std::string why;
  if (!names_->CellOf(args[0], cell, why)) return Unreadable(why);
  unsigned value = 0;
  if (!ParseNumber(args[1], value) || value > 1) return Unreadable(Tr("a bit is 0 or 1"));
  if (cell.letter == 'x') {
    SetImageBit(image_.inputs.data(), cell.number, value != 0);
  } else if (cell.letter == 'm') {
    SetImageBit(image_.markers.data(), cell.number, value != 0);
  } else {
    const std::string own = cell.letter + std::to_string(cell.number);
    return Unreadable(own == args[0] ? std::string(Tr("only inputs x0-x255 and markers m0-m1023 can be set"))
                                     : Fill(Tr("only inputs x0-x255 and markers m0-m1023 can be set, and %1 is %2"),
                                            {args[0], own}));
  }
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnScan(const Command& command, const Words& args, std::ostream&) {
  unsigned cycles = 1;
  if (args.size() == 1 && !ParseNumber(args[0], cycles)) return Unreadable(Usage(command));
  if (cycles > kMaxScanCycles) {
    return Unreadable(Fill(Tr("at most %1 cycles in one scan"), {std::to_string(kMaxScanCycles)}));
  }
  return Scan(cycles);
}

RunScript::Outcome RunScript::OnGet(const Command&, const Words& args, std::ostream& out) {
  unsigned value = 0;
  std::string why;
  if (!ReadValue(args[0], value, why)) return Unreadable(why);
  out << args[0] << '=' << value << '\n';
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnFlags(const Command&, const Words&, std::ostream& out) {
  out << "flags=" << record_.error_flags << '\n';
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnReset(const Command&, const Words&, std::ostream&) {
  // A reset keeps the inputs, and so do the ones set for the next scan: reading the target's
  // inputs back would drop them.
  return Call(library_.Reset(record_)) && Read(kAreaAll & ~kAreaInputs) ? Outcome::Done : Outcome::LibraryError;
}

RunScript::Outcome RunScript::OnHelp(const Command&, const Words&, std::ostream& out) {
  out << Tr("commands:") << '\n' << CommandsHelp();
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnQuit(const Command&, const Words&, std::ostream&) {
  quit_ = true;
  return Outcome::Done;
}

RunScript::Outcome RunScript::Scan(unsigned cycles) {
  if (trace_ != nullptr && !trace_->Started()) {
    message_ = Tr("--trace needs the program's code: give plc-run the program file, or load it in the script "
                  "before the first scan");
    return Outcome::Failed;
  }
  // The progress line is gone before anything else is told, however the scan ends.
  struct Shown {
    tools::ScanProgress* progress;
    ~Shown() {
      if (progress != nullptr) progress->Finish();
    }
  } shown{progress_};
  if (progress_ != nullptr) progress_->Start(cycles);
  for (unsigned i = 0; i < cycles; ++i) {
    if (StopRequested()) {
      return Stop(Fill(Tr("stopped in line %1 after %2 of %3 cycles; %4 scans ran in all"),
                       {std::to_string(lineNumber_), std::to_string(i), std::to_string(cycles),
                        std::to_string(scans_)}));
    }
    if (!Call(library_.Exchange(record_, kAreaInputs | kAreaMarkers, kDirectionWrite)) ||
        !Call(library_.Scan(record_)) || !Read()) {
      return Outcome::LibraryError;
    }
    ++scans_;
    if (trace_ != nullptr && !trace_->Sample(scans_, image_, message_)) return Outcome::Failed;
    if (progress_ != nullptr) progress_->Update(i + 1);
  }
  return Outcome::Done;
}

// What ran is said once; the trace keeps every scan that ran.
RunScript::Outcome RunScript::Stop(const std::string& stopped) {
  message_ = stopped;
  std::string traceMessage;
  if (trace_ != nullptr && trace_->Started() && !trace_->End(scans_, traceMessage)) message_ += "; " + traceMessage;
  return Outcome::Stopped;
}

RunScript::Outcome RunScript::OnExpect(const Command& command, const Words& args, std::ostream& out) {
  // NAME VALUE, NAME = VALUE or NAME != VALUE, with or without blanks around the sign.
  std::string joined;
  for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  std::string name, wanted;
  bool negated = false;
  if (const std::size_t sign = joined.find('='); sign != std::string::npos) {
    negated = sign > 0 && joined[sign - 1] == '!';
    name = Trimmed(joined.substr(0, negated ? sign - 1 : sign));
    wanted = Trimmed(joined.substr(sign + 1));
  } else if (args.size() == 2) {
    name = args[0];
    wanted = args[1];
  }
  unsigned expected = 0, actual = 0;
  if (name.empty() || name.find(' ') != std::string::npos || !ParseNumber(wanted, expected)) {
    return Unreadable(Fill(Tr("%1 or expect NAME != VALUE"), {Usage(command)}));
  }
  std::string why;
  if (!ReadValue(name, actual, why)) return Unreadable(why);
  if ((actual == expected) != negated) {
    ++passed_;
    return Outcome::Done;
  }
  ++failed_;
  const std::string values[] = {std::to_string(expected), std::to_string(actual)};
  out << name_ << ':' << lineNumber_ << ": " << name << ' '
      << Fill(negated ? Tr("expected not %1, actual %2") : Tr("expected %1, actual %2"), {values[0], values[1]})
      << '\n';
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnLoad(const Command&, const Words& args, std::ostream&) {
  if (loader_ == nullptr) return Unreadable(Tr("this run cannot load programs"));
  if (trace_ != nullptr && scans_ > 0) return Unreadable(Tr("with --trace, load the program before the first scan"));
  std::filesystem::path file = PathFromArgument(args[0]);  // script lines are UTF-8
  if (file.is_relative() && !folder_.empty()) file = folder_ / file;
  std::vector<std::uint8_t> code;
  if (!loader_->Load(file, code, message_)) return Outcome::Failed;
  image_.Attach(record_);
  SetProgram(std::move(code), PathForConsole(file.filename()));
  if (!Read()) return Outcome::LibraryError;
  return trace_ != nullptr ? StartTrace() : Outcome::Done;
}

RunScript::Outcome RunScript::StartTrace() {
  std::vector<tools::ImageDevice> skipped;
  if (!trace_->Start(code_, programName_, *names_, image_, skipped, message_)) return Outcome::Failed;
  if (!skipped.empty() && messages_ != nullptr) {
    std::string devices;
    for (const tools::ImageDevice& device : skipped) (devices += devices.empty() ? "" : " ") += names_->NameOf(device);
    const std::string timers = std::to_string(image_.timers.size());
    std::string note;
    if (skipped.back().number >= tools::kMostTimers) {
      note = Fill(Tr("the trace leaves out %1: the connection has %2 timers, and no controller more than %3"),
                  {devices, timers, std::to_string(tools::kMostTimers)});
    } else if (!timersFixed_) {
      note = Fill(Tr("the trace leaves out %1: the connection has %2 timers (--timers)"), {devices, timers});
    } else {
      note = Fill(Tr("the trace leaves out %1: the connection has %2 timers"), {devices, timers});
    }
    *messages_ << "plc-run: " << note << '\n';
  }
  return Outcome::Done;
}

}  // namespace quillon
