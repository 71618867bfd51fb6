#include "RunScript.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "ConsoleArguments.h"
#include "ProgramTrace.h"
#include "WideText.h"

namespace quillon {
namespace {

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
  return line.substr(0, cut) + "... (" + std::to_string(left) + (left == 1 ? " more byte)" : " more bytes)");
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
constexpr std::string_view kScanHelp = "K program cycles (default 1, at most 100000)";
static_assert(Names(kScanHelp, RunScript::kMaxScanCycles), "help tells another scan limit");

}  // namespace

struct RunScript::Command {
  std::string_view name;
  std::string_view operands;  // as help shows them; Line refuses other counts of words
  bool ownForms;              // the handler reads forms of the operands that help does not show
  Outcome (RunScript::*handler)(const Command& command, const Words& args, std::ostream& out);
  std::string_view help;  // what the command does; a line break goes on under the first line
};

std::span<const RunScript::Command> RunScript::Commands() {
  // In the order of help.
  // clang-format off
  static constexpr Command kCommands[] = {
    // name    operands      own forms handler
    {"set",    "NAME VALUE", false, &RunScript::OnSet,
     "input or marker bit (X5, M10, S1; cells x5, m10) to 0 or 1, sent with\n"
     "the next scan"},
    {"scan",   "[K]",        false, &RunScript::OnScan,   kScanHelp},
    {"get",    "NAME",       false, &RunScript::OnGet,
     "prints NAME=VALUE: a device of the listing (X, Y, M, S bits; T, C values),\n"
     "a cell (x, y, m bits; t values) or flags, the VM's error flags"},
    {"expect", "NAME VALUE", true,  &RunScript::OnExpect,
     "checks NAME after the scans so far; expect NAME != VALUE checks it is not"},
    {"flags",  "",           false, &RunScript::OnFlags,  "prints flags=VALUE, the VM's error flags"},
    {"reset",  "",           false, &RunScript::OnReset,  "resets the program state; the inputs keep theirs"},
    {"load",   "FILE",       false, &RunScript::OnLoad,
     "makes FILE the program (a VMC code file, or a DVP program that is\n"
     "translated and loaded as plc-load does); relative to the script"},
    {"help",   "",           false, &RunScript::OnHelp,   "lists the commands"},
    {"quit",   "",           false, &RunScript::OnQuit,   "ends the script"},
  };
  // clang-format on
  return kCommands;
}

std::string RunScript::Usage(const Command& command) { return "expected " + Form(command.name, command.operands); }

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
      for (const char c : command.help) {
        text += c;
        if (c == '\n') text += indent + std::string(width, ' ');
      }
      text += '\n';
    }
    return text + "  Blank lines and lines starting with # are skipped.\n";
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
  std::string line;
  int number = 0;
  for (;;) {
    if (StopRequested()) return Stop("before line " + std::to_string(number + 1));
    if (interactive_ && messages_ != nullptr) *messages_ << "plc-run> " << std::flush;
    if (!std::getline(script, line)) {
      // The terminal's next prompt starts on a line of its own.
      if (interactive_ && messages_ != nullptr) *messages_ << '\n';
      // A stop at the prompt interrupts the wait for the line.
      if (StopRequested()) return Stop("at the prompt");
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
        if (messages_ != nullptr) *messages_ << message_ << " (help lists the commands)\n";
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
  const std::string what = name == timer ? "timer " + timer : name + " (timer " + timer + ")";
  if (cell.number >= tools::kMostTimers) {
    why = what + " is held by no controller: a controller has at most " + std::to_string(tools::kMostTimers) +
          " timers, t0-t" + std::to_string(tools::kMostTimers - 1);
  } else {
    const std::size_t timers = image_.timers.size();
    why = what + " is beyond the " + std::to_string(timers) + " timers of the connection" +
          (timers == 0 ? std::string() : " (t0-t" + std::to_string(timers - 1) + ")") +
          (timersFixed_ ? "; the controller has no more"
                        : "; raise --timers (at most " + std::to_string(tools::kMostTimers) + ")");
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
    outcome = Unreadable("unknown command");
  } else if (!command->ownForms && !Takes(command->operands, args.size())) {
    // Words after a command that takes none make no command that plc-run knows.
    outcome = Unreadable(command->operands.empty() ? "unknown command" : Usage(*command));
  } else {
    outcome = (this->*command->handler)(*command, args, out);
  }
  if (outcome == Outcome::BadLine) message_ += ": " + Quoted(line);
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
  if (!ParseNumber(args[1], value) || value > 1) return Unreadable("a bit is 0 or 1");
  if (cell.letter == 'x') {
    SetImageBit(image_.inputs.data(), cell.number, value != 0);
  } else if (cell.letter == 'm') {
    SetImageBit(image_.markers.data(), cell.number, value != 0);
  } else {
    const std::string own = cell.letter + std::to_string(cell.number);
    return Unreadable("only inputs x0-x255 and markers m0-m1023 can be set" +
                      (own == args[0] ? std::string() : ", and " + args[0] + " is " + own));
  }
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnScan(const Command& command, const Words& args, std::ostream&) {
  unsigned cycles = 1;
  if (args.size() == 1 && !ParseNumber(args[0], cycles)) return Unreadable(Usage(command));
  if (cycles > kMaxScanCycles) return Unreadable("at most " + std::to_string(kMaxScanCycles) + " cycles in one scan");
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
  out << "commands:\n" << CommandsHelp();
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnQuit(const Command&, const Words&, std::ostream&) {
  quit_ = true;
  return Outcome::Done;
}

RunScript::Outcome RunScript::Scan(unsigned cycles) {
  if (trace_ != nullptr && !trace_->Started()) {
    message_ = "--trace needs the program's code: give plc-run the program file, or load it in the script "
               "before the first scan";
    return Outcome::Failed;
  }
  for (unsigned i = 0; i < cycles; ++i) {
    if (StopRequested()) {
      return Stop("in line " + std::to_string(lineNumber_) + " after " + std::to_string(i) + " of " +
                  std::to_string(cycles) + " cycles");
    }
    if (!Call(library_.Exchange(record_, kAreaInputs | kAreaMarkers, kDirectionWrite)) ||
        !Call(library_.Scan(record_)) || !Read()) {
      return Outcome::LibraryError;
    }
    ++scans_;
    if (trace_ != nullptr && !trace_->Sample(scans_, image_, message_)) return Outcome::Failed;
  }
  return Outcome::Done;
}

// What ran is said once; the trace keeps every scan that ran.
RunScript::Outcome RunScript::Stop(const std::string& what) {
  message_ = "stopped " + what + "; " + std::to_string(scans_) + " scans ran in all";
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
    return Unreadable(Usage(command) + " or expect NAME != VALUE");
  }
  std::string why;
  if (!ReadValue(name, actual, why)) return Unreadable(why);
  if ((actual == expected) != negated) {
    ++passed_;
    return Outcome::Done;
  }
  ++failed_;
  out << name_ << ':' << lineNumber_ << ": " << name << " expected " << (negated ? "not " : "") << expected << ", actual "
      << actual << '\n';
  return Outcome::Done;
}

RunScript::Outcome RunScript::OnLoad(const Command&, const Words& args, std::ostream&) {
  if (loader_ == nullptr) return Unreadable("this run cannot load programs");
  if (trace_ != nullptr && scans_ > 0) return Unreadable("with --trace, load the program before the first scan");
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
    *messages_ << "plc-run: the trace leaves out";
    for (const tools::ImageDevice& device : skipped) *messages_ << ' ' << names_->NameOf(device);
    *messages_ << ": the connection has " << image_.timers.size() << " timers";
    if (skipped.back().number >= tools::kMostTimers) {
      *messages_ << ", and no controller more than " << tools::kMostTimers;
    } else if (!timersFixed_) {
      *messages_ << " (--timers)";
    }
    *messages_ << '\n';
  }
  return Outcome::Done;
}

}  // namespace quillon
