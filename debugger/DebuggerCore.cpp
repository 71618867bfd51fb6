#include "DebuggerCore.h"

#include <chrono>
#include <cwchar>
#include <cwctype>

#include "ControlIds.h"
#include "ViewTexts.h"

namespace quillon {
namespace {

// The connect operation's second argument; its meaning is the library's.
constexpr std::int32_t kConnectMode = 1;
// The worker skips a tick rather than wait longer for the image lock.
constexpr std::chrono::milliseconds kWorkerLockWait{100};

const wchar_t kConnectFailedCaption[] = L"Ошибка подключения";
const wchar_t kLinkErrorCaption[] = L"Ошибка связи";
const wchar_t kExitQuestion[] = L"Идет отладка контроллера, вы действительно хотите выйти из отладчика?";
const wchar_t kNotANumber[] = L"Введите целое число.";
const wchar_t kOutOfRange[] = L"Введите целое число от %d до %d.";
const wchar_t kConnectText[] = L"Подключиться";
const wchar_t kDisconnectText[] = L"Отключиться";
const wchar_t kNoDate[] = L"нет";

// The three count boxes in the order of the data exchange, with what emulation accepts.
struct CountBox {
  int id;
  std::uint8_t DebuggerCore::*member;
  int low, high;
};
constexpr CountBox kCountBoxes[] = {
    {kInputsEdit, &DebuggerCore::m_nInputs, 1, 240},
    {kOutputsEdit, &DebuggerCore::m_nOutputs, 1, 240},
    {kTimersEdit, &DebuggerCore::m_nTimers, 1, 64},
};
constexpr int kCountEdits[] = {kTimersEdit, kInputsEdit, kOutputsEdit};

// A decimal number from 0 to 255, blanks around it allowed.
bool ParseByte(const std::wstring& text, int& value) {
  std::size_t at = 0;
  while (at < text.size() && std::iswspace(text[at])) ++at;
  const std::size_t first = at;
  value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
    value = value * 10 + (text[at] - L'0');
    if (value > 255) return false;
    ++at;
  }
  if (at == first) return false;
  while (at < text.size() && std::iswspace(text[at])) ++at;
  return at == text.size();
}

// The leading decimal number of a text, 0 when there is none.
int LeadingNumber(const std::wstring& text) {
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9' || value > 100000000) break;
    value = value * 10 + (c - L'0');
  }
  return value;
}

std::wstring RangeText(int low, int high) {
  wchar_t buffer[64];
  std::swprintf(buffer, std::size(buffer), kOutOfRange, low, high);
  return buffer;
}

}  // namespace

DebuggerCore::DebuggerCore(ControllerLibrary& library, DebuggerWindows& windows)
    : m_library(library), m_windows(windows) {}

DebuggerCore::~DebuggerCore() {
  StopWorker();
  if (m_bConnected) {
    m_library.Close(m_record);
    m_bConnected = false;
  }
}

bool DebuggerCore::UpdateData(bool save) {
  if (m_bEmulation || m_bConnected) {
    for (const CountBox& box : kCountBoxes) {
      std::uint8_t& count = this->*box.member;
      if (!save) {
        m_windows.SetControlText(box.id, std::to_wstring(count));
        continue;
      }
      int value = 0;
      if (!ParseByte(m_windows.ControlText(box.id), value)) {
        m_windows.ShowMessage(kApplicationTitle, kNotANumber, MessageIcon::Warning);
        m_windows.FocusControl(box.id);
        return false;
      }
      if (value < box.low || value > box.high) {
        m_windows.ShowMessage(kApplicationTitle, RangeText(box.low, box.high), MessageIcon::Warning);
        m_windows.FocusControl(box.id);
        return false;
      }
      count = static_cast<std::uint8_t>(value);
    }
  }
  if (save) {
    m_nPort = m_windows.Selection(kPortList);
    m_bOnce = m_windows.IsChecked(kOnceCheck);
    m_nRate = m_windows.Selection(kRateList) < 0 ? 0 : LeadingNumber(m_windows.ControlText(kRateList));
  } else {
    m_windows.SetSelection(kPortList, m_nPort);
    m_windows.SetChecked(kOnceCheck, m_bOnce);
  }
  return true;
}

void DebuggerCore::ToggleConnection() {
  if (m_bConnected) {
    Disconnect();
  } else {
    Connect();
  }
}

