#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "DisconnectRequest.h"

namespace quillon {

namespace {

constexpr std::string_view kLinePrefix = "disconnect request: ";

std::string Duration(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

}  // namespace

// The message goes to one top-level window after the other rather than to HWND_BROADCAST,
// which reaches the same windows in the same way: so a window that does not answer is known
// and can be named. Each window has the whole time for its answer; a window whose thread has
// stopped taking messages is skipped at once (SMTO_ABORTIFHUNG), so a hung program cannot stop
// a load. SMTO_NORMAL lets this thread answer messages sent to its own windows meanwhile.
DisconnectOutcome RequestDisconnect(std::ostream& diagnostics, std::chrono::milliseconds answerTimeout) {
  DisconnectOutcome outcome;
  const UINT message = RegisterDisconnectMessage();
  if (message == 0) {
    ++outcome.unreachable;
    diagnostics << kLinePrefix << "cannot register the message \"" << kDisconnectMessageName << "\" (error "
                << GetLastError() << "); no debugger asked\n";
    return outcome;
  }
  std::vector<HWND> windows;
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));

  const UINT timeout = static_cast<UINT>(std::clamp<long long>(answerTimeout.count(), 1, 0x7FFFFFFF));
  for (HWND window : windows) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, message, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout, &result) != 0) {
      ++outcome.answered;
      continue;
    }
    const DWORD error = GetLastError();
    if (!IsWindow(window)) continue;  // closed in the meantime: nothing holds a port for it
    ++outcome.unanswered;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    diagnostics << kLinePrefix << "a window of process " << process
                << (error == ERROR_TIMEOUT ? " did not answer within " + Duration(answerTimeout)
                                           : std::string(" does not take messages"))
                << "; the load goes on without it\n";
  }
  diagnostics.flush();
  return outcome;
}

void RequestDisconnect(std::ostream& diagnostics) { RequestDisconnect(diagnostics, kDisconnectAnswerTimeout); }

}  // namespace quillon
