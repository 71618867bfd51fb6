// plc-run: runs the program of the emulator or of a controller, driven by a script of commands
// (see RunScript.h) from a file or standard input; checks its expectations and can record the
// run as a waveform trace. With a program file it loads that program first, as the loader does.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConsoleArguments.h"
#include "ControllerDefaults.h"
#include "DeviceMap.h"
#include "PortOption.h"
#include "ProgramFile.h"
#include "ProgramNames.h"
#include "ProgramTrace.h"
#include "RunScript.h"
#include "Session.h"

using namespace quillon;
using namespace quillon::tools;

namespace {

std::string Usage() {
  return std::string(
             "usage: plc-run [--port PORT [--rate R]] [--inputs N] [--outputs N] [--timers N] [--code-size N]\n"
             "               [--script FILE] [--trace FILE.vcd [--scan-period MS]] [PROGRAM]\n"
             "  Connects to the emulator (the default) or to the controller on PORT (rate 250000 unless\n"
             "  given): a COM port number (3 or COM3), or a serial device's path (/dev/ttyUSB0, a\n"
             "  pseudo-terminal); plc-load --list-ports shows which device each COM port leads to.\n"
             "  Loads PROGRAM when given (a VMC code file, or a DVP program or a .melsec listing that\n"
             "  goes through the stages of a load), resets, then carries out the commands of the script\n"
             "  (standard input unless --script is given):\n") +
         RunScript::CommandsHelp() +
         "  A name in lower case that is a cell of the virtual machine (x0, m1000, t128) is that cell;\n"
         "  any other is a device of the program's listing (X0, Y0, M5, S1, T0, C0, c0), through the\n"
         "  device map dummy.map that a load uses (from the current directory, else beside plc-run).\n"
         "  A script's mistakes and failed expectations are named FILE:LINE (standard input: -).\n"
         "  With expectations, the last line is \"N passed, N failed\".\n"
         "  --timers N           the emulator's timers (default: those the device map uses, at least\n"
         "                       32; a controller has at most 255)\n"
         "  --trace FILE.vcd     records every input, output, marker and timer value the program names,\n"
         "                       one time step per scan, as a Value Change Dump for a waveform viewer\n"
         "  --scan-period MS     the time of one scan in the trace (default 10)\n"
         "  --version            prints the version\n"
         "  Ctrl-C stops the run before the next cycle and tells how many scans ran.\n"
         "  Exit status: 0 done and every expectation met, 1 an expectation failed, the target or\n"
         "  a file failed or the run was stopped, 2 wrong usage or a script line that cannot be read.\n";
}

volatile std::sig_atomic_t stopRequested = 0;

void OnInterrupt(int) { stopRequested = 1; }

// Ctrl-C stops the run between two cycles, so that the connection is closed and what ran is
// told. The first one only: a second ends plc-run at once, for a target that no longer answers.
void StopOnInterrupt() {
#ifdef _WIN32
  std::signal(SIGINT, OnInterrupt);
#else
  // Without SA_RESTART, so that Ctrl-C at the prompt ends the wait for a line.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
#endif
}

bool InputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return ::isatty(STDIN_FILENO) != 0;
#endif
}

