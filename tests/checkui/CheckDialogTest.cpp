// The debugger's dialog on the offscreen platform: its first start, its settings, a session with
// the emulator running the conveyor example, the lamp windows, the marker list, the exit
// question and the loader's disconnect request. Settings, the socket folder and the emulator's
// program lie in temporary folders.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QSettings>
#include <QTableView>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "CheckApp.h"
#include "CheckDlg.h"
#include "ControlIds.h"
#include "DialogUnits.h"
#include "DisconnectRequest.h"
#include "InputsView.h"
#include "LightCheck.h"
#include "LoadPipeline.h"
#include "OutputsView.h"
#include "QuietLoadReporter.h"
#include "RussianQtTexts.h"
#include "SettingsHome.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

using namespace quillon;
namespace fs = std::filesystem;

namespace {

// One message the dialog handed to the test's sinks instead of showing it. Questions are stored
// here too, always with the Warning icon, so a test tells them apart by text or by count.
struct Shown {
  QString caption, text;
  MessageIcon icon;
};

}  // namespace

// Each test makes its own dialog through NewDialog. init and cleanup wipe the "Quillon"/"Check"
// settings, so no test sees places or list choices that another one stored.
class CheckDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void firstStartWithoutSettings();
  void settingsRoundTrip();
  void emulatorSessionShowsListsLampsAndRunsOneCycle();
  void markerCellClickInvertsTheMarker();
  void thirteenInputsMakeTwoRowsBesideTheDialog();
  void lampWindowsBesideADialogAtTheEdgeStayOnTheScreen();
  void octalBaseRelabelsTheLamps();
  void refusedCountWarnsAndDoesNotConnect();
  void exitWhileConnectedAsksAndNoKeepsTheConnection();
  void enterInACountBoxRunsTheExitPath();
  void enterOnAFocusedButtonPressesThatButton();
  void everyWayOfTogglingABoxActs_data();
  void everyWayOfTogglingABoxActs();
  void lampWindowRefusesACloseItDidNotAsk();
  void listenerThatCannotStartIsSaidOnce();
  void qtsOwnTextsAreRussian();
  void portListShowsTheDeviceOfEachName();
  void ourTextsForQtsStandInForItsTranslation();
  void loaderRequestDisconnectsFromTheEventLoop();

 private:
  // Makes a dialog over library_, sends both of its message sinks into shown_ so that no box
  // blocks the offscreen run, and shows it. The second sink answers every question with
  // answerYes_, so a test that wants "no" sets it before the click that asks.
  std::unique_ptr<CCheckDlg> NewDialog() {
    auto dialog = std::make_unique<CCheckDlg>(library_);
    dialog->SetMessageSinks([this](const QString& caption, const QString& text,
                                   MessageIcon icon) { shown_.push_back({caption, text, icon}); },
                            [this](const QString& caption, const QString& text) {
                              // The question's answer comes from answerYes_ as it is at the moment
                              // of the call, not when the dialog was made.
                              shown_.push_back({caption, text, MessageIcon::Warning});
                              return answerYes_;
                            });
    dialog->show();
    return dialog;
  }

  // Looks a control up by its id and casts it to the widget class the test expects. A missing id,
  // or a widget of another class, stops the whole run with qFatal instead of letting a test use a
  // null pointer.
  template <typename Widget>
  static Widget* Control(CCheckDlg& dialog, int id) {
    auto* widget = qobject_cast<Widget*>(dialog.Control(id));
    if (widget == nullptr) qFatal("control %d is missing", id);
    return widget;
  }

  // Connects in emulation mode with the counts typed into the boxes, as a user does.
  void ConnectEmulator(CCheckDlg& dialog, const QString& inputs = "16", const QString& outputs = "8",
                       const QString& timers = "4") {
    // The emulation box is ticked first: until then the count boxes are read-only, as
    // firstStartWithoutSettings and everyWayOfTogglingABoxActs check.
    QTest::mouseClick(Control<QCheckBox>(dialog, kEmulationCheck), Qt::LeftButton);
    Control<QLineEdit>(dialog, kInputsEdit)->setText(inputs);
    Control<QLineEdit>(dialog, kOutputsEdit)->setText(outputs);
    Control<QLineEdit>(dialog, kTimersEdit)->setText(timers);
    // The connect click reads the three boxes. A refused count leaves the dialog disconnected and
    // shows one warning (refusedCountWarnsAndDoesNotConnect).
    QTest::mouseClick(Control<QPushButton>(dialog, kConnectButton), Qt::LeftButton);
  }

  // Reads the display text straight from the model, so the row need not be scrolled into view.
  static QString Cell(QTableView* list, int row, int column) {
    return list->model()->data(list->model()->index(row, column)).toString();
  }

  ControllerLibrary library_;
  std::vector<Shown> shown_;
  // init sets this back to true before every test.
  bool answerYes_ = true;
};

