#pragma once
// plc-sim's command line: its options, their usage text and the exit statuses.
#include <filesystem>
#include <optional>
#include <string>

#include "AnswerFaults.h"
#include "CommandLine.h"
#include "ControllerDefaults.h"
#include "VirtualController.h"

namespace quillon::sim {

using tools::kExitDone;
using tools::kExitFailed;
using tools::kExitUsage;

struct Options {
  std::filesystem::path link;
  std::filesystem::path tty;
  unsigned rate = kDefaultBaudRate;
  std::filesystem::path program;
  ControllerSettings settings;
  unsigned cycle = 100;
  FaultSettings faults;
  unsigned stallAt = 0;
};

// The usage text, with the default counts of a controller.
std::string Usage();

// Reads the command line into `options`. Returns nothing when plc-sim goes on; else the status
// it ends with (after --help, --version or a mistake, which is printed).
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options);

}  // namespace quillon::sim