// A message that names a script's line stands as it is, the way a compiler names a line.
int Fail(Session& session, const std::string& message, bool namesLine = false) {
  std::cout.flush();
  std::cerr << (namesLine ? "" : "plc-run: ") << message << '\n';
  session.Release();
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);  // UTF-8 arguments and console on every platform
  argc = arguments.Count();
  argv = arguments.Values();
  TargetSettings settings;
  settings.rate = -1;  // not given
  std::string program;
  std::filesystem::path scriptFile, traceFile;
  unsigned scanPeriod = 0;  // not given
  CommandLine line("plc-run", Usage());
  line.Value("--port", kPortValue, [&settings](std::string_view text) {
    return (settings.port = ReadPortValue(text)) != 0;
  });
  line.Number("--rate", "a rate in baud", 1, 4000000, settings.rate);
  line.Number("--inputs", "a number", 0, 255, settings.inputs);
  line.Number("--outputs", "a number", 0, 255, settings.outputs);
  int timers = -1;  // not given
  line.Number("--timers", "a number", 0, static_cast<int>(kMostTimers), timers);
  line.Number("--code-size", "a number of bytes", 1, 65535, settings.codeSize);
  line.Path("--script", "a script file", scriptFile);
  line.Path("--trace", "a file name for the trace", traceFile);
  line.Number("--scan-period", "milliseconds", 1, 60000, scanPeriod);
  line.Argument("program file", false, program);
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;
  if (settings.rate != -1 && settings.port == 0) return line.Mistake(std::cerr, "--rate goes with --port");
  if (scanPeriod != 0 && traceFile.empty()) return line.Mistake(std::cerr, "--scan-period goes with --trace");
  if (settings.port == 0) {
    settings.rate = 0;
  } else if (settings.rate == -1) {
    settings.rate = kDefaultBaudRate;
  }

  // The names of the program's listing, by the map its loads translate with.
  ProgramNames names;
  names.ReadMap(DeviceMap::Locate());
  // The emulator holds every timer cell the map gives a device, as far as a controller can.
  const unsigned mapTimers = std::min(std::max<unsigned>(kDefaultTimers, names.TimersOfMap()), kMostTimers);
  settings.timers = timers != -1 ? timers : static_cast<int>(mapTimers);

  std::string message;
  std::ifstream scriptStream;
  if (!scriptFile.empty()) {
    if (!CheckProgramFile(scriptFile, message)) {
      std::cerr << "plc-run: cannot read the script: " << message << '\n';
      return kExitFailed;
    }
    scriptStream.open(scriptFile, std::ios::binary);
  }

  ControllerLibrary library;
  ControllerRecord record;
  Session session(library, record, settings, std::cerr);
  std::vector<std::uint8_t> code;
  const std::filesystem::path programFile = PathFromArgument(program);
  if (!program.empty()) {
    if (!session.Load(programFile, code, message)) return Fail(session, message);
  } else if (!session.Connect(message) || !session.Reset(message)) {
    return Fail(session, message);
  }

  RunScript script(library, record);
  script.SetNames(&names);
  script.SetTimersFixed(settings.port != 0);
  script.SetMessages(std::cerr);
  script.SetStopRequest(&stopRequested);
  StopOnInterrupt();
  script.SetLoader(&session);
  if (!scriptFile.empty()) {
    script.SetSource(PathForConsole(scriptFile), scriptFile.parent_path());
  } else {
    script.SetInteractive(InputIsTerminal());
  }
  if (!program.empty()) script.SetProgram(code, PathForConsole(programFile.filename()));
  std::optional<ProgramTrace> trace;
  if (!traceFile.empty()) {
    trace.emplace(traceFile, scanPeriod == 0 ? 10 : scanPeriod);
    script.SetTrace(&*trace);
  }

  const RunScript::Outcome outcome = script.Run(scriptFile.empty() ? std::cin : scriptStream, std::cout);
  if (script.Passed() + script.Failed() > 0) {
    std::cout << script.Passed() << " passed, " << script.Failed() << " failed\n";
  }
  std::cout.flush();
  switch (outcome) {
    case RunScript::Outcome::LibraryError:
    case RunScript::Outcome::Failed:
      return Fail(session, script.Message(), script.MessageNamesLine());
    case RunScript::Outcome::Stopped:
      std::cerr << "plc-run: " << script.Message() << '\n';
      if (!session.Close(message)) return Fail(session, message);
      return kExitFailed;
    case RunScript::Outcome::BadLine:
      std::cerr << script.Message() << '\n';
      if (!session.Close(message)) return Fail(session, message);
      return kExitUsage;
    case RunScript::Outcome::Done:
      break;
  }
  if (!session.Close(message)) return Fail(session, message);
  return script.Failed() > 0 ? kExitFailed : kExitDone;
}
