// plc-load: the loader without a window. Runs the same load as a file dropped on the loader's
// window and writes the same files beside the program file.
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "ConsoleArguments.h"
#include "LoadConsole.h"

using namespace quillon;
using namespace quillon::tools;

namespace {

const char kUsage[] =
    "usage: plc-load [--emulator | --port N] FILE\n"
    "  Translates the DVP program FILE (FILE.melsec, FILE.vma, FILE.vmc and FILE.log are written\n"
    "  beside it) and loads it into the emulator (the default) or into the controller on COM\n"
    "  port N at 250000 baud. Prints a line per finished stage and the outcome; on failure the\n"
    "  failing stage's part of the log (at most 40 lines, then where the whole log is).\n"
    "  Exit status: 0 loaded, 1 failed, 2 wrong usage.\n"
    "  --version            prints the version\n";

}  // namespace

int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);  // UTF-8 arguments and console on every platform
  argc = arguments.Count();
  argv = arguments.Values();
  int port = 0;
  std::string file;
  CommandLine line("plc-load", kUsage);
  line.Flag("--emulator", [&port] { port = 0; });
  line.Number("--port", "a COM port number", 1, 255, port);
  line.Argument("program file", true, file);
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;

  const LoadTarget target = ChooseTarget(port == 0, port - 1);
  return LoadOnConsole(PathFromArgument(file), target, &std::cout, std::cerr) ? kExitDone : kExitFailed;
}
