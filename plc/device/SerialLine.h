#pragma once
// Line settings of a terminal device open on a POSIX descriptor. On Linux they go through
// termios2, which takes any rate (250000 as well as 115200); elsewhere through termios with the
// standard rates.
#include <cstdint>
#include <memory>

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

// A terminal's line settings, kept to be put back. They belong to the device, not to the
// descriptor that changed them, so a port that lets go of a device in raw mode leaves it raw for
// whatever uses it next: a shell on a pseudo-terminal that took over a stale name, for one.
struct LineSettings;
struct LineSettingsDeleter {
  void operator()(LineSettings* settings) const;
};
using SavedLineSettings = std::unique_ptr<LineSettings, LineSettingsDeleter>;

// The descriptor's line settings now; null when they cannot be read.
SavedLineSettings SaveLineSettings(int descriptor);

// Puts saved settings back at once. Returns 0 or an errno value.
int RestoreLineSettings(int descriptor, const LineSettings& saved);

}  // namespace quillon
