#pragma once
// plc-sim's command line: its options, their usage text and the exit statuses.
#include <filesystem>
#include <string>

#include "AnswerFaults.h"
#include "VirtualController.h"

namespace quillon::sim {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Options {
  std::filesystem::path link;
  std::filesystem::path tty;
  unsigned rate = 250000;
  std::filesystem::path program;
  ControllerSettings settings;
  unsigned cycle = 100;
  FaultSettings faults;
  unsigned stallAt = 0;
};

// The usage text, with the default counts of a controller.
std::string Usage();

// Reads the command line into `options`; false with a message when it cannot be read.
bool ParseOptions(int argc, char** argv, Options& options, std::string& message);

}  // namespace quillon::sim
