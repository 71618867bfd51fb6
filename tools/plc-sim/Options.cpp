/*
 * Turns plc-sim's arguments into an Options value. ReadCommandLine registers every option with
 * tools::CommandLine, each bound to a field or to a parser callback, and then lets Parse fill them
 * in. The counts for inputs, outputs, timers and code size are parsed into unsigned locals that
 * start from the settings' current values. They are copied back only when Parse asks for no exit,
 * so a run that ends early leaves those fields as they were. ParseDate and ParseModbusAddress read
 * the two formats that a plain number option cannot.
 */
#include "Options.h"

#include <array>
#include <iostream>
#include <string_view>

#include "ControllerDefaults.h"
#include "Translation.h"

namespace quillon::sim {

namespace {

// Reads three dot-separated numbers, each from 0 to 255. The first two parts end at a dot and the
// last one takes the rest of the text, so "01.02.24" gives {1, 2, 24}, while "1.2" fails because
// the second part finds no dot.
bool ParseDate(std::string_view text, std::array<std::uint8_t, 3>& date) {
  for (std::size_t part = 0; part < 3; ++part) {
    // The last part has no dot of its own to look for: it runs to the end of what is left.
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

// Splits at the last colon, so "[::1]:1502" gives host "::1" and port "1502". With no colon, the
// whole text is the port and the host keeps the default it already has.
bool ParseModbusAddress(std::string_view text, ModbusAddress& address) {
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // Brackets are stripped only when they enclose the whole host.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return false;  // an IPv6 address without brackets: where its port starts is not clear
    }
    // An empty host is refused, whether it is written ":502" or "[]:502".
    if (host.empty()) return false;
    address.host = std::string(host);
  }
  long long number = 0;
  // The port is stored as the decimal text of the parsed number, so any value that passes is
  // within 0 to 65535.
  if (!tools::ParseWholeNumber(port, 0, 65535, number)) return false;
  address.port = std::to_string(number);
  return true;
}

std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
  // CommandLine::Number fills unsigned values, but the settings fields are 8 or 16 bits wide. The
  // range limits given below (0 to 255, 1 to 65535) make the casts after Parse lossless.
  unsigned inputs = options.settings.inputs, outputs = options.settings.outputs, timers = options.settings.timers,
           codeSize = options.settings.codeSize;
  using tools::Tr;
  // Renders a current value as the default shown in the help.
  const auto text = [](unsigned value) { return std::to_string(value); };
  tools::CommandLine line("plc-sim", {Tr("[options]")},
                          Tr("A virtual controller on a new pseudo-terminal; prints the path of the terminal's "
                             "device end\non the first line of its output and serves the controller's serial protocol "
                             "there until\nSIGINT or SIGTERM. With --modbus it serves Modbus TCP on the same "
                             "controller as well and\nprints \"modbus HOST:PORT\" on the second line (Linux only; "
                             "docs/modbus.md).\n"));
  line.Path("--link", {"PATH", Tr("also makes PATH a symbolic link to the device (removed at the end)")}, Tr("a path"),
            options.link);
  line.Path("--tty", {"PATH", Tr("serves on this terminal device instead of a pseudo-terminal")},
            Tr("a terminal device"), options.tty);
  line.Path("--program", {"FILE", Tr("keeps the program in FILE, read at start and replaced by every load"),
                          Tr("in memory only")},
            Tr("a file"), options.program);
  line.Number("--rate", {"R", Tr("the line rate in baud"), text(options.rate)}, Tr("a rate"), 1, 4000000,
              options.rate);
  const auto& date = options.settings.date;
  // Pads to two digits for the help text; a date number above 99 still shows as three digits.
  const auto twoDigits = [](unsigned value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
  const std::string dateText = twoDigits(date[0]) + "." + twoDigits(date[1]) + "." + twoDigits(date[2]);
  line.Value("--date", {"DD.MM.YY", Tr("the firmware date"), dateText}, Tr("DD.MM.YY, three numbers from 0 to 255"),
             [&options](std::string_view value) { return ParseDate(value, options.settings.date); });
  line.Number("--inputs", {"N", Tr("the number of inputs"), text(inputs)}, Tr("a number"), 0, 255, inputs);
  line.Number("--outputs", {"N", Tr("the number of outputs"), text(outputs)}, Tr("a number"), 0, 255, outputs);
  line.Number("--timers", {"N", Tr("the number of timers"), text(timers)}, Tr("a number"), 0, 255, timers);
  line.Number("--code-size", {"N", Tr("the code memory in bytes"), text(codeSize)}, Tr("a number of bytes"), 1, 65535,
              codeSize);
  line.Number("--cycle", {"MS", Tr("the program's cycle while it runs on its own, in milliseconds"),
                          text(options.cycle)},
              Tr("milliseconds"), 1, 60000, options.cycle);
  line.Flag("--start",
            {"", Tr("runs the stored program from startup, as a switched-on controller does (for service files)")},
            [&options] { options.start = true; });
  line.Value("--modbus",
             {"[HOST:]PORT", Tr("also serves Modbus TCP (host 127.0.0.1 unless given; port 0: the system chooses)")},
             Tr("[HOST:]PORT, a port from 0 to 65535"), [&options](std::string_view value) {
               // Parsed into a local and stored only on success, so a refused value leaves
               // options.modbus as it was: empty, or set by an earlier --modbus.
               ModbusAddress address;
               if (!ParseModbusAddress(value, address)) return false;
               options.modbus = address;
               return true;
             });
  line.Number("--drop-every", {"K", Tr("a fault for tests: sends no K-th answer (answers counted from 1)")},
              Tr("a count"), 1, 1000000, options.faults.dropEvery);
  line.Number("--corrupt-every", {"K", Tr("a fault for tests: damages one byte of every K-th answer")}, Tr("a count"),
              1, 1000000, options.faults.corruptEvery);
  line.Number("--noise-every", {"K", Tr("a fault for tests: sends noise before every K-th answer")}, Tr("a count"), 1,
              1000000, options.faults.noiseEvery);
  // The range starts at 1, so the default of 0, which Server reads as "never stall", cannot be
  // given on the command line.
  line.Number("--stall-at",
              {"N", Tr("a fault for tests: from the N-th request on answers nothing (prints \"stalled\")")},
              Tr("a request number"), 1, 1000000, options.stallAt);
  line.ExitStatuses(Tr("Exit status: 0 stopped by a signal, 1 failed, 2 wrong usage."));
  // Help, version and mistakes return here, before the counts are narrowed into the settings.
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return status;
  options.settings.inputs = static_cast<std::uint8_t>(inputs);
  options.settings.outputs = static_cast<std::uint8_t>(outputs);
  options.settings.timers = static_cast<std::uint8_t>(timers);
  options.settings.codeSize = static_cast<std::uint16_t>(codeSize);
  return std::nullopt;
}

}  // namespace quillon::sim