// Runs once before all tests. It loads the conveyor example into the emulator's target through
// RunLoad, from a temporary folder that is dropped when the function returns. Every test that
// connects in emulation mode runs this program.
void CheckDialogTest::initTestCase() {
  // The emulator holds the conveyor example, as after "plc-load --emulator conveyor.dvp".
  test::TempFolder folder;
  fs::copy_file(QUILLON_CONVEYOR, folder / "conveyor.dvp");
  test::QuietLoadReporter reporter;
  // A failing QVERIFY here fails the run before any test starts.
  QVERIFY(RunLoad(folder / "conveyor.dvp", ChooseTarget(true, -1), reporter));
}

void CheckDialogTest::init() {
  // Cleared before each test, so every dialog starts as on a first start unless the test writes
  // settings itself.
  QSettings("Quillon", "Check").clear();
  shown_.clear();
  answerYes_ = true;
}

void CheckDialogTest::cleanup() { QSettings("Quillon", "Check").clear(); }

// With no settings: the default title, size and list choices, the count boxes read-only and empty,
// every control that needs a connection disabled, and the lamp windows hidden.
void CheckDialogTest::firstStartWithoutSettings() {
  auto dialog = NewDialog();
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Отладчик ПЛК 1.1.8"));
  QFont font = QApplication::font();
  font.setPointSize(8);
  // The expected size is 344 by 358 dialog units, turned into pixels with the base units of the
  // application font at 8 points, so it follows the platform's font metrics.
  QCOMPARE(dialog->size(), MapDialogRect(QRect(0, 0, 344, 358), DialogBaseUnits(font)).size());
  QCOMPARE(Control<QComboBox>(*dialog, kPortList)->currentText(), QStringLiteral("COM1"));
  QCOMPARE(Control<QComboBox>(*dialog, kPortList)->count(), 8);
  QCOMPARE(Control<QComboBox>(*dialog, kRateList)->currentText(), QStringLiteral("250000"));
  QCOMPARE(Control<QComboBox>(*dialog, kRateList)->itemText(0), QStringLiteral("115200"));
  QCOMPARE(Control<QLabel>(*dialog, kDateText)->text(), QStringLiteral("нет"));
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) {
    QVERIFY(Control<QLineEdit>(*dialog, id)->isReadOnly());
    QVERIFY(Control<QLineEdit>(*dialog, id)->text().isEmpty());
  }
  // The id is printed if one of these is enabled.
  for (int id : {kStartButton, kStopButton, kResetButton, kMarkersList, kTimersList}) {
    QVERIFY2(!dialog->Control(id)->isEnabled(), qPrintable(QString::number(id)));
  }
  // Exit is the default button; the Enter tests below rely on this.
  QVERIFY(Control<QPushButton>(*dialog, kExitButton)->isDefault());
  QVERIFY(!dialog->InputsView()->isVisible());
  QVERIFY(!dialog->OutputsView()->isVisible());
  QVERIFY(Control<QLabel>(*dialog, kStatusLine)->font().bold());
  QCOMPARE(Control<QLabel>(*dialog, kStatusLine)->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  // Quitting while disconnected asks nothing and stores the settings.
  QTest::mouseClick(Control<QPushButton>(*dialog, kExitButton), Qt::LeftButton);
  QVERIFY(shown_.empty());
  QVERIFY(!dialog->isVisible());
  QSettings settings("Quillon", "Check");
  // The settings hold list indexes, not texts: 0 for the port COM1 and 1 for the rate 250000, the
  // second item after 115200.
  QCOMPARE(settings.value("Controls/COMName").toInt(), 0);
  QCOMPARE(settings.value("Controls/COMRate").toInt(), 1);
}

