#pragma once
// Where a load puts the program: the emulator, or the controller on a COM port.
#include <string>

namespace quillon {

struct LoadTarget {
  int port = 0;  // 1-based COM port number; 0 for the emulator
  int rate = 0;  // baud rate; 0 for the emulator
  std::wstring suffix;  // completes the success text
};

constexpr int kLoadStages = 4;

// The target the window's controls select: the emulation box, or the selected entry of the
// port box (index 0 is COM1; -1, no selection, gives port 0).
LoadTarget ChooseTarget(bool emulation, int portIndex);

}  // namespace quillon
