#pragma once
// plc-sim's command line: its options and the exit statuses.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AnswerFaults.h"
#include "CommandLine.h"
#include "ControllerDefaults.h"
#include "VirtualController.h"

namespace quillon::sim {

using tools::kExitDone;
using tools::kExitFailed;
using tools::kExitUsage;

// Where --modbus listens: a host name or address, and a port (0: one the system chooses).
struct ModbusAddress {
  std::string host = "127.0.0.1";
  std::string port;
};

struct Options {
  std::filesystem::path link;
  std::filesystem::path tty;
  unsigned rate = kDefaultBaudRate;
  std::filesystem::path program;
  ControllerSettings settings;
  unsigned cycle = 100;
  bool start = false;
  std::optional<ModbusAddress> modbus;
  FaultSettings faults;
  unsigned stallAt = 0;
};

// Reads [HOST:]PORT; a numeric IPv6 host goes in brackets ([::1]:1502). False when it is none.
bool ParseModbusAddress(std::string_view text, ModbusAddress& address);

// Reads the command line into `options`. Returns nothing when plc-sim goes on; else the status
// it ends with (after --help, --version or a mistake, which is printed).
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options);

}  // namespace quillon::sim
