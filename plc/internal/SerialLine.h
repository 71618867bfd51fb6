#pragma once
// Line settings of a terminal device open on a POSIX descriptor. On Linux they go through
// termios2, which takes any rate (250000 as well as 115200); elsewhere through termios with the
// standard rates.
#include <cstdint>

namespace quillon {

enum class LineResult {
  kDone,
  kNotSerial,        // the descriptor is no terminal
  kRateUnsupported,  // the device refused the rate or runs more than 3% away from it
  kFailed,           // errno tells why
};

// Raw line: 8 data bits, no parity, one stop bit, receiver on, modem lines ignored, no flow
// control of any kind, no translation of bytes, no echo; reads return at once.
LineResult ConfigureRawLine(int descriptor, std::uint32_t rate);

// Whether the descriptor is a terminal device.
bool IsTerminal(int descriptor);

// Exclusive mode of the terminal: while it is set, the kernel refuses further opens of the
// device (except to a privileged user). Returns 0 or an errno value.
int SetTerminalExclusive(int descriptor, bool exclusive);

// Throws away the input that has arrived and not been read.
void DiscardTerminalInput(int descriptor);

}  // namespace quillon
