// plc-sim: a virtual controller on a pseudo-terminal (or on a given terminal device) that speaks
// the serial protocol, so that the loader, the debugger and plc-run reach it as they reach a
// controller on a COM port. It runs the same controller core as the library's emulator.
// The command line is in Options, the line in Terminal, the server loop in Server, the Modbus TCP
// server on the same controller in ModbusServer.
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ControllerCore.h"
#include "ModbusServer.h"
#include "Options.h"
#include "PosixSerialPort.h"
#include "ProgramStore.h"
#include "Server.h"
#include "Terminal.h"
#include "Translation.h"
#include "VirtualController.h"
#include "WideText.h"

using namespace quillon;
using namespace quillon::sim;
using quillon::tools::Fill;
using quillon::tools::Tr;

int main(int argc, char** argv) {
  tools::StartTranslation(argv[0]);
  Options options;
  if (const auto status = ReadCommandLine(argc, argv, options)) return *status;
  std::string message;
  const sigset_t waiting = PrepareSignals();

  // The program memory: a file like a controller's flash, or memory only.
  std::optional<ProgramStore> store;
  std::vector<std::uint8_t> program;
  if (!options.program.empty()) {
    store.emplace(options.program);
    std::wstring error;
    if (!store->Load(program, error)) {
      std::cerr << "plc-sim: " << ToUtf8(error) << '\n';
      return kExitFailed;
    }
    if (!ControllerCore::Fits(program, options.settings.codeSize)) {
      std::cerr << "plc-sim: "
                << Fill(Tr("the program in %1 is larger than the code memory (%2 bytes)"),
                        {options.program.string(), std::to_string(options.settings.codeSize)})
                << '\n';
      return kExitFailed;
    }
  }
  VirtualController controller(options.settings, std::move(program), [&store](std::span<const std::uint8_t> image) {
    if (!store) return true;
    std::wstring error;
    if (store->Save(image, error)) return true;
    std::cerr << "plc-sim: " << ToUtf8(error) << '\n';
    return false;
  });

  PseudoTerminal terminal;
  PosixSerialPort port;
  int descriptor = -1;
  std::string path;
  if (!options.tty.empty()) {
    if (port.Open(options.tty, options.rate) != SerialPort::OpenResult::kOpened) {
      std::cerr << "plc-sim: "
                << Fill(Tr("cannot open %1 at %2 baud: %3"),
                        {options.tty.string(), std::to_string(options.rate), std::strerror(port.SystemError())})
                << '\n';
      return kExitFailed;
    }
    descriptor = port.Descriptor();
    path = options.tty.string();
  } else {
    if (!terminal.Open(options.rate, message)) {
      std::cerr << "plc-sim: " << message << '\n';
      return kExitFailed;
    }
    descriptor = terminal.master;
    path = terminal.path;
  }

  // --start asks for what the controller does anyway when switched on: it runs its program.
  if (options.start) controller.SetRunning(true);

  std::optional<ModbusServer> modbus;
  if (options.modbus) {
    modbus.emplace(controller);
    if (!modbus->Listen(*options.modbus, message)) {
      std::cerr << "plc-sim: " << message << '\n';
      return kExitFailed;
    }
  }

  DeviceLink link;
  if (!options.link.empty() && !link.Place(options.link, path, message)) {
    std::cerr << "plc-sim: " << message << '\n';
    return kExitFailed;
  }
  // The path is printed once everything is in place: a program that waits for this line can
  // open the device at once.
  std::cout << path << std::endl;
  if (modbus) std::cout << "modbus " << modbus->Where() << std::endl;

  return Serve(descriptor, !options.tty.empty(), options, controller, modbus ? &*modbus : nullptr, waiting);
}
