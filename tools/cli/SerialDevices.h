#pragma once
// The serial devices of this machine and the COM port names in effect, for plc-load
// --list-ports: what a user needs to point a COM port at an adapter. Finding the devices (udev on
// Linux, the system's list of COM ports on Windows) is apart from printing them, so that the
// printing is tested with devices made up for it.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "PortNames.h"

namespace quillon::tools {

struct SerialDevice {
  std::filesystem::path node;  // /dev/ttyUSB0; on Windows COM3
  std::string maker;           // a USB adapter's: "FTDI"
  std::string model;           // "FT232R USB UART"
  std::string serial;          // the adapter's serial number
  std::string usbId;           // "0403:6001"
  std::string driver;          // "ftdi_sio", "serial"; on Windows the system's device ("\Device\Serial0")
  std::vector<std::filesystem::path> links;  // /dev/serial/by-id/..., /dev/serial/by-path/...
};

// The serial devices found on this machine, ordered by their node: on Linux every terminal that
// has hardware behind it (USB adapters, UARTs on the board that answer), on Windows every COM
// port the system lists. Empty where neither is known.
std::vector<SerialDevice> FindSerialDevices();

// The COM names in effect: every one that QUILLON_COMn or ports.conf sets, and the default one of
// each device found that a default name leads to (ttyS<n-1>, or COMn on Windows).
std::vector<PortDevice> PortsInEffect(const std::vector<SerialDevice>& devices);

// Prints the COM names with their devices and where each is set, then the devices, each with a
// line to copy into ports.conf.
void PrintPortList(std::ostream& out, const std::vector<PortDevice>& ports, const std::vector<SerialDevice>& devices);

}  // namespace quillon::tools