// Stored indexes outside the lists give no selection (-1) and are written back as -1. The lamp
// windows' stored places are read at construction but used only at the connect.
void CheckDialogTest::settingsRoundTrip() {
  {
    QSettings settings("Quillon", "Check");
    settings.beginGroup("Controls");
    settings.setValue("COMName", 9);  // outside the list
    settings.setValue("COMRate", 2);
    settings.setValue("MainX", 0);  // only one of the two: the default place
    settings.setValue("MainY", 200);
    settings.setValue("InputsX", 111);
    settings.setValue("InputsY", 222);
    settings.setValue("OutputsX", 700);
    settings.setValue("OutputsY", 120);
  }
  auto dialog = NewDialog();
  QCOMPARE(Control<QComboBox>(*dialog, kPortList)->currentIndex(), -1);
  QCOMPARE(Control<QComboBox>(*dialog, kRateList)->currentIndex(), -1);
  // The test checks only that the stored (0, 200) was not used.
  QVERIFY(dialog->pos() != QPoint(0, 200));
  // The inputs view holds its stored place in m_x and m_y before it is ever shown.
  QCOMPARE(QPoint(dialog->InputsView()->m_x, dialog->InputsView()->m_y), QPoint(111, 222));

  // The stored places are used at the connect.
  ConnectEmulator(*dialog);
  QTRY_VERIFY(dialog->InputsView()->isVisible());
  QCOMPARE(dialog->InputsView()->pos(), QPoint(111, 222));
  QCOMPARE(dialog->OutputsView()->pos(), QPoint(700, 120));
  // Only the outputs window is moved, so the inputs window must save back its stored place
  // unchanged (111).
  dialog->OutputsView()->move(650, 140);

  dialog->move(300, 250);
  // answerYes_ is true here, so the question is answered yes: the dialog disconnects and then
  // stores its settings.
  QTest::mouseClick(Control<QPushButton>(*dialog, kExitButton), Qt::LeftButton);  // asks: yes
  QVERIFY(!dialog->Core().m_bConnected);
  QSettings settings("Quillon", "Check");
  settings.beginGroup("Controls");
  QCOMPARE(settings.value("COMName").toInt(), -1);
  QCOMPARE(settings.value("COMRate").toInt(), -1);
  QCOMPARE(settings.value("OutputsX").toInt(), 650);
  QCOMPARE(settings.value("OutputsY").toInt(), 140);
  QCOMPARE(settings.value("InputsX").toInt(), 111);
  // The main window's place is stored as its frame's top-left, window frame included, not as its
  // client position.
  QCOMPARE(QPoint(settings.value("MainX").toInt(), settings.value("MainY").toInt()), dialog->frameGeometry().topLeft());
}

