#pragma once
// The debugger's dialog: owns the widgets of its template and the two lamp windows, forwards
// every handler to the debugger's core and carries out what the core asks of its windows.
#include <QDialog>

#include <functional>
#include <map>
#include <memory>

#include "ControllerLibrary.h"
#include "DebuggerCore.h"
#include "DebuggerWindows.h"

class QCheckBox;
class QComboBox;
class QScrollArea;
class QSocketNotifier;
class QTableView;
class QTimer;

namespace quillon {

class CInputsView;
class COutputsView;
class DisconnectListener;
class ListModel;

class CCheckDlg : public QDialog, public DebuggerWindows {
  Q_OBJECT

 public:
  // A message box or question as a test sees it, instead of a modal box.
  using MessageSink = std::function<void(const QString& caption, const QString& text, MessageIcon icon)>;
  using QuestionSink = std::function<bool(const QString& caption, const QString& text)>;

  explicit CCheckDlg(ControllerLibrary& library);
  ~CCheckDlg() override;

  DebuggerCore& Core() { return m_core; }
  CInputsView* InputsView() const { return m_pInputsView; }
  COutputsView* OutputsView() const { return m_pOutputsView; }
  QWidget* Control(int id) const;
  QTableView* MarkersList() const { return m_listMarkers; }
  QTableView* TimersList() const { return m_listTimers; }
  QScrollArea* Page() const { return m_scroll; }

  void SetMessageSinks(MessageSink messages, QuestionSink questions);

  // The exit path: asks while connected, then stores the settings and closes the dialog with its
  // lamp windows. Button "Выход", Escape, Enter and the close box all come here.
  void OnCancel();

  // DebuggerWindows
  void ShowMessage(const std::wstring& caption, const std::wstring& text, MessageIcon icon) override;
  bool AskYesNo(const std::wstring& caption, const std::wstring& text) override;
  void EnableControl(int id, bool enabled) override;
  void SetReadOnly(int id, bool readOnly) override;
  void FocusControl(int id) override;
  std::wstring ControlText(int id) override;
  void SetControlText(int id, const std::wstring& text) override;
  bool IsChecked(int id) override;
  void SetChecked(int id, bool checked) override;
  int Selection(int id) override;
  void SetSelection(int id, int index) override;
  void SetRowCount(int listId, int rows) override;
  void SetInputLampCount(int count, bool manual) override;
  void SetOutputLampCount(int count) override;
  void UpdateLamps() override;
  void StartPollTimer() override;
  void StopPollTimer() override;
  void BringToTop() override;
  void PostToDialog(std::function<void()> task) override;

 protected:
  void reject() override;
  void accept() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Asks while connected, disconnects on Yes and stores the settings; false when the user stays.
  bool ExitPath();
  void BuildControls();
  void SetUpLists();
  void ReadSettings();
  // Shrinks the dialog to its screen's room where the page does not fit; the page then scrolls.
  void FitToScreen();
  void SaveSettings();
  void OnOctalClicked();
  void ListenForDisconnectRequests();
  template <typename Widget>
  Widget* Add(int id, Widget* widget, const QRect& units);

  DebuggerCore m_core;
  std::map<int, QWidget*> m_controls;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_page = nullptr;
  QTableView* m_listMarkers = nullptr;
  QTableView* m_listTimers = nullptr;
  ListModel* m_markersModel = nullptr;
  ListModel* m_timersModel = nullptr;
  CInputsView* m_pInputsView = nullptr;
  COutputsView* m_pOutputsView = nullptr;
  QTimer* m_pollTimer = nullptr;
  QSize m_baseUnits;
  QFont m_font;
  std::unique_ptr<DisconnectListener> m_disconnectListener;
  QSocketNotifier* m_disconnectNotifier = nullptr;
  MessageSink m_messageSink;
  QuestionSink m_questionSink;
  bool m_closing = false;
  // While the dialog itself checks a box: its toggle is not the user's.
  bool m_settingCheck = false;
};

}  // namespace quillon
