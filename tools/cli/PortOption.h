#pragma once
// The value of a tool's --port: a COM port number, whose device the user's settings choose
// (PortNames.h), or the path of a serial device itself, for an adapter that no COM number leads
// to yet. Either becomes a port number for the library, so that the load and the run carry it
// as they carry a COM number.
#include <string>
#include <string_view>

namespace quillon::tools {

class CommandLine;

// Declares a tool's --port, which sets `port` to ReadPortValue's number; without it the tool
// works with the emulator.
void AddPortOption(CommandLine& line, int& port);

// What --port takes, for its mistake ("--port needs ..."), in the user's language.
std::string PortValueText();

// The library's port number for `text`: 1 to 255 for a COM number ("3" or "COM3", in either
// case), a number of plc_device_port for anything with a path separator in it; 0 for anything
// else.
int ReadPortValue(std::string_view text);

}  // namespace quillon::tools