void CheckDialogTest::emulatorSessionShowsListsLampsAndRunsOneCycle() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog);
  QVERIFY(dialog->Core().m_bConnected);
  QCOMPARE(Control<QPushButton>(*dialog, kConnectButton)->text(), QStringLiteral("Отключиться"));
  QCOMPARE(Control<QLineEdit>(*dialog, kInputsEdit)->text(), QStringLiteral("16"));
  QVERIFY(!Control<QCheckBox>(*dialog, kEmulationCheck)->isEnabled());
  // 103 rows of ten markers each: column 1 is the row's first marker, so row 102 reads "1020". The
  // timers list has one row per timer, and row 3 reads "3".
  QTRY_COMPARE(dialog->MarkersList()->model()->rowCount(), 103);
  QTRY_COMPARE(dialog->TimersList()->model()->rowCount(), 4);
  QCOMPARE(Cell(dialog->MarkersList(), 102, 1), QStringLiteral("1020"));
  QCOMPARE(Cell(dialog->TimersList(), 3, 1), QStringLiteral("3"));

  CInputsView* inputs = dialog->InputsView();
  COutputsView* outputs = dialog->OutputsView();
  QVERIFY(inputs->isVisible());
  QVERIFY(outputs->isVisible());
  QCOMPARE(inputs->m_count, 16);
  QCOMPARE(outputs->m_count, 8);
  // After the connect every input starts with its manual box ticked.
  for (int i = 0; i < 16; ++i) QVERIFY(inputs->m_manual[i]->isChecked());

  // Start button x0 of the conveyor, and input 5, by clicks on their lamps.
  QTest::mouseClick(inputs->m_lamps[0], Qt::LeftButton);
  QTest::mouseClick(inputs->m_lamps[5], Qt::LeftButton);
  QVERIFY(GetImageBit(dialog->Core().m_inputs.data(), 5));
  QTest::qWait(300);  // stopped: ticks only read, the motor stays off
  QVERIFY(!outputs->m_lamps[0]->m_bLit);

  // With the once box ticked, Start runs one cycle and goes back to stopped: Start stays enabled
  // and Stop disabled.
  QTest::mouseClick(Control<QCheckBox>(*dialog, kOnceCheck), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>(*dialog, kStartButton), Qt::LeftButton);
  QTRY_VERIFY(outputs->m_lamps[0]->m_bLit);  // the motor y0
  QVERIFY(Control<QPushButton>(*dialog, kStartButton)->isEnabled());
  QVERIFY(!Control<QPushButton>(*dialog, kStopButton)->isEnabled());

  // Continuous run: the lamp y1 comes on after the timer's 20 cycles.
  QTest::mouseClick(Control<QCheckBox>(*dialog, kOnceCheck), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>(*dialog, kStartButton), Qt::LeftButton);
  QVERIFY(!Control<QPushButton>(*dialog, kStartButton)->isEnabled());
  QVERIFY(Control<QPushButton>(*dialog, kStopButton)->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(outputs->m_lamps[1]->m_bLit, 10000);
  // Column 2 of the first timer row shows the count it reached, 20.
  QCOMPARE(Cell(dialog->TimersList(), 0, 2), QStringLiteral("20"));
  QTest::mouseClick(Control<QPushButton>(*dialog, kStopButton), Qt::LeftButton);
  QVERIFY(Control<QPushButton>(*dialog, kResetButton)->isEnabled());

  // A second click on the connect button disconnects: the markers list empties, the lamp windows
  // hide and the date text goes back to its first-start value.
  QTest::mouseClick(Control<QPushButton>(*dialog, kConnectButton), Qt::LeftButton);
  QVERIFY(!dialog->Core().m_bConnected);
  QCOMPARE(dialog->MarkersList()->model()->rowCount(), 0);
  QVERIFY(!inputs->isVisible());
  QCOMPARE(Control<QLabel>(*dialog, kDateText)->text(), QStringLiteral("нет"));
}

void CheckDialogTest::markerCellClickInvertsTheMarker() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog);
  QTableView* list = dialog->MarkersList();
  QTRY_COMPARE(list->model()->rowCount(), 103);
  // Columns 2 to 11 hold digits 0 to 9, so row 3, column 9 is marker 3 × 10 + (9 − 2) = 37.
  const QModelIndex cell = list->model()->index(3, 9);  // row 30, column "7"
  list->scrollTo(cell);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
  QVERIFY(GetImageBit(dialog->Core().m_markers.current.get(), 37));
  QTRY_COMPARE(Cell(list, 3, 9), QStringLiteral("1"));
  // The row-number column inverts nothing.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 1)).center());
  QVERIFY(GetImageBit(dialog->Core().m_markers.current.get(), 37));
  QVERIFY(!GetImageBit(dialog->Core().m_markers.current.get(), 30));
}

