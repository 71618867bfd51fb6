#include "RunScript.h"

#include <charconv>
#include <sstream>

#include "WideText.h"

namespace quillon {
namespace {

constexpr std::int32_t kErrorTextCapacity = 100;

// A device name: its letter and number.
struct Device {
  char letter = 0;
  unsigned number = 0;
};

bool ParseNumber(const std::string& text, unsigned& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseDevice(const std::string& name, Device& device) {
  if (name.size() < 2) return false;
  device.letter = name[0];
  return ParseNumber(name.substr(1), device.number);
}

}  // namespace

RunScript::RunScript(ControllerLibrary& library, ControllerRecord& record)
    : library_(library), record_(record), image_(record.timers) {
  image_.Attach(record_);
}

bool RunScript::Call(std::int32_t result) {
  if (result != 0) return true;
  message_ = ToUtf8(library_.LastErrorText(record_, kErrorTextCapacity));
  return false;
}

bool RunScript::Read() { return Call(library_.Exchange(record_, kAreaAll, kDirectionRead)); }

RunScript::Outcome RunScript::Run(std::istream& script, std::ostream& out) {
  if (!Read()) return Outcome::LibraryError;
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const Outcome outcome = Line(line, out);
    if (outcome == Outcome::BadLine) message_ = "line " + std::to_string(number) + ": " + message_;
    if (outcome != Outcome::Done) return outcome;
  }
  return Outcome::Done;
}

RunScript::Outcome RunScript::Line(const std::string& line, std::ostream& out) {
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
    Device device;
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
    for (unsigned i = 0; i < cycles; ++i) {
      if (!Call(library_.Exchange(record_, kAreaInputs | kAreaMarkers, kDirectionWrite)) ||
          !Call(library_.Scan(record_)) || !Read()) {
        return Outcome::LibraryError;
      }
    }
    return Outcome::Done;
  }
  if (command == "get") {
    Device device;
    if (args.size() != 1 || !ParseDevice(args[0], device)) return bad("expected get NAME");
    unsigned value = 0;
    if (device.letter == 'x' && device.number < kInputWords * kBitsPerWord) {
      value = GetImageBit(image_.inputs.data(), device.number);
    } else if (device.letter == 'y' && device.number < kOutputWords * kBitsPerWord) {
      value = GetImageBit(image_.outputs.data(), device.number);
    } else if (device.letter == 'm' && device.number < kMarkerCount) {
      value = GetImageBit(image_.markers.data(), device.number);
    } else if (device.letter == 't' && device.number < image_.timers.size()) {
      value = image_.timers[device.number];
    } else {
      return bad("no such input, output, marker or timer");
    }
    out << args[0] << '=' << value << '\n';
    return Outcome::Done;
  }
  if (command == "flags" && args.empty()) {
    out << "flags=" << record_.error_flags << '\n';
    return Outcome::Done;
  }
  if (command == "reset" && args.empty()) {
    return Call(library_.Reset(record_)) && Read() ? Outcome::Done : Outcome::LibraryError;
  }
  return bad("unknown command");
}

}  // namespace quillon
