// plc-load: the loader without a window. Runs the same load as a file dropped on the loader's
// window and writes the same files beside the program file.
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "ConsoleArguments.h"
#include "LoadConsole.h"
#include "PortOption.h"
#include "SerialDevices.h"
#include "Translation.h"

using namespace quillon;
using namespace quillon::tools;


int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);  // UTF-8 arguments and console on every platform
  // From here on, argc and argv hold the converted arguments, so StartTranslation and Parse both
  // read those.
  argc = arguments.Count();
  argv = arguments.Values();
  StartTranslation(argv[0]);
  int port = 0;
  bool listPorts = false;
  std::string file;
  CommandLine line("plc-load", {"[--emulator | --port PORT] FILE", "--list-ports"},
                   Tr("Translates the DVP program FILE (FILE.melsec, FILE.vma, FILE.vmc and FILE.log are written\n"
                      "beside it) and loads it into the emulator (the default) or into the controller on PORT at\n"
                      "250000 baud. Prints a line per finished stage and the outcome; on failure the failing\n"
                      "stage's part of the log (at most 40 lines, then where the whole log is). A FILE named\n"
                      "*.melsec is a MELSEC listing written by hand: the load starts at its MELSEC stage and\n"
                      "never writes it. A COM port's device is set by QUILLON_COMn or ports.conf; --list-ports\n"
                      "shows them with a ready line for ports.conf.\n"));
  line.Argument({"FILE", Tr("the DVP program (*.dvp) or the MELSEC listing (*.melsec) to load")},
                Tr("program file"), false, file);
  line.Flag("--emulator", {"", Tr("loads into the emulator (what plc-load does without --port)")},
            [&port] { port = 0; });
  AddPortOption(line, port);
  line.Flag("--list-ports", {"", Tr("prints each COM port with its device, and the serial devices of this machine")},
            [&listPorts] { listPorts = true; });
  line.ExitStatuses(Tr("Exit status: 0 loaded, 1 failed, 2 wrong usage."));
  // A status from Parse ends the run with that status. Without one, FILE and the options are set
  // and the checks below follow.
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;
  if (listPorts) {
    // --list-ports refuses a FILE or a nonzero port given with it, as a usage mistake.
    if (!file.empty() || port != 0) return line.Mistake(std::cerr, Tr("--list-ports goes alone"));
    const std::vector<SerialDevice> devices = FindSerialDevices();
    PrintPortList(std::cout, PortsInEffect(devices), devices);
    return kExitDone;
  }
  if (file.empty()) return line.Mistake(std::cerr, Fill(Tr("no %1 given"), {Tr("program file")}));

  // Port 0 chooses the emulator; any other port N is passed on as N - 1, so a port of 3 gives
  // ChooseTarget(false, 2).
  const LoadTarget target = ChooseTarget(port == 0, port - 1);
  // Progress goes to standard output, passed as a pointer, and errors go to standard error.
  return LoadOnConsole(PathFromArgument(file), target, &std::cout, std::cerr) ? kExitDone : kExitFailed;
}
