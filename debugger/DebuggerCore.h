#pragma once
// The debugger without its widgets: the connection to a controller or the emulator, the
// controller image, the polling worker with run control, the lists' refresh and the marker
// click. The dialog owns one core, forwards its handlers to it and implements DebuggerWindows,
// through which alone the core reaches the windows.
//
// Threads: every member function runs on the dialog thread; WorkerLoop runs on the polling
// worker, which exists from the end of Connect until Disconnect has waited for it or until a
// failed exchange ends it. Library calls made while the worker exists are made under m_lock.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AutoResetEvent.h"
#include "ControllerImage.h"
#include "ControllerLibrary.h"
#include "DebuggerWindows.h"
#include "ImageLock.h"
#include "MirroredWords.h"

namespace quillon {

// The title of the debugger's message boxes and questions.
inline constexpr const wchar_t* kApplicationTitle = L"Check";

class DebuggerCore {
 public:
  DebuggerCore(ControllerLibrary& library, DebuggerWindows& windows);
  // Stops the worker and closes an open connection, without asking the windows anything.
  ~DebuggerCore();
  DebuggerCore(const DebuggerCore&) = delete;
  DebuggerCore& operator=(const DebuggerCore&) = delete;

  // Reads the controls into the members (true) or writes the members into them (false). The
  // counts take part only in emulation mode or while connected; reading refuses a count that is
  // not a number from 0 to 255 or lies outside its range, with a warning and the focus in its
  // edit box, and then skips the rest. Returns false on a refusal.
  bool UpdateData(bool save);

  void ToggleConnection();
  void Connect();
  void Disconnect();
  void ReportLinkError();
  bool ResetController();
  void OnStart();
  void OnStop();
  void OnPollTimer();
  void OnLinkError();
  void OnDisconnectRequest();
  void OnUpdateViews();
  void RefreshViews();
  void OnEmulationClicked();
  // A click on the markers list at cell (row, column), as the list's hit test found it.
  void OnMarkerClick(int row, int column);
  // The exit question while connected: false when the user wants to stay; on Yes the
  // connection is closed first. True at once while disconnected.
  bool ConfirmExit();

  // The controller record and the image; the library reaches the blocks through the record.
  ControllerRecord m_record;
  std::array<std::uint16_t, kInputWords> m_inputs{};
  std::array<std::uint16_t, kOutputWords> m_outputs{};
  MirroredWords m_markers;
  MirroredWords m_timers;

  // Connection state.
  bool m_bConnected = false;
  bool m_bEmulation = false;
  std::uint8_t m_nInputs = 0, m_nOutputs = 0, m_nTimers = 0;
  int m_nPort = 0;  // index in the port list, -1 when none is selected
  int m_nRate = 0;  // the selected rate, 0 when none
  std::wstring m_szDate;
  std::wstring m_szStatus;

  // Run control, shared with the worker: a change takes effect at the worker's next tick.
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bOnce{false};
  std::atomic<bool> m_bWorkerRun{false};

  // The image lock: the worker waits at most kWorkerLockWait for it, the dialog thread
  // without limit.
  ImageLock m_lock;

 private:
  static void WorkerLoop(DebuggerCore* dialog);
  void StartWorker();
  void StopWorker();
  // The worker's update after a tick: handed to the dialog thread, and waited for while the
  // worker is to go on.
  void SendUpdateViews();
  // The controls that follow the connection: date, lists, run buttons, emulation box.
  void ShowLinkState(bool connected);
  bool Call(std::int32_t result) const { return result != 0; }

  ControllerLibrary& m_library;
  DebuggerWindows& m_windows;
  AutoResetEvent m_wake;
  std::unique_ptr<std::thread> m_pWorker;
  // The handshake of the worker's update: the worker waits on m_updateDone until the dialog
  // has refreshed or m_bWorkerRun is cleared.
  std::mutex m_updateMutex;
  std::condition_variable m_updateDone;
};

}  // namespace quillon
