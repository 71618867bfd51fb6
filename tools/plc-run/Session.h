#pragma once
// plc-run's connection to its target, and the loads it makes: a code file written through the
// connection, a DVP program carried through the four stages of a load in a folder of its own.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ControllerDefaults.h"
#include "ControllerLibrary.h"
#include "RunScript.h"

namespace quillon::tools {

struct TargetSettings {
  int port = 0;  // 0: the emulator
  int rate = 0;  // for a port
  // Preset for the emulator.
  int inputs = kDefaultInputs, outputs = kDefaultOutputs, timers = kDefaultTimers, codeSize = kDefaultCodeSize;
};

class Session : public ProgramLoader {
 public:
  // A DVP load prints its stage failure and its part of the log on `errors`.
  Session(ControllerLibrary& library, ControllerRecord& record, const TargetSettings& settings,
          std::ostream& errors);

  bool Connected() const { return connected_; }
  // Connects to the target (the program stops); false with the library's text.
  bool Connect(std::string& message);
  // Resets the program state.
  bool Reset(std::string& message);
  // Ends the connection; the target runs its program.
  bool Close(std::string& message);
  // Ends the connection without starting the program, after a failure.
  void Release();

  // Checks `file` before anything reaches the target, then makes it the target's program: a
  // DVP program (by its extension) through a whole load, any other file as a VMC code file.
  // Connects when not connected; leaves the target connected and reset.
  bool Load(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message) override;

 private:
  bool LibraryText(std::string& message);
  bool LoadCode(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message);
  bool LoadDvp(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message);

  ControllerLibrary& library_;
  ControllerRecord& record_;
  TargetSettings settings_;
  std::ostream& errors_;
  bool connected_ = false;
};

}  // namespace quillon::tools
