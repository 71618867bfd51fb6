#pragma once
// A load: DVP program -> MELSEC listing -> VMAsm source -> VMC code -> controller or emulator.
// A dropped MELSEC listing (by its extension, IsListingName) starts at the MELSEC stage. Every
// file is written beside the dropped file; the outcome is reported once.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "LoadReporter.h"
#include "LoadTarget.h"

namespace quillon {

// Runs the whole load on `dropped`. `releasePort`, when given, runs before any file is
// opened: it asks every debugger of this user to let go of the serial port. Returns true when
// the program was loaded.
bool RunLoad(const std::filesystem::path& dropped, const LoadTarget& target, LoadReporter& reporter,
             const std::function<void()>& releasePort = {});

// What the top of a load (the window, plc-load) tells its user when RunLoad ends with an error
// that is no stage failure, such as memory running out: RunLoad reports only the stages' own
// failures, and any other error leaves it with the files of the load closed.
std::wstring UnexpectedLoadErrorText(const std::exception_ptr& error);

}  // namespace quillon
