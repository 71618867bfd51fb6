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

bool GetBit(const std::uint16_t* image, unsigned bit) { return (image[bit / 16] >> (bit % 16)) & 1u; }

void SetBit(std::uint16_t* image, unsigned bit, bool value) {
  const auto mask = static_cast<std::uint16_t>(1u << (bit % 16));
  image[bit / 16] = static_cast<std::uint16_t>(value ? image[bit / 16] | mask : image[bit / 16] & ~mask);
}

}  // namespace

RunScript::RunScript(ControllerLibrary& library, ControllerRecord& record)
    : library_(library), record_(record), timers_(record.timers, 0) {
  record_.input_image = inputs_.data();
  record_.output_image = outputs_.data();
  record_.marker_image = markers_.data();
  record_.timer_values = timers_.empty() ? nullptr : timers_.data();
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
    if (device.letter == 'x' && device.number < 256) {
      SetBit(inputs_.data(), device.number, value != 0);
    } else if (device.letter == 'm' && device.number < 1024) {
      SetBit(markers_.data(), device.number, value != 0);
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
    if (device.letter == 'x' && device.number < 256) {
      value = GetBit(inputs_.data(), device.number);
    } else if (device.letter == 'y' && device.number < 256) {
      value = GetBit(outputs_.data(), device.number);
    } else if (device.letter == 'm' && device.number < 1024) {
      value = GetBit(markers_.data(), device.number);
    } else if (device.letter == 't' && device.number < timers_.size()) {
      value = timers_[device.number];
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