void DebuggerCore::Connect() {
  if (!UpdateData(true)) return;

  std::int32_t port = 0, rate = 0;  // the emulator
  if (m_bEmulation) {
    m_record.inputs = m_nInputs;
    m_record.outputs = m_nOutputs;
    m_record.timers = m_nTimers;
    m_record.code_size = kDefaultCodeSize;  // the counts are the user's
  } else {
    port = m_nPort + 1;  // COM1 is 1; nothing selected gives 0
    rate = m_nRate;
  }
  if (!Call(m_library.Connect(m_record, kConnectMode, port, rate))) {
    m_windows.ShowMessage(kConnectFailedCaption, m_library.LastErrorText(m_record),
                          MessageIcon::Error);
    return;
  }

  m_nInputs = m_record.inputs;
  m_nOutputs = m_record.outputs;
  m_nTimers = m_record.timers;
  m_bConnected = true;
  m_szDate = DateText(m_record.date);

  m_markers.Allocate(kMarkerWords);
  m_record.marker_image = m_markers.current.get();
  if (m_nTimers != 0) {
    m_timers.Allocate(m_nTimers);
  } else {
    m_timers.count = 0;  // the arrays are kept; nothing reads them
    m_timers.changed = true;
  }
  m_record.timer_values = m_timers.current.get();
  m_record.input_image = m_inputs.data();
  m_record.output_image = m_outputs.data();

  if (!ResetController()) return;  // it has reported the error and disconnected

  m_windows.SetInputLampCount(m_nInputs, m_bEmulation);
  m_windows.SetOutputLampCount(m_nOutputs);
  UpdateData(false);  // the edit boxes now show the library's counts
  ShowLinkState(true);

  m_windows.StartPollTimer();
  StartWorker();
  m_windows.BringToTop();
}

void DebuggerCore::ShowLinkState(bool connected) {
  m_windows.SetControlText(kDateText, connected ? m_szDate : kNoDate);
  for (int id : {kMarkersList, kTimersList, kStartButton, kResetButton}) m_windows.EnableControl(id, connected);
  if (!connected) m_windows.EnableControl(kStopButton, false);
  m_windows.EnableControl(kEmulationCheck, !connected);
  if (connected) {
    for (int id : kCountEdits) m_windows.SetReadOnly(id, true);
    m_windows.SetControlText(kConnectButton, kDisconnectText);
  }
}

void DebuggerCore::Disconnect() {
  OnStop();
  m_windows.StopPollTimer();
  StopWorker();

  m_markers.count = 0;
  m_markers.changed = true;
  m_timers.count = 0;
  m_timers.changed = true;
  m_windows.SetInputLampCount(0, false);
  m_windows.SetOutputLampCount(0);
  RefreshViews();

  UpdateData(false);
  ShowLinkState(false);
  m_library.Close(m_record);  // the dialog is disconnected whatever the close says
  m_bConnected = false;
  OnEmulationClicked();
  m_windows.SetControlText(kConnectButton, kConnectText);
}

void DebuggerCore::ReportLinkError() {
  m_windows.ShowMessage(kLinkErrorCaption, m_library.LastErrorText(m_record),
                        MessageIcon::Error);
  // While the box was open a loader's request may have disconnected already: toggling then would
  // connect again.
  if (m_bConnected) ToggleConnection();
}

bool DebuggerCore::ResetController() {
  std::unique_lock<ImageLock> lock(m_lock);
  if (!Call(m_library.Reset(m_record)) || !Call(m_library.Exchange(m_record, kAreaAll, kDirectionRead))) {
    // The worker cannot take the lock while this waits for its end: its tick times out.
    ReportLinkError();
    return false;
  }
  return true;
}

void DebuggerCore::OnStart() {
  UpdateData(true);  // takes up "Однократно"; a refused count does not stop the start
  if (!m_bOnce) {
    m_windows.EnableControl(kStartButton, false);
    m_windows.EnableControl(kStopButton, true);
    m_windows.EnableControl(kResetButton, false);
    m_windows.EnableControl(kOnceCheck, false);
  }
  m_bRunning = true;
}

void DebuggerCore::OnStop() {
  m_bRunning = false;
  if (m_bOnce) return;
  m_windows.EnableControl(kStartButton, true);
  m_windows.EnableControl(kStopButton, false);
  m_windows.EnableControl(kResetButton, true);
  m_windows.EnableControl(kOnceCheck, true);
}

void DebuggerCore::OnPollTimer() {
  if (m_bConnected) m_wake.Signal();
}

void DebuggerCore::OnLinkError() {
  // The worker's failure may be handled after the user has disconnected already: reporting it
  // then would connect again.
  if (m_bConnected) ReportLinkError();
}

void DebuggerCore::OnDisconnectRequest() {
  if (m_bConnected) ToggleConnection();
}

