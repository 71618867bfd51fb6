// plc-run's script commands against the emulator, through the controller access library as
// plc-run reaches it. Whatever the script says, it is carried out or refused with a message
// that names its line, and all it prints are NAME=VALUE lines, failed expectations and the list
// of commands.
#include "RunScript.h"

#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>

#include "ControllerImage.h"
#include "FuzzSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Programs without loops, so that every scan is short: the timer 0 counts the cycles and y1
// follows x0; m5 follows the rising edge of x1; a program that underflows the stack.
const Bytes kPrograms[] = {
    {0x8C, 0x00, 0x01, 0xD8, 0x00, 0x8C, 0x03, 0xE8, 0xD9, 0x00, 0x80, 0x00, 0xD0, 0x01, 0x77},
    {0x81, 0x01, 0xC0, 0x05, 0x77},
    {0xD0, 0x01, 0x77},
};

// The library, with scans rationed: a script may ask for four billion of them, which the
// emulator would carry out faithfully. Past the ration the scan fails as a target would.
class RationedLibrary final : public quillon::ControllerLibrary {
 public:
  std::int32_t Scan(quillon::ControllerRecord& record) override {
    if (++scans_ > kRation) {
      rationed_ = true;
      return 0;
    }
    return ControllerLibrary::Scan(record);
  }
  std::int32_t ErrorText(quillon::ControllerRecord& record, wchar_t* buffer, std::int32_t capacity) override {
    if (!rationed_) return ControllerLibrary::ErrorText(record, buffer, capacity);
    std::wcsncpy(buffer, L"rationed", static_cast<std::size_t>(capacity));
    return 1;
  }

 private:
  static constexpr int kRation = 2000;
  int scans_ = 0;
  bool rationed_ = false;
};

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// What `help` prints, a line each.
bool IsHelpLine(const std::string& line) {
  if (line == "commands:") return true;
  std::istringstream help(quillon::RunScript::CommandsHelp());
  for (std::string known; std::getline(help, known);) {
    if (known == line) return true;
  }
  return false;
}

void RequireOutput(const std::string& printed) {
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (IsHelpLine(line)) continue;
    const std::size_t actual = line.rfind(", actual ");
    if (actual != std::string::npos && line.find(" expected ") != std::string::npos) {
      quillon::fuzz::Require(IsNumber(line.substr(actual + 9)), "a failed expectation without its value: " + line);
      continue;
    }
    const std::size_t equals = line.find('=');
    quillon::fuzz::Require(equals != std::string::npos && equals > 0 && equals + 1 < line.size(),
                           "plc-run printed a line that is no NAME=VALUE: " + line);
    quillon::fuzz::Require(IsNumber(line.substr(equals + 1)), "plc-run printed a value that is no number: " + line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  static const bool stateSet = [] {
    // The emulator keeps its program in the scratch folder, never in the user's.
    const std::filesystem::path state = fuzz::ScratchFolder() / "emulator.state";
#ifdef _WIN32
    // The wide environment keeps every character of the path.
    return _wputenv_s(L"QUILLON_EMULATOR_STATE", state.c_str()) == 0;
#else
    return ::setenv("QUILLON_EMULATOR_STATE", state.c_str(), 1) == 0;
#endif
  }();
  fuzz::Require(stateSet, "the emulator's state cannot be moved to the scratch folder");
  fuzz::Choices choices(data, size);
  const Bytes& chosen = kPrograms[choices.Below(std::size(kPrograms))];
  const std::size_t timers = choices.Below(65);
  const Bytes text = choices.Rest();

  RationedLibrary library;
  ControllerRecord record;
  record.inputs = 16;
  record.outputs = 16;
  record.timers = static_cast<std::uint8_t>(timers);
  record.code_size = 64;
  fuzz::Require(library.Connect(record, 1, 0, 0) != 0, "the emulator cannot be connected");
  Bytes program = chosen;
  program.resize(record.code_size, 0);
  record.code = program.data();
  fuzz::Require(library.Program(record) != 0 && library.Reset(record) != 0, "the emulator cannot be programmed");

  RunScript script(library, record);
  std::istringstream in(std::string(text.begin(), text.end()));
  std::ostringstream out;
  const RunScript::Outcome outcome = script.Run(in, out);
  RequireOutput(out.str());
  switch (outcome) {
    case RunScript::Outcome::Done:
      break;
    case RunScript::Outcome::BadLine:
      // Standard input's name, then the line's number: "-:3: ...".
      fuzz::Require(script.Message().starts_with("-:") && script.MessageNamesLine(),
                    "a refused line is not named: " + script.Message());
      break;
    case RunScript::Outcome::LibraryError:
      fuzz::Require(!script.Message().empty(), "a failed operation has no text");
      break;
    case RunScript::Outcome::Failed:
      fuzz::Require(!script.Message().empty(), "a failed load or trace has no reason");
      break;
    case RunScript::Outcome::Stopped:
      fuzz::Require(false, "the run stopped though nobody asked it to");
      break;
  }
  fuzz::Require(library.Release(record) != 0, "the emulator cannot be released");
  return 0;
}
