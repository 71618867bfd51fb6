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
#include "Translation.h"

using namespace quillon;
using namespace quillon::tools;

namespace {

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
  StartTranslation(argv[0]);
  TargetSettings settings;
  settings.rate = -1;  // not given
  std::string program;
  std::filesystem::path scriptFile, traceFile;
  unsigned scanPeriod = 0;  // not given
  const auto text = [](long long value) { return std::to_string(value); };
  CommandLine line(
      "plc-run",
      {"[--port PORT [--rate R]] [--inputs N] [--outputs N] [--timers N] [--code-size N]\n"
       "[--script FILE] [--trace FILE.vcd [--scan-period MS]] [PROGRAM]"},
      Tr("Connects to the emulator (the default) or to the controller on PORT; plc-load --list-ports\n"
         "shows which device each COM port leads to. Loads PROGRAM when given, resets, then carries\n"
         "out the commands of the script (standard input unless --script is given). A name in lower\n"
         "case that is a cell of the virtual machine (x0, m1000, t128) is that cell; any other is a\n"
         "device of the program's listing (X0, Y0, M5, S1, T0, C0, c0), through the device map\n"
         "dummy.map that a load uses (from the current directory, else beside plc-run). A script's\n"
         "mistakes and failed expectations are named FILE:LINE (standard input: -); with\n"
         "expectations, the last line is \"N passed, N failed\". Ctrl-C stops the run before the next\n"
         "cycle and tells how many scans ran.\n"));
  line.Argument({"PROGRAM", Tr("a VMC code file, or a DVP program or a .melsec listing that goes through a load")},
                Tr("program file"), false, program);
  AddPortOption(line, settings.port);
  line.Number("--rate", {"R", Tr("the rate of the line to the controller in baud"), text(kDefaultBaudRate)},
              Tr("a rate in baud"), 1, 4000000, settings.rate);
  line.Number("--inputs", {"N", Tr("the number of inputs"), text(settings.inputs)}, Tr("a number"), 0, 255,
              settings.inputs);
  line.Number("--outputs", {"N", Tr("the number of outputs"), text(settings.outputs)}, Tr("a number"), 0, 255,
              settings.outputs);
  int timers = -1;  // not given
  line.Number("--timers", {"N", Fill(Tr("the emulator's timers; a controller has at most %1"), {text(kMostTimers)}),
                           Fill(Tr("those the device map uses, at least %1"), {text(kDefaultTimers)})},
              Tr("a number"), 0, static_cast<int>(kMostTimers), timers);
  line.Number("--code-size", {"N", Tr("the code memory in bytes"), text(settings.codeSize)}, Tr("a number of bytes"),
              1, 65535, settings.codeSize);
  line.Path("--script", {"FILE", Tr("the script of commands"), Tr("standard input")}, Tr("a script file"),
            scriptFile);
  line.Path("--trace",
            {"FILE.vcd", Tr("records each value the program names, a time step per scan, as a Value Change Dump")},
            Tr("a file name for the trace"), traceFile);
  line.Number("--scan-period", {"MS", Tr("the time of one scan in the trace, in milliseconds"), "10"},
              Tr("milliseconds"), 1, 60000, scanPeriod);
  line.Epilogue(Tr("Commands of the script:\n") + RunScript::CommandsHelp());
  line.ExitStatuses(
      Tr("Exit status: 0 done and every expectation met, 1 an expectation failed, the target or a file failed\n"
         "or the run was stopped, 2 wrong usage or a script line that cannot be read."));
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;
  if (settings.rate != -1 && settings.port == 0) return line.Mistake(std::cerr, Tr("--rate goes with --port"));
  if (scanPeriod != 0 && traceFile.empty()) return line.Mistake(std::cerr, Tr("--scan-period goes with --trace"));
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
      std::cerr << "plc-run: " << Fill(Tr("cannot read the script: %1"), {message}) << '\n';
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
    std::cout << Fill(Tr("%1 passed, %2 failed"), {std::to_string(script.Passed()), std::to_string(script.Failed())})
              << '\n';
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
