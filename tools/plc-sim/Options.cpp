#include "Options.h"

#include <array>
#include <charconv>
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
         "  faults, for tests (answers are counted from 1, repeated ones included):\n"
         "  --drop-every K       do not send every K-th answer\n"
         "  --corrupt-every K    damage one byte of every K-th answer\n"
         "  --noise-every K      send noise before every K-th answer\n"
         "  --stall-at N         from the N-th request on, answer nothing (prints \"stalled\")\n";
}

namespace {

bool ParseUnsigned(std::string_view text, unsigned low, unsigned high, unsigned& value) {
  unsigned parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool ParseDate(std::string_view text, std::array<std::uint8_t, 3>& date) {
  for (std::size_t part = 0; part < 3; ++part) {
    const std::size_t dot = part < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    unsigned value = 0;
    if (!ParseUnsigned(text.substr(0, dot), 0, 255, value)) return false;
    date[part] = static_cast<std::uint8_t>(value);
    text = part < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& message) {
  struct Numeric {
    std::string_view name;
    unsigned low, high;
    unsigned* value;
  };
  unsigned inputs = options.settings.inputs, outputs = options.settings.outputs, timers = options.settings.timers,
           codeSize = options.settings.codeSize;
  const Numeric numerics[] = {
      {"--rate", 1, 4000000, &options.rate},          {"--inputs", 0, 255, &inputs},
      {"--outputs", 0, 255, &outputs},                {"--timers", 0, 255, &timers},
      {"--code-size", 1, 65535, &codeSize},           {"--cycle", 1, 60000, &options.cycle},
      {"--drop-every", 1, 1000000, &options.faults.dropEvery},
      {"--corrupt-every", 1, 1000000, &options.faults.corruptEvery},
      {"--noise-every", 1, 1000000, &options.faults.noiseEvery},
      {"--stall-at", 1, 1000000, &options.stallAt},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const Numeric* numeric = nullptr;
    for (const Numeric& n : numerics) {
      if (arg == n.name) numeric = &n;
    }
    if (numeric != nullptr) {
      if (!hasValue || !ParseUnsigned(argv[++i], numeric->low, numeric->high, *numeric->value)) {
        message = std::string(arg) + " takes a number from " + std::to_string(numeric->low) + " to " +
                  std::to_string(numeric->high);
        return false;
      }
    } else if (arg == "--link" && hasValue) {
      options.link = argv[++i];
    } else if (arg == "--tty" && hasValue) {
      options.tty = argv[++i];
    } else if (arg == "--program" && hasValue) {
      options.program = argv[++i];
    } else if (arg == "--date" && hasValue) {
      if (!ParseDate(argv[++i], options.settings.date)) {
        message = "--date takes DD.MM.YY, three numbers from 0 to 255";
        return false;
      }
    } else {
      message = "unknown option or missing value: " + std::string(arg);
      return false;
    }
  }
  options.settings.inputs = static_cast<std::uint8_t>(inputs);
  options.settings.outputs = static_cast<std::uint8_t>(outputs);
  options.settings.timers = static_cast<std::uint8_t>(timers);
  options.settings.codeSize = static_cast<std::uint16_t>(codeSize);
  return true;
}

}  // namespace quillon::sim
