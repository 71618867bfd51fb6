#pragma once
// Last stage of a load: reads the VMC code file into a code image, connects to the controller
// (or the emulator), reports its parameters into the log, writes the program and starts it.
#include <cstdint>
#include <vector>

#include "ControllerDefaults.h"
#include "ControllerLibrary.h"
#include "TextFile.h"

namespace quillon {

class ControllerProgrammer {
 public:
  // What the emulator is told it has before connecting: the default counts.
  static constexpr int kEmulatorInputs = kDefaultInputs;
  static constexpr int kEmulatorOutputs = kDefaultOutputs;
  static constexpr int kEmulatorTimers = kDefaultTimers;
  static constexpr int kEmulatorCodeSize = kDefaultCodeSize;

  // `record` and `library` outlive the programmer; the default library is the real one.
  explicit ControllerProgrammer(ControllerRecord& record);
  ControllerProgrammer(ControllerRecord& record, ControllerLibrary& library);

  // The hand-over: the code file to read and the log to report into. Both stay the load's.
  void TakeInput(TextFile* codeFile, TextFile* log);
  void SetTarget(int port, int rate);

  // How many bytes of code the code file must hold: what the assembler wrote into it in this
  // load. Unset, any number is taken.
  void ExpectCodeBytes(int bytes);
  // The code image handed on by the assembler in memory (VMAAssembler::TakeCodeImage): ReadCode
  // then takes it in place of reading the code file back.
  void TakeCodeImage(std::vector<std::uint8_t> image);
  // Reads the code file into the code image (its bytes, then the closing return instruction).
  // Fails, saying why in the log, for a file that holds other than the expected number of bytes.
  bool ReadCode();
  // Connects, reports, writes the code image and starts the program.
  bool Program();

  const std::vector<std::uint8_t>& CodeImage() const { return image_; }

 private:
  void LogLine(const std::wstring& text);
  std::wstring ErrorText();

  ControllerRecord& record_;
  ControllerLibrary ownLibrary_;
  ControllerLibrary& library_;
  TextFile* codeFile_ = nullptr;
  TextFile* log_ = nullptr;
  int port_ = 0;
  int rate_ = 0;
  int expectedBytes_ = -1;
  std::vector<std::uint8_t> image_;
  bool imageHanded_ = false;
};

}  // namespace quillon
