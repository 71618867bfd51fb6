#pragma once
// The loader's side of the disconnect request: before a load opens any file, every running
// debugger of this user lets go of the serial port.
#include <chrono>
#include <iosfwd>

#include "DisconnectChannel.h"

namespace quillon {

// What became of the debuggers' sockets during one request. On Windows the request goes to
// every top-level window: `answered` counts the windows that returned from it in time (the
// debuggers' among them), `unanswered` those that did not; nothing is stale.
struct DisconnectOutcome {
  int answered = 0;    // debuggers that disconnected and answered
  int stale = 0;       // sockets nobody listened on any more; removed
  int unanswered = 0;  // debuggers that did not answer in time, or hung up without answering
  int unreachable = 0; // sockets that could not be asked (another user's, or an error)
};

// Asks every debugger of this user to disconnect (on POSIX systems those in each of
// DisconnectFolders()) and waits for their answers, all at once, at most `answerTimeout` from
// the moment the requests were sent. A socket that refuses the
// connection is stale and is removed; a debugger that does not answer in time is given up. Every
// socket that was not answered gets one line in `diagnostics`. Returns when each debugger has
// answered or been given up; never fails, so the load goes on in any case. On Windows the
// windows are asked one after the other, each with `answerTimeout` for its answer, and a window
// that does not answer gets the line.
DisconnectOutcome RequestDisconnect(std::ostream& diagnostics, std::chrono::milliseconds answerTimeout);

// The same with the usual time for an answer, kDisconnectAnswerTimeout (5 seconds).
void RequestDisconnect(std::ostream& diagnostics);

}  // namespace quillon
