#pragma once
// Which device a COM port number names. On POSIX systems, for COM port n:
//   1. the environment variable QUILLON_COM<n>, when it is set and not empty;
//   2. else the line COM<n>=PATH of the per-user file Quillon/ports.conf in the configuration
//      folder ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config);
//   3. else /dev/ttyS<n-1>.
// On Windows the environment variable and the file are looked at the same way (the file in
// %APPDATA%\Quillon), and the default is \\.\COM<n>.
#include <filesystem>

namespace quillon {

std::filesystem::path SerialDevicePath(int port);

// The per-user file of port names; empty when no configuration folder is known.
std::filesystem::path PortsFilePath();

}  // namespace quillon
