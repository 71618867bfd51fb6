#pragma once
// What the debugger's core asks of its windows. The dialog implements it with widgets; the
// tests implement it with a recorder. Every call comes on the dialog thread, except
// PostToDialog, which the polling worker calls.
#include <functional>
#include <string>

namespace quillon {

enum class MessageIcon { Error, Warning };

class DebuggerWindows {
 public:
  virtual ~DebuggerWindows() = default;

  // A message box with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::wstring& caption, const std::wstring& text, MessageIcon icon) = 0;
  // A question with the buttons Yes and No; true for Yes.
  virtual bool AskYesNo(const std::wstring& caption, const std::wstring& text) = 0;

  virtual void EnableControl(int id, bool enabled) = 0;
  virtual void SetReadOnly(int id, bool readOnly) = 0;
  virtual void FocusControl(int id) = 0;
  // The text of an edit box or label, or of the selected entry of a list (empty when none).
  virtual std::wstring ControlText(int id) = 0;
  virtual void SetControlText(int id, const std::wstring& text) = 0;
  virtual bool IsChecked(int id) = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  // The index of the selected entry of a drop-down list; -1 when none.
  virtual int Selection(int id) = 0;
  // Selects entry `index`; an index outside the list selects none.
  virtual void SetSelection(int id, int index) = 0;
  // Sets a list's number of rows without scrolling; the list redraws what it shows.
  virtual void SetRowCount(int listId, int rows) = 0;

  // The lamp windows: `count` lamps (0 hides the window); inputs switched to manual or not.
  virtual void SetInputLampCount(int count, bool manual) = 0;
  virtual void SetOutputLampCount(int count) = 0;
  // Both lamp windows follow their image words, the inputs window first.
  virtual void UpdateLamps() = 0;

  virtual void StartPollTimer() = 0;
  virtual void StopPollTimer() = 0;
  // Brings the dialog above the lamp windows.
  virtual void BringToTop() = 0;

  // Runs `task` on the dialog thread, after what is already queued there; returns at once.
  // May be called from any thread. Tasks still queued when the dialog is gone are dropped.
  virtual void PostToDialog(std::function<void()> task) = 0;
};

}  // namespace quillon