void DebuggerCore::OnUpdateViews() { RefreshViews(); }

void DebuggerCore::RefreshViews() {
  m_markers.Mirror();
  if (m_markers.changed) {
    m_markers.changed = false;
    m_windows.SetRowCount(kMarkersList, MarkerRows(m_markers.count));
  }
  m_timers.Mirror();
  if (m_timers.changed) {
    m_timers.changed = false;
    m_windows.SetRowCount(kTimersList, static_cast<int>(m_timers.count));
  }
  m_windows.UpdateLamps();
  m_szStatus = StatusText(m_record.error_flags);
  m_windows.SetControlText(kStatusLine, m_szStatus);
}

void DebuggerCore::OnEmulationClicked() {
  const bool checked = m_windows.IsChecked(kEmulationCheck);
  UpdateData(false);  // the counts only when emulation was on before or a connection is open
  for (int id : kCountEdits) m_windows.SetReadOnly(id, !checked);
  m_bEmulation = checked;
}

void DebuggerCore::OnMarkerClick(int row, int column) {
  if (!m_bConnected) return;
  const int marker = MarkerAt(row, column, m_markers.count);
  if (marker < 0) return;
  std::lock_guard<ImageLock> lock(m_lock);
  const bool value = !GetImageBit(m_markers.shown.get(), static_cast<unsigned>(marker));
  SetImageBit(m_markers.current.get(), static_cast<unsigned>(marker), value);
  m_markers.Mirror();
}

bool DebuggerCore::ConfirmExit() {
  if (!m_bConnected) return true;
  if (!m_windows.AskYesNo(kApplicationTitle, kExitQuestion)) return false;
  // The worker may have disconnected while the question was shown.
  if (m_bConnected) ToggleConnection();
  return true;
}

void DebuggerCore::StartWorker() {
  m_bRunning = false;
  m_bWorkerRun = true;
  m_pWorker = std::make_unique<std::thread>(WorkerLoop, this);
}

void DebuggerCore::StopWorker() {
  {
    // Cleared under the handshake's mutex, so a worker about to wait for its update sees it.
    std::lock_guard<std::mutex> guard(m_updateMutex);
    m_bWorkerRun = false;
  }
  m_updateDone.notify_all();
  m_wake.Signal();
  if (m_pWorker) {
    m_pWorker->join();
    m_pWorker.reset();
  }
}

void DebuggerCore::WorkerLoop(DebuggerCore* dialog) {
  ControllerLibrary& library = dialog->m_library;
  ControllerRecord& record = dialog->m_record;
  std::unique_lock<ImageLock> lock(dialog->m_lock, std::defer_lock);
  while (dialog->m_bWorkerRun) {
    dialog->m_wake.Wait();
    // No look at m_bWorkerRun here: a tick woken by the stop still makes its calls when it gets
    // the lock in time, so a disconnect never cuts an exchange short.
    if (lock.try_lock_for(kWorkerLockWait)) {
      bool exchanged = false;
      if (dialog->m_bRunning) {
        if (dialog->m_bOnce) dialog->m_bRunning = false;  // this cycle is the last
        exchanged = library.Exchange(record, kAreaAll, kDirectionWrite) != 0 && library.Scan(record) != 0 &&
                    library.Exchange(record, kAreaAll, kDirectionRead) != 0;
      } else {
        exchanged = library.Exchange(record, kAreaInputs, kDirectionRead) != 0;
      }
      lock.unlock();
      if (!exchanged) {
        dialog->m_bWorkerRun = false;
        dialog->m_windows.PostToDialog([dialog] { dialog->OnLinkError(); });
      }
    }
    dialog->SendUpdateViews();
  }
}

void DebuggerCore::SendUpdateViews() {
  // While the worker is to go on it waits for the refresh, so it never runs more than one tick
  // ahead of the display. The wait gives up as soon as m_bWorkerRun is cleared: the dialog
  // thread clears it before it waits for this thread's end, so the two never wait for each
  // other, and the update left queued is handled later like a posted one.
  if (!m_bWorkerRun) {
    m_windows.PostToDialog([this] { OnUpdateViews(); });
    return;
  }
  auto handled = std::make_shared<bool>(false);
  m_windows.PostToDialog([this, handled] {
    OnUpdateViews();
    {
      std::lock_guard<std::mutex> guard(m_updateMutex);
      *handled = true;
    }
    m_updateDone.notify_all();
  });
  std::unique_lock<std::mutex> wait(m_updateMutex);
  m_updateDone.wait(wait, [&] { return *handled || !m_bWorkerRun; });
}

}  // namespace quillon
