#pragma once
// plc-sim's server loop: waits for the line, the Modbus clients and the program cycle, hands every
// request that arrives to the virtual controller and sends its answer, until a stop signal. One
// thread does it all, so the controller needs no lock.
#include <signal.h>

#include "Options.h"
#include "VirtualController.h"

namespace quillon::sim {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP, which end the loop, and blocks these
// signals except while the loop waits; returns the signal mask to wait with.
sigset_t PrepareSignals();

class ModbusServer;

// Serves the protocol on `descriptor`, and Modbus TCP through `modbus` when there is one, until a
// stop signal (kExitDone) or a failure of the line (kExitFailed). `hangUpEnds`: a hang-up of the
// line ends the loop (a terminal device); on a pseudo-terminal it only means that nobody holds
// the other end.
int Serve(int descriptor, bool hangUpEnds, const Options& options, VirtualController& controller,
          ModbusServer* modbus, const sigset_t& waiting);

}  // namespace quillon::sim
