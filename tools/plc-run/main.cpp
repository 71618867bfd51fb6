// plc-run: runs the program of the emulator or of a controller, driven by a script of commands
// (see RunScript.h) from a file or standard input; checks its expectations and can record the
// run as a waveform trace. With a program file it loads that program first, as the loader does.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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
#include "ProgramFile.h"
#include "ProgramTrace.h"
#include "RunScript.h"
#include "Session.h"

using namespace quillon;
using namespace quillon::tools;

namespace {

std::string Usage() {
  return std::string(
             "usage: plc-run [--port N [--rate R]] [--inputs N] [--outputs N] [--timers N] [--code-size N]\n"
             "               [--script FILE] [--trace FILE.vcd [--scan-period MS]] [PROGRAM]\n"
             "  Connects to the emulator (the default) or to the controller on COM port N (rate 250000\n"
             "  unless given), loads PROGRAM when given (a VMC code file, or a DVP program that goes\n"
             "  through the four stages of a load), resets, then carries out the commands of the script\n"
             "  (standard input unless --script is given):\n") +
         RunScript::CommandsHelp() +
         "  With expectations, the last line is \"N passed, N failed\".\n"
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

int Fail(Session& session, const std::string& message) {
  std::cout.flush();
  std::cerr << "plc-run: " << message << '\n';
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
  line.Number("--port", "a COM port number", 1, 255, settings.port);
  line.Number("--rate", "a rate in baud", 1, 4000000, settings.rate);
  line.Number("--inputs", "a number", 0, 255, settings.inputs);
  line.Number("--outputs", "a number", 0, 255, settings.outputs);
  line.Number("--timers", "a number", 0, 255, settings.timers);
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
      return Fail(session, script.Message());
    case RunScript::Outcome::Stopped:
      std::cerr << "plc-run: " << script.Message() << '\n';
      if (!session.Close(message)) return Fail(session, message);
      return kExitFailed;
    case RunScript::Outcome::BadLine:
      std::cerr << "plc-run: " << script.Message() << '\n';
      if (!session.Close(message)) return Fail(session, message);
      return kExitUsage;
    case RunScript::Outcome::Done:
      break;
  }
  if (!session.Close(message)) return Fail(session, message);
  return script.Failed() > 0 ? kExitFailed : kExitDone;
}
