#pragma once
// A load: DVP program -> MELSEC listing -> VMAsm source -> VMC code -> controller or emulator.
// Every file is written beside the dropped file; the outcome is reported once.
#include <filesystem>
#include <functional>

#include "LoadReporter.h"
#include "LoadTarget.h"

namespace quillon {

// Runs the whole load on `dropped`. `releasePort`, when given, runs before any file is
// opened: it asks every debugger of this user to let go of the serial port. Returns true when
// the program was loaded.
bool RunLoad(const std::filesystem::path& dropped, const LoadTarget& target, LoadReporter& reporter,
             const std::function<void()>& releasePort = {});

}  // namespace quillon
