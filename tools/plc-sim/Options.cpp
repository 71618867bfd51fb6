#include "Options.h"

#include <array>
#include <iostream>
#include <string_view>

#include "ControllerDefaults.h"

namespace quillon::sim {

std::string Usage() {
  const auto byDefault = [](unsigned value) { return " (default " + std::to_string(value) + ")\n"; };
  return "usage: plc-sim [options]\n"
         "  A virtual controller on a new pseudo-terminal; prints the path of the terminal's device end\n"
         "  on the first line of its output and serves the controller's serial protocol there until\n"
         "  SIGINT or SIGTERM.\n"
         "  --link PATH          also make PATH a symbolic link to the device (removed at the end)\n"
         "  --tty PATH           serve on this terminal device instead of a pseudo-terminal\n"
         "  --rate R             line rate (default 250000)\n"
         "  --program FILE       keep the program in FILE (read at start, replaced by every load);\n"
         "                       without it the program lives in memory only\n"
         "  --date DD.MM.YY      firmware date (default 20.11.25)\n"
         "  --inputs N           number of inputs, 0-255" + byDefault(kDefaultInputs) +
         "  --outputs N          number of outputs, 0-255" + byDefault(kDefaultOutputs) +
         "  --timers N           number of timers, 0-255" + byDefault(kDefaultTimers) +
         "  --code-size N        code memory in bytes, 1-65535" + byDefault(kDefaultCodeSize) +
         "  --cycle MS           program cycle while it runs on its own (default 100)\n"
         "  --start              run the stored program from startup, as a controller does when\n"
         "                       switched on (what plc-sim does anyway; for service files)\n"
         "  --modbus [HOST:]PORT also serve Modbus TCP on the same controller (host 127.0.0.1 unless\n"
         "                       given; port 0: one the system chooses); prints \"modbus HOST:PORT\"\n"
         "                       on the second line; Linux only (docs/modbus.md)\n"
         "  faults, for tests (answers are counted from 1, repeated ones included):\n"
         "  --drop-every K       do not send every K-th answer\n"
         "  --corrupt-every K    damage one byte of every K-th answer\n"
         "  --noise-every K      send noise before every K-th answer\n"
         "  --stall-at N         from the N-th request on, answer nothing (prints \"stalled\")\n"
         "  --version            prints the version\n";
}

namespace {

bool ParseDate(std::string_view text, std::array<std::uint8_t, 3>& date) {
  for (std::size_t part = 0; part < 3; ++part) {
    const std::size_t dot = part < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    long long value = 0;
    if (!tools::ParseWholeNumber(text.substr(0, dot), 0, 255, value)) return false;
    date[part] = static_cast<std::uint8_t>(value);
    text = part < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return true;
}

}  // namespace

bool ParseModbusAddress(std::string_view text, ModbusAddress& address) {
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return false;  // an IPv6 address without brackets: where its port starts is not clear
    }
    if (host.empty()) return false;
    address.host = std::string(host);
  }
  long long number = 0;
  if (!tools::ParseWholeNumber(port, 0, 65535, number)) return false;
  address.port = std::to_string(number);
  return true;
}

std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
  unsigned inputs = options.settings.inputs, outputs = options.settings.outputs, timers = options.settings.timers,
           codeSize = options.settings.codeSize;
  tools::CommandLine line("plc-sim", Usage());
  line.Path("--link", "a path", options.link);
  line.Path("--tty", "a terminal device", options.tty);
  line.Path("--program", "a file", options.program);
  line.Number("--rate", "a rate", 1, 4000000, options.rate);
  line.Value("--date", "DD.MM.YY, three numbers from 0 to 255",
             [&options](std::string_view text) { return ParseDate(text, options.settings.date); });
  line.Number("--inputs", "a number", 0, 255, inputs);
  line.Number("--outputs", "a number", 0, 255, outputs);
  line.Number("--timers", "a number", 0, 255, timers);
  line.Number("--code-size", "a number of bytes", 1, 65535, codeSize);
  line.Number("--cycle", "milliseconds", 1, 60000, options.cycle);
  line.Flag("--start", [&options] { options.start = true; });
  line.Value("--modbus", "[HOST:]PORT, a port from 0 to 65535", [&options](std::string_view text) {
    ModbusAddress address;
    if (!ParseModbusAddress(text, address)) return false;
    options.modbus = address;
    return true;
  });
  line.Number("--drop-every", "a count", 1, 1000000, options.faults.dropEvery);
  line.Number("--corrupt-every", "a count", 1, 1000000, options.faults.corruptEvery);
  line.Number("--noise-every", "a count", 1, 1000000, options.faults.noiseEvery);
  line.Number("--stall-at", "a request number", 1, 1000000, options.stallAt);
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return status;
  options.settings.inputs = static_cast<std::uint8_t>(inputs);
  options.settings.outputs = static_cast<std::uint8_t>(outputs);
  options.settings.timers = static_cast<std::uint8_t>(timers);
  options.settings.codeSize = static_cast<std::uint16_t>(codeSize);
  return std::nullopt;
}

}  // namespace quillon::sim