// Thirteen inputs are laid out in two rows.
void CheckDialogTest::thirteenInputsMakeTwoRowsBesideTheDialog() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog, "13", "8", "4");
  CInputsView* inputs = dialog->InputsView();
  COutputsView* outputs = dialog->OutputsView();
  QTRY_VERIFY(inputs->isVisible());
  // The expected inputs window is 12 lamp columns of 20 pixels plus 20, by two rows of 50 plus 20.
  // The eight outputs give 8 × 20 + 20 by 30 + 20.
  QCOMPARE(inputs->size(), QSize(20 * 12 + 20, 50 * 2 + 20));
  QCOMPARE(outputs->size(), QSize(20 * 8 + 20, 30 + 20));
  const QRect main = dialog->frameGeometry();
  // Each lamp window keeps a 10-pixel gap from the dialog's frame: inputs on the left, outputs on
  // the right.
  QCOMPARE(inputs->frameGeometry().right() + 1, main.left() - 10);
  QCOMPARE(outputs->frameGeometry().left(), main.right() + 1 + 10);
  // Integer halving can put a centre half a pixel off, so the vertical centres are compared within
  // 1 pixel.
  const int middle = (main.top() + main.bottom() + 1) / 2;
  QVERIFY(qAbs(inputs->frameGeometry().center().y() - middle) <= 1);
  QVERIFY(qAbs(outputs->frameGeometry().center().y() - middle) <= 1);
}

// The dialog sits 5 pixels inside the top-left corner of the available screen, so the inputs
// window has no room on its left. It must be moved to start exactly at the screen's left edge, and
// both windows must lie wholly on the screen.
void CheckDialogTest::lampWindowsBesideADialogAtTheEdgeStayOnTheScreen() {
  auto dialog = NewDialog();
  const QRect screen = dialog->screen()->availableGeometry();
  dialog->move(screen.left() + 5, screen.top() + 5);
  ConnectEmulator(*dialog, "13", "8", "4");
  QTRY_VERIFY(dialog->InputsView()->isVisible());
  QVERIFY(screen.contains(dialog->InputsView()->frameGeometry()));
  QCOMPARE(dialog->InputsView()->frameGeometry().left(), screen.left());
  QVERIFY(screen.contains(dialog->OutputsView()->frameGeometry()));
}

// The octal box relabels the lamps even while disconnected. Label 254 reads "376" because 3 × 64 +
// 7 × 8 + 6 = 254. Unticking it brings the decimal labels back.
void CheckDialogTest::octalBaseRelabelsTheLamps() {
  auto dialog = NewDialog();
  QTest::mouseClick(Control<QCheckBox>(*dialog, kOctalCheck), Qt::LeftButton);
  QCOMPARE(dialog->InputsView()->m_labels[8]->text(), QStringLiteral("10"));
  QCOMPARE(dialog->InputsView()->m_labels[254]->text(), QStringLiteral("376"));
  QCOMPARE(dialog->OutputsView()->m_labels[8]->text(), QStringLiteral("10"));
  QTest::mouseClick(Control<QCheckBox>(*dialog, kOctalCheck), Qt::LeftButton);
  QCOMPARE(dialog->OutputsView()->m_labels[254]->text(), QStringLiteral("254"));
}

// A count of 300 gets the plain integer warning. A count of 241 gets the message that names the
// range 1 to 240. Neither connects.
void CheckDialogTest::refusedCountWarnsAndDoesNotConnect() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog, "16", "300", "4");
  QVERIFY(!dialog->Core().m_bConnected);
  QCOMPARE(shown_.size(), size_t{1});
  QCOMPARE(shown_[0].caption, QStringLiteral("Check"));
  QCOMPARE(shown_[0].text, QStringLiteral("Введите целое число."));
  QCOMPARE(shown_[0].icon, MessageIcon::Warning);
  Control<QLineEdit>(*dialog, kOutputsEdit)->setText("241");
  QTest::mouseClick(Control<QPushButton>(*dialog, kConnectButton), Qt::LeftButton);
  QCOMPARE(shown_.back().text, QStringLiteral("Введите целое число от 1 до 240."));
  QVERIFY(!dialog->Core().m_bConnected);
}

