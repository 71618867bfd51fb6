#include "RunScript.h"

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

bool ParseDevice(const std::string& name, tools::ImageDevice& device) {
  if (name.size() < 2) return false;
  device.letter = name[0];
  return ParseNumber(name.substr(1), device.number);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const char* RunScript::CommandsHelp() {
  return "    set NAME VALUE     input or marker bit (x5, m10) to 0 or 1, sent with the next scan\n"
         "    scan [K]           K program cycles (default 1, at most 100000)\n"
         "    get NAME           prints NAME=VALUE (x, y, m bits; t timer values; flags, the VM's error flags)\n"
         "    expect NAME VALUE  checks NAME after the scans so far; expect NAME != VALUE checks it is not\n"
         "    flags              prints flags=VALUE, the VM's error flags\n"
         "    reset              resets the program state\n"
         "    load FILE          makes FILE the program (a VMC code file, or a DVP program that is\n"
         "                       translated and loaded as plc-load does); relative to the script\n"
         "    help               lists the commands\n"
         "    quit               ends the script\n"
         "  Blank lines and lines starting with # are skipped.\n";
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

bool RunScript::Read() { return Call(library_.Exchange(record_, kAreaAll, kDirectionRead)); }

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
    const Outcome outcome = Line(line, number, out);
    if (outcome == Outcome::BadLine) {
      message_ = "line " + std::to_string(number) + ": " + message_;
      if (interactive_) {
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

bool RunScript::ReadValue(const std::string& name, unsigned& value) const {
  if (name == "flags") {
    value = record_.error_flags;
    return true;
  }
  tools::ImageDevice device;
  if (!ParseDevice(name, device)) return false;
  if (device.letter == 'x' && device.number < kInputWords * kBitsPerWord) {
    value = GetImageBit(image_.inputs.data(), device.number);
  } else if (device.letter == 'y' && device.number < kOutputWords * kBitsPerWord) {
    value = GetImageBit(image_.outputs.data(), device.number);
  } else if (device.letter == 'm' && device.number < kMarkerCount) {
    value = GetImageBit(image_.markers.data(), device.number);
  } else if (device.letter == 't' && device.number < image_.timers.size()) {
    value = image_.timers[device.number];
  } else {
    return false;
  }
  return true;
}

RunScript::Outcome RunScript::Line(const std::string& line, int number, std::ostream& out) {
  std::istringstream words(line);
  std::string command;
  if (!(words >> command) || command[0] == '#') return Outcome::Done;
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);
  auto bad = [this, &line](const std::string& why) {
    message_ = why + ": " + line;
    return Outcome::BadLine;
  };

  if (command == "set") {
    tools::ImageDevice device;
    unsigned value = 0;
    if (args.size() != 2 || !ParseDevice(args[0], device)) return bad("expected set NAME VALUE");
    if (!ParseNumber(args[1], value) || value > 1) return bad("a bit is 0 or 1");
    if (device.letter == 'x' && device.number < kInputWords * kBitsPerWord) {
      SetImageBit(image_.inputs.data(), device.number, value != 0);
    } else if (device.letter == 'm' && device.number < kMarkerCount) {
      SetImageBit(image_.markers.data(), device.number, value != 0);
    } else {
      return bad("only inputs x0-x255 and markers m0-m1023 can be set");
    }
    return Outcome::Done;
  }
  if (command == "scan") {
    unsigned cycles = 1;
    if (args.size() > 1 || (args.size() == 1 && !ParseNumber(args[0], cycles))) return bad("expected scan [K]");
    if (cycles > kMaxScanCycles) return bad("at most " + std::to_string(kMaxScanCycles) + " cycles in one scan");
    return Scan(cycles);
  }
  if (command == "get") {
    unsigned value = 0;
    if (args.size() != 1) return bad("expected get NAME");
    if (!ReadValue(args[0], value)) return bad("no such input, output, marker or timer");
    out << args[0] << '=' << value << '\n';
    return Outcome::Done;
  }
  if (command == "expect") {
    const Outcome outcome = Expect(args, number, out);
    return outcome == Outcome::BadLine ? bad(message_) : outcome;
  }
  if (command == "load") {
    if (args.size() != 1) return bad("expected load FILE");
    const Outcome outcome = Load(args);
    return outcome == Outcome::BadLine ? bad(message_) : outcome;
  }
  if (command == "flags" && args.empty()) {
    out << "flags=" << record_.error_flags << '\n';
    return Outcome::Done;
  }
  if (command == "reset" && args.empty()) {
    return Call(library_.Reset(record_)) && Read() ? Outcome::Done : Outcome::LibraryError;
  }
  if (command == "help" && args.empty()) {
    out << "commands:\n" << CommandsHelp();
    return Outcome::Done;
  }
  if (command == "quit" && args.empty()) {
    quit_ = true;
    return Outcome::Done;
  }
  return bad("unknown command");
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

RunScript::Outcome RunScript::Expect(const std::vector<std::string>& args, int number, std::ostream& out) {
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
    message_ = "expected expect NAME VALUE or expect NAME != VALUE";
    return Outcome::BadLine;
  }
  if (!ReadValue(name, actual)) {
    message_ = "no such input, output, marker or timer";
    return Outcome::BadLine;
  }
  if ((actual == expected) != negated) {
    ++passed_;
    return Outcome::Done;
  }
  ++failed_;
  out << name_ << ':' << number << ": " << name << " expected " << (negated ? "not " : "") << expected << ", actual "
      << actual << '\n';
  return Outcome::Done;
}

RunScript::Outcome RunScript::Load(const std::vector<std::string>& args) {
  if (loader_ == nullptr) {
    message_ = "this run cannot load programs";
    return Outcome::BadLine;
  }
  if (trace_ != nullptr && scans_ > 0) {
    message_ = "with --trace, load the program before the first scan";
    return Outcome::BadLine;
  }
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
  if (!trace_->Start(code_, programName_, image_, skipped, message_)) return Outcome::Failed;
  if (!skipped.empty() && messages_ != nullptr) {
    *messages_ << "plc-run: the trace leaves out";
    for (const tools::ImageDevice& device : skipped) *messages_ << ' ' << device.letter << device.number;
    *messages_ << ": the connection has " << image_.timers.size() << " timers (--timers)\n";
  }
  return Outcome::Done;
}

}  // namespace quillon
