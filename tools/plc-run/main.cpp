// plc-run: runs the program of the emulator or of a controller, driven by commands on standard
// input (see RunScript.h). With a VMC code file it loads that program first, as the loader does.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "CodeImage.h"
#include "ConsoleArguments.h"
#include "ControllerDefaults.h"
#include "ControllerLibrary.h"
#include "RunScript.h"
#include "TextFile.h"
#include "VmcCodeFile.h"
#include "WideText.h"

namespace {

using namespace quillon;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::int32_t kErrorTextCapacity = 100;

const char kUsage[] =
    "usage: plc-run [--port N [--rate R]] [--inputs N] [--outputs N] [--timers N] [--code-size N] [FILE.vmc]\n"
    "  Connects to the emulator (the default) or to the controller on COM port N (rate 250000\n"
    "  unless given), loads FILE.vmc when given, resets, then reads commands from standard input:\n"
    "    set NAME VALUE   input or marker bit (x5, m10) to 0 or 1, sent with the next scan\n"
    "    scan [K]         K program cycles (default 1)\n"
    "    get NAME         prints NAME=VALUE (x, y, m bits; t timer values)\n"
    "    flags            prints flags=VALUE, the VM's error flags\n"
    "    reset            resets the program state\n"
    "  Blank lines and lines starting with # are skipped.\n";

struct Options {
  int port = 0;
  int rate = -1;  // not given
  int inputs = kDefaultInputs, outputs = kDefaultOutputs, timers = kDefaultTimers, codeSize = kDefaultCodeSize;
  std::filesystem::path file;
};

bool ParseInt(std::string_view text, int low, int high, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Returns false with a message when the command line cannot be read.
bool ParseOptions(int argc, char** argv, Options& options, std::string& message) {
  struct Numeric {
    std::string_view name;
    int* value;
    int low, high;
  };
  const Numeric numerics[] = {{"--port", &options.port, 1, 255},         {"--rate", &options.rate, 1, 4000000},
                              {"--inputs", &options.inputs, 0, 255},     {"--outputs", &options.outputs, 0, 255},
                              {"--timers", &options.timers, 0, 255},     {"--code-size", &options.codeSize, 1, 65535}};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const Numeric* numeric = nullptr;
    for (const Numeric& n : numerics) {
      if (arg == n.name) numeric = &n;
    }
    if (numeric != nullptr) {
      if (i + 1 >= argc || !ParseInt(argv[++i], numeric->low, numeric->high, *numeric->value)) {
        message = std::string(numeric->name) + " takes a number from " + std::to_string(numeric->low) + " to " +
                  std::to_string(numeric->high);
        return false;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      message = "unknown option " + std::string(arg);
      return false;
    } else if (options.file.empty()) {
      options.file = PathFromArgument(arg);
    } else {
      message = "one code file at a time";
      return false;
    }
  }
  if (options.rate != -1 && options.port == 0) {
    message = "--rate goes with --port";
    return false;
  }
  return true;
}

int Fail(ControllerLibrary& library, ControllerRecord& record) {
  std::cerr << "plc-run: " << ToUtf8(library.LastErrorText(record, kErrorTextCapacity)) << '\n';
  library.Release(record);
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);
  argc = arguments.Count();
  argv = arguments.Values();
  Options options;
  std::string message;
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kExitDone;
  }
  if (!ParseOptions(argc, argv, options, message)) {
    std::cerr << "plc-run: " << message << '\n' << kUsage;
    return kExitUsage;
  }

  std::vector<std::uint8_t> image;
  if (!options.file.empty()) {
    auto file = TextFile::Open(options.file, TextFile::Mode::Read);
    if (!file || !ReadCodeImage(file.get(), image)) {
      std::cerr << "plc-run: cannot read the code file " << PathForConsole(options.file) << '\n';
      return kExitFailed;
    }
  }

  ControllerLibrary library;
  ControllerRecord record;
  const bool emulator = options.port == 0;
  if (emulator) {
    record.inputs = static_cast<std::uint8_t>(options.inputs);
    record.outputs = static_cast<std::uint8_t>(options.outputs);
    record.timers = static_cast<std::uint8_t>(options.timers);
    record.code_size = static_cast<std::uint16_t>(options.codeSize);
  }
  const int rate = emulator ? 0 : (options.rate == -1 ? 250000 : options.rate);
  if (library.Connect(record, 1, options.port, rate) == 0) return Fail(library, record);

  if (!image.empty()) {
    if (!FitCodeImage(image, record.code_size)) {
      std::cerr << "plc-run: the program (" << ProgramBytes(image) << " bytes) is larger than the code memory ("
                << record.code_size << " bytes)\n";
      library.Release(record);
      return kExitFailed;
    }
    record.code = image.data();
    if (library.Program(record) == 0) return Fail(library, record);
  }
  if (library.Reset(record) == 0) return Fail(library, record);

  RunScript script(library, record);
  const RunScript::Outcome outcome = script.Run(std::cin, std::cout);
  std::cout.flush();
  if (outcome == RunScript::Outcome::LibraryError) {
    std::cerr << "plc-run: " << script.Message() << '\n';
    library.Release(record);
    return kExitFailed;
  }
  if (outcome == RunScript::Outcome::BadLine) std::cerr << "plc-run: " << script.Message() << '\n';
  if (library.Close(record) == 0) return Fail(library, record);
  return outcome == RunScript::Outcome::BadLine ? kExitUsage : kExitDone;
}