// With answerYes_ false, Exit asks once and keeps the connection and the window; the markers list
// keeps filling. A close then asks a second time and, answered yes, disconnects and hides the
// dialog and the lamp windows.
void CheckDialogTest::exitWhileConnectedAsksAndNoKeepsTheConnection() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog);
  answerYes_ = false;
  QTest::mouseClick(Control<QPushButton>(*dialog, kExitButton), Qt::LeftButton);
  QCOMPARE(shown_.size(), size_t{1});
  QCOMPARE(shown_[0].text, QStringLiteral("Идет отладка контроллера, вы действительно хотите выйти из отладчика?"));
  QVERIFY(dialog->Core().m_bConnected);
  QVERIFY(dialog->isVisible());
  QTRY_COMPARE(dialog->MarkersList()->model()->rowCount(), 103);  // and still refreshing

  answerYes_ = true;
  dialog->close();  // the close box takes the same path
  QCOMPARE(shown_.size(), size_t{2});
  QVERIFY(!dialog->Core().m_bConnected);
  QVERIFY(!dialog->isVisible());
  QVERIFY(!dialog->InputsView()->isVisible());
}

// Return in a count box reaches the default Exit button, and Escape also asks. answerYes_ is put
// back before the dialog, still connected, is destroyed at the end of the test.
void CheckDialogTest::enterInACountBoxRunsTheExitPath() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog);
  answerYes_ = false;
  QTest::keyClick(Control<QLineEdit>(*dialog, kInputsEdit), Qt::Key_Return);
  QCOMPARE(shown_.size(), size_t{1});
  QVERIFY(dialog->Core().m_bConnected);
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  QCOMPARE(shown_.size(), size_t{2});
  answerYes_ = true;
}

// Enter on a focused button presses that button, not Exit: Connect connects and Start starts, with
// no question. On any other control Enter still falls through to Exit.
void CheckDialogTest::enterOnAFocusedButtonPressesThatButton() {
  auto dialog = NewDialog();
  QTest::mouseClick(Control<QCheckBox>(*dialog, kEmulationCheck), Qt::LeftButton);
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) Control<QLineEdit>(*dialog, id)->setText("8");
  auto* connectButton = Control<QPushButton>(*dialog, kConnectButton);
  connectButton->setFocus();
  QTest::keyClick(connectButton, Qt::Key_Return);
  QVERIFY(dialog->Core().m_bConnected);
  QVERIFY(dialog->isVisible());
  auto* start = Control<QPushButton>(*dialog, kStartButton);
  start->setFocus();
  QTest::keyClick(start, Qt::Key_Enter);
  QVERIFY(dialog->Core().m_bRunning);
  QVERIFY(shown_.empty());  // no exit question
  // Off the buttons, Enter presses "Выход" as before: here on a check box.
  answerYes_ = false;
  auto* octal = Control<QCheckBox>(*dialog, kOctalCheck);
  octal->setFocus();
  QTest::keyClick(octal, Qt::Key_Return);
  QCOMPARE(shown_.size(), size_t{1});
  QVERIFY(dialog->Core().m_bConnected);
  answerYes_ = true;
}

// Each row names one way of toggling a check box, read by the test through QFETCH.
void CheckDialogTest::everyWayOfTogglingABoxActs_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("click") << "click";
  QTest::newRow("space") << "space";
  QTest::newRow("assistive toggle") << "toggle";
}

