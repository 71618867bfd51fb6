#pragma once
// Which device a COM port number names. On POSIX systems, for COM port n:
//   1. the environment variable QUILLON_COM<n>, when it is set and not empty;
//   2. else the line COM<n>=PATH of the per-user file Quillon/ports.conf in the configuration
//      folder ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config);
//   3. else /dev/ttyS<n-1>.
// On Windows the environment variable and the file are looked at the same way (the file in
// %APPDATA%\Quillon), and the default is \\.\COM<n>.
// The library opens what this names; the windows and the tools show it, with where it came
// from, so that a user who reaches the wrong device learns where to mend that.
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {

enum class PortSource {
  kEnvironment,  // QUILLON_COM<n>
  kPortsFile,    // a line of ports.conf
  kDefault,      // neither: the system's own name for the port
};

struct PortDevice {
  int port = 0;  // the COM number
  std::filesystem::path device;
  PortSource source = PortSource::kDefault;
  int line = 0;  // kPortsFile: the line of ports.conf, from 1
};

// "COM3".
std::string PortName(int port);

// The environment variable that names COM port `port`'s device: "QUILLON_COM3".
std::string PortVariable(int port);

// The device of COM port `port` and where it came from.
PortDevice ResolvePort(int port);

// ResolvePort(port).device.
std::filesystem::path SerialDevicePath(int port);

// COM1 to COM<highest> with their devices, the ports file read once: a window's list of ports.
std::vector<PortDevice> ResolvePorts(int highest);

// The COM ports that the environment or the ports file name, in the order of their numbers,
// each with the device that is in effect for it (a port in both is the environment's). Numbers
// from 1 to `highest` are looked at.
std::vector<PortDevice> ConfiguredPorts(int highest = 255);

// The per-user file of port names; empty when no configuration folder is known.
std::filesystem::path PortsFilePath();

// Where the device of `port` is set, as a sentence for the texts a user reads, ending with a full
// stop: "COM3 задан переменной окружения QUILLON_COM3." For a default, how another one is chosen.
std::wstring PortOriginText(const PortDevice& port);

}  // namespace quillon
