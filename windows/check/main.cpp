// Check: the debugger. Connects to the controller or the emulator, shows its inputs, outputs,
// markers and timers ten times a second, and runs, steps, stops and resets its program.
#include "CheckApp.h"

int main(int argc, char** argv) {
  quillon::CCheckApp app(argc, argv);
  if (!app.InitInstance()) return 1;
  return app.exec();
}