// Every way must act as a user's change: the emulation box makes the count boxes writable, the
// octal box relabels both lamp windows, and a second emulation toggle makes the boxes read-only
// again.
void CheckDialogTest::everyWayOfTogglingABoxActs() {
  QFETCH(QString, way);
  auto dialog = NewDialog();
  auto toggle = [&](QCheckBox* box) {
    if (way == "click") {
      QTest::mouseClick(box, Qt::LeftButton);
    } else if (way == "space") {
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Space);
    } else {
      // The assistive way goes through the box's accessibility action interface and its toggle
      // action.
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
      QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
      accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }
  };
  toggle(Control<QCheckBox>(*dialog, kEmulationCheck));
  QVERIFY(Control<QCheckBox>(*dialog, kEmulationCheck)->isChecked());
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) QVERIFY(!Control<QLineEdit>(*dialog, id)->isReadOnly());
  toggle(Control<QCheckBox>(*dialog, kOctalCheck));
  QCOMPARE(dialog->InputsView()->m_labels[8]->text(), QStringLiteral("10"));
  QCOMPARE(dialog->OutputsView()->m_labels[8]->text(), QStringLiteral("10"));
  toggle(Control<QCheckBox>(*dialog, kEmulationCheck));
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) QVERIFY(Control<QLineEdit>(*dialog, id)->isReadOnly());
}

// A close from outside is refused: close() returns false and the window stays visible. Only the
// dialog's own OnCancel hides both lamp windows.
void CheckDialogTest::lampWindowRefusesACloseItDidNotAsk() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog);
  CInputsView* inputs = dialog->InputsView();
  QTRY_VERIFY(inputs->isVisible());
  // What the window manager's close does: a close event from outside.
  QVERIFY(!inputs->close());
  QVERIFY(inputs->isVisible());
  QVERIFY(!dialog->OutputsView()->close());
  dialog->OnCancel();
  QVERIFY(!inputs->isVisible());
  QVERIFY(!dialog->OutputsView()->isVisible());
}

// Both XDG folders point at a plain file, so the listener cannot make its socket. The variables
// are put back right after the dialog is made, so later tests see the old values. QTRY waits for
// the warning; the 50 ms wait afterwards checks that no second one comes.
void CheckDialogTest::listenerThatCannotStartIsSaidOnce() {
  // Both socket folders lie under a plain file: the listener cannot make its socket.
  test::TempFolder folder;
  const fs::path blocker = folder / "file";
  test::WriteBytes(blocker, "");
  const auto runtime = test::GetEnvironment("XDG_RUNTIME_DIR");
  const auto state = test::GetEnvironment("XDG_STATE_HOME");
  test::SetEnvironment("XDG_RUNTIME_DIR", blocker);
  test::SetEnvironment("XDG_STATE_HOME", blocker);
  auto dialog = NewDialog();
  // A variable that was unset before is unset again (nullopt) rather than set to an empty path.
  test::SetEnvironment("XDG_RUNTIME_DIR", runtime ? std::optional<fs::path>(*runtime) : std::nullopt);
  test::SetEnvironment("XDG_STATE_HOME", state ? std::optional<fs::path>(*state) : std::nullopt);
  QTRY_COMPARE(shown_.size(), size_t{1});
  QVERIFY2(shown_[0].text.startsWith(QStringLiteral("Отладчик не сможет отключаться по запросу загрузчика: ")),
           qPrintable(shown_[0].text));
  QVERIFY(shown_[0].text.contains(QStringLiteral("найдёт порт занятым")));
  QCOMPARE(shown_[0].icon, MessageIcon::Warning);
  QTest::qWait(50);
  QCOMPARE(shown_.size(), size_t{1});
}

