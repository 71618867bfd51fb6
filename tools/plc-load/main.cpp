// plc-load: the loader without a window. Runs the same load as a file dropped on the loader's
// window and writes the same files beside the program file.
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "ConsoleArguments.h"
#include "LoadConsole.h"
#include "PortOption.h"
#include "SerialDevices.h"

using namespace quillon;
using namespace quillon::tools;

namespace {

const char kUsage[] =
    "usage: plc-load [--emulator | --port PORT] FILE\n"
    "       plc-load --list-ports\n"
    "  Translates the DVP program FILE (FILE.melsec, FILE.vma, FILE.vmc and FILE.log are written\n"
    "  beside it) and loads it into the emulator (the default) or into the controller on PORT at\n"
    "  250000 baud. Prints a line per finished stage and the outcome; on failure the failing\n"
    "  stage's part of the log (at most 40 lines, then where the whole log is). A FILE named\n"
    "  *.melsec is a MELSEC listing written by hand: the load starts at its MELSEC stage and\n"
    "  never writes it.\n"
    "  Exit status: 0 loaded, 1 failed, 2 wrong usage.\n"
    "  --port PORT          a COM port number (3 or COM3), whose device QUILLON_COMn or\n"
    "                       ports.conf chooses, or a serial device's path (/dev/ttyUSB0,\n"
    "                       /dev/serial/by-id/..., a pseudo-terminal)\n"
    "  --list-ports         prints each COM port with its device and where that is set, and the\n"
    "                       serial devices of this machine with a line for ports.conf\n"
    "  --version            prints the version\n";

}  // namespace

int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);  // UTF-8 arguments and console on every platform
  argc = arguments.Count();
  argv = arguments.Values();
  int port = 0;
  bool listPorts = false;
  std::string file;
  CommandLine line("plc-load", kUsage);
  line.Flag("--emulator", [&port] { port = 0; });
  line.Value("--port", kPortValue, [&port](std::string_view text) { return (port = ReadPortValue(text)) != 0; });
  line.Flag("--list-ports", [&listPorts] { listPorts = true; });
  line.Argument("program file", false, file);
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;
  if (listPorts) {
    if (!file.empty() || port != 0) return line.Mistake(std::cerr, "--list-ports goes alone");
    const std::vector<SerialDevice> devices = FindSerialDevices();
    PrintPortList(std::cout, PortsInEffect(devices), devices);
    return kExitDone;
  }
  if (file.empty()) return line.Mistake(std::cerr, "no program file given");

  const LoadTarget target = ChooseTarget(port == 0, port - 1);
  return LoadOnConsole(PathFromArgument(file), target, &std::cout, std::cerr) ? kExitDone : kExitFailed;
}