// QUILLON_COM3 is set only while the dialog is made. The tooltip of item 2 then names that device
// and the variable, and the combo's own tooltip follows the current item.
void CheckDialogTest::portListShowsTheDeviceOfEachName() {
  test::SetEnvironment("QUILLON_COM3", fs::path("/dev/ttyUSB7"));
  auto dialog = NewDialog();
  test::SetEnvironment("QUILLON_COM3", std::nullopt);
  auto* ports = Control<QComboBox>(*dialog, kPortList);
  QCOMPARE(ports->count(), 8);
  QCOMPARE(ports->itemText(2), QStringLiteral("COM3"));
  const QString third = ports->itemData(2, Qt::ToolTipRole).toString();
  QVERIFY2(third.startsWith("COM3: /dev/ttyUSB7\n") && third.contains("QUILLON_COM3"), qPrintable(third));
#ifndef _WIN32
  // Off Windows, COM1 with no variable maps to /dev/ttyS0.
  QVERIFY(ports->itemData(0, Qt::ToolTipRole).toString().startsWith("COM1: /dev/ttyS0\n"));
#endif
  ports->setCurrentIndex(2);
  QCOMPARE(ports->toolTip(), third);
}

// With the application made in main, Qt's standard line-edit menu and message-box buttons must
// come in Russian, with no English texts left.
void CheckDialogTest::qtsOwnTextsAreRussian() {
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  QVERIFY2(!texts.filter(QRegularExpression("^&Копировать")).isEmpty(), qPrintable(texts.join(", ")));
  QVERIFY(texts.filter(QRegularExpression("^(&Copy|Select All)")).isEmpty());

  QMessageBox box(QMessageBox::Critical, "caption", "text", QMessageBox::Ok);
  box.setDetailedText("details");
  QStringList buttons;
  for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) buttons << button->text();
  QVERIFY2(!buttons.filter(QStringLiteral("подробности")).isEmpty(), qPrintable(buttons.join(", ")));
  QVERIFY(buttons.filter(QStringLiteral("Details")).isEmpty());
}

// Each key has the form "context|text". section(0,0) takes the part before the first '|',
// section(1) everything after it, so a text may itself contain '|'. The test is skipped when Qt's
// Russian translation is not installed.
void CheckDialogTest::ourTextsForQtsStandInForItsTranslation() {
  // Where Qt's translation is missing, ours answers: the same texts, for texts Qt really asks.
  QTranslator qt;
  if (!qt.load(QLocale(QLocale::Russian), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QSKIP("Qt's Russian translation is not installed");
  }
  std::unique_ptr<QTranslator> ours(NewOwnRussianQtTexts(nullptr));
  for (const QString& key : OwnRussianQtTextKeys()) {
    const QByteArray context = key.section('|', 0, 0).toLatin1();
    const QByteArray text = key.section('|', 1).toLatin1();
    const QString fromQt = qt.translate(context.constData(), text.constData());
    // An empty answer means Qt has no such text to translate, so our entry would never be asked
    // for.
    QVERIFY2(!fromQt.isEmpty(), qPrintable("Qt does not ask for " + key));
    QCOMPARE(ours->translate(context.constData(), text.constData()), fromQt);
  }
}

// The loader's request runs on its own thread while the test's event loop keeps running. QTRY
// polls done and processes events in between, so the dialog can answer; join is called only once
// done is set.
void CheckDialogTest::loaderRequestDisconnectsFromTheEventLoop() {
  auto dialog = NewDialog();
  ConnectEmulator(*dialog);
  QVERIFY(dialog->Core().m_bConnected);
  std::atomic<bool> done{false};
  DisconnectOutcome outcome;
  std::thread loader([&] {
    std::ostringstream diagnostics;
    // outcome is written on the thread and read only after join, and join orders that write before
    // the read.
    outcome = RequestDisconnect(diagnostics, std::chrono::seconds(10));
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done.load(), 15000);
  loader.join();
  // Exactly one dialog answered the request, and it disconnected without a question.
  QCOMPARE(outcome.answered, 1);
  QVERIFY(!dialog->Core().m_bConnected);
  QVERIFY(shown_.empty());  // no question
}

int main(int argc, char** argv) {
  // Everything the window and the load touch outside the current folder goes into this folder.
  const test::WindowTestHome home;

  CCheckApp app(argc, argv);
  // If the settings would not stay inside the home folder, no test runs and the program returns 1.
  if (!test::SettingsStayAtHome(home, "Check")) return 1;
  CheckDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CheckDialogTest.moc"
