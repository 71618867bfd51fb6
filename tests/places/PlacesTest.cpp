// Where the windows stand under a window manager that frames them (openbox on a virtual
// screen, see run-under-openbox.sh): the lamp windows and the dialog come back where they were
// over several starts, places stored off every screen give places on it, and on a small screen
// at a large scale every button of the dialog can still be reached.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QtTest>

#include <memory>

#include "CheckApp.h"
#include "CheckDlg.h"
#include "ControlIds.h"
#include "InputsView.h"
#include "LoadPipeline.h"
#include "MainFrame.h"
#include "OutputsView.h"
#include "QuietLoadReporter.h"
#include "SettingsHome.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

using namespace quillon;
namespace fs = std::filesystem;

namespace {

// Generous: the window manager and the X server share the machine with other tests.
constexpr int kWait = 30000;

// The window's frame as the window system reports it to the window.
QRect Frame(const QWidget& window) { return window.geometry().marginsAdded(window.windowHandle()->frameMargins()); }

// True once the window manager has framed the window and Qt knows the frame.
bool Framed(const QWidget& window) { return window.isVisible() && window.windowHandle()->frameMargins().top() > 0; }

// The window's title bar lies on a screen: its corner and a grip's width of it.
bool TitleBarOnScreen(const QWidget& window) {
  const QRect frame = Frame(window);
  const QRect titleBar(frame.topLeft(), QSize(std::min(40, frame.width()), 10));
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().contains(titleBar)) return true;
  }
  return false;
}

struct Places {
  QPoint main, inputs, outputs;
  bool operator==(const Places&) const = default;
};

char* toString(const Places& places) {
  return qstrdup(QStringLiteral("main %1,%2 inputs %3,%4 outputs %5,%6")
                     .arg(places.main.x())
                     .arg(places.main.y())
                     .arg(places.inputs.x())
                     .arg(places.inputs.y())
                     .arg(places.outputs.x())
                     .arg(places.outputs.y())
                     .toUtf8()
                     .constData());
}

Places Stored() {
  QSettings settings("Quillon", "Check");
  settings.beginGroup("Controls");
  auto point = [&](const char* x, const char* y) {
    return QPoint(settings.value(x, 0).toInt(), settings.value(y, 0).toInt());
  };
  return {point("MainX", "MainY"), point("InputsX", "InputsY"), point("OutputsX", "OutputsY")};
}

}  // namespace

class PlacesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void lampWindowsAndDialogKeepTheirPlacesOverThreeStarts();
  void placesOffEveryScreenGivePlacesOnIt_data();
  void placesOffEveryScreenGivePlacesOnIt();
  void loaderPlaceOffEveryScreenGivesThePlatformsPlace();
  void everyButtonCanBeReachedOnASmallScreen();
  void desktopEntriesNameTheWindowsClass();

 private:
  std::unique_ptr<CCheckDlg> StartDialog() {
    auto dialog = std::make_unique<CCheckDlg>(library_);
    dialog->SetMessageSinks([](const QString&, const QString&, MessageIcon) {},
                            [](const QString&, const QString&) { return true; });
    dialog->show();
    return dialog;
  }

  // Connects in emulation mode and waits until the window manager has framed both lamp windows.
  static void Connect(CCheckDlg& dialog) {
    qobject_cast<QCheckBox*>(dialog.Control(kEmulationCheck))->click();
    qobject_cast<QLineEdit*>(dialog.Control(kInputsEdit))->setText("16");
    qobject_cast<QLineEdit*>(dialog.Control(kOutputsEdit))->setText("8");
    qobject_cast<QLineEdit*>(dialog.Control(kTimersEdit))->setText("4");
    qobject_cast<QPushButton*>(dialog.Control(kConnectButton))->click();
    QVERIFY(dialog.Core().m_bConnected);
    QTRY_VERIFY_WITH_TIMEOUT(Framed(*dialog.InputsView()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Framed(*dialog.OutputsView()), kWait);
  }

  ControllerLibrary library_;
};

void PlacesTest::initTestCase() {
  test::TempFolder folder;
  fs::copy_file(QUILLON_CONVEYOR, folder / "conveyor.dvp");
  test::QuietLoadReporter reporter;
  QVERIFY(RunLoad(folder / "conveyor.dvp", ChooseTarget(true, -1), reporter));
}

void PlacesTest::init() {
  QSettings("Quillon", "Check").clear();
  QSettings("Quillon", "uploader").clear();
}

void PlacesTest::lampWindowsAndDialogKeepTheirPlacesOverThreeStarts() {
  Places first;
  for (int start = 0; start < 3; ++start) {
    auto dialog = StartDialog();
    Connect(*dialog);
    const Places seen{Frame(*dialog).topLeft(), Frame(*dialog->InputsView()).topLeft(),
                      Frame(*dialog->OutputsView()).topLeft()};
    dialog->OnCancel();
    QTRY_VERIFY(!dialog->isVisible());
    // What is stored is the corner the window had on the screen, and the next start puts the
    // window's frame there again.
    QCOMPARE(Stored(), seen);
    if (start == 0) first = seen;
    QCOMPARE(seen, first);
  }
}

void PlacesTest::placesOffEveryScreenGivePlacesOnIt_data() {
  QTest::addColumn<QPoint>("main");
  QTest::addColumn<QPoint>("lamps");
  QTest::newRow("far right") << QPoint(100000, 100) << QPoint(100000, 100);
  QTest::newRow("far above and left") << QPoint(-5000, -5000) << QPoint(-5000, -5000);
  QTest::newRow("far below") << QPoint(100, 100000) << QPoint(100, 100000);
  QTest::newRow("title bar above the screen") << QPoint(200, -30) << QPoint(200, -30);
}

void PlacesTest::placesOffEveryScreenGivePlacesOnIt() {
  QFETCH(QPoint, main);
  QFETCH(QPoint, lamps);
  {
    QSettings settings("Quillon", "Check");
    settings.beginGroup("Controls");
    settings.setValue("MainX", main.x());
    settings.setValue("MainY", main.y());
    for (const char* window : {"Inputs", "Outputs"}) {
      settings.setValue(QString("%1X").arg(window), lamps.x());
      settings.setValue(QString("%1Y").arg(window), lamps.y());
    }
  }
  auto dialog = StartDialog();
  Connect(*dialog);
  QVERIFY(TitleBarOnScreen(*dialog));
  QVERIFY(TitleBarOnScreen(*dialog->InputsView()));
  QVERIFY(TitleBarOnScreen(*dialog->OutputsView()));
  dialog->OnCancel();
}

void PlacesTest::loaderPlaceOffEveryScreenGivesThePlatformsPlace() {
  {
    QSettings settings("Quillon", "uploader");
    settings.beginGroup("Controls");
    settings.setValue("X", -5000);
    settings.setValue("Y", -5000);
  }
  CMainFrame frame;
  frame.show();
  QTRY_VERIFY_WITH_TIMEOUT(Framed(frame), kWait);
  QVERIFY(TitleBarOnScreen(frame));
}

void PlacesTest::everyButtonCanBeReachedOnASmallScreen() {
  auto dialog = StartDialog();
  QTRY_VERIFY_WITH_TIMEOUT(Framed(*dialog), kWait);
  const QRect room = dialog->screen()->availableGeometry();
  // Where the window manager has put it, once Qt has heard.
  QTRY_VERIFY2_WITH_TIMEOUT(room.contains(Frame(*dialog)), "the dialog does not fit on its screen", kWait);
  // The keyboard gets there: Tab from control to control up to "Выход" scrolls it into view. The
  // dialog's own focus is followed, whichever window the window manager has made active.
  auto* exit = dialog->Control(kExitButton);
  for (int step = 0; step < 40 && dialog->focusWidget() != exit; ++step) {
    QWidget* focused = dialog->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : dialog.get(), Qt::Key_Tab);
  }
  QCOMPARE(dialog->focusWidget(), exit);
  QVERIFY(dialog->rect().contains(QRect(exit->mapTo(dialog.get(), QPoint(0, 0)), exit->size())));
  // Every button and box can be scrolled into view.
  for (int id : {kStartButton, kStopButton, kResetButton, kConnectButton, kExitButton, kOnceCheck, kOctalCheck,
                 kEmulationCheck, kPortList, kRateList}) {
    QWidget* control = dialog->Control(id);
    dialog->Page()->ensureWidgetVisible(control);
    const QRect shown(control->mapTo(dialog.get(), QPoint(0, 0)), control->size());
    QVERIFY2(dialog->rect().contains(shown), qPrintable(QString("control %1 cannot be seen").arg(id)));
  }
  dialog->OnCancel();
}

// What xprop says of a window's properties, or of the root window's without an id.
QString Xprop(const QStringList& arguments) {
  QProcess xprop;
  xprop.start("xprop", arguments);
  if (!xprop.waitForFinished(kWait) || xprop.exitCode() != 0) return {};
  return QString::fromUtf8(xprop.readAllStandardOutput());
}

// The class a desktop groups a program's window by (the second string of WM_CLASS), as the X
// server holds it for the window of the program `binary` started on its own.
QString WindowClass(const char* binary) {
  QProcess program;
  program.start(QString::fromUtf8(binary), {});
  if (!program.waitForStarted(kWait)) return "the program did not start";
  const QString pid = QString::number(program.processId());
  QString found = "no window";
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kWait && found == "no window") {
    // The window manager's list of the windows it manages, then the one of this process.
    const QString clients = Xprop({"-root", "_NET_CLIENT_LIST"}).section('#', 1);
    for (const QString& id : clients.split(',', Qt::SkipEmptyParts)) {
      const QString properties = Xprop({"-id", id.trimmed(), "_NET_WM_PID", "WM_CLASS"});
      if (!properties.contains("_NET_WM_PID(CARDINAL) = " + pid + "\n")) continue;
      const QStringList strings = properties.split('"');
      if (strings.size() >= 4) found = strings[3];
    }
    if (found == "no window") QTest::qWait(100);
  }
  program.kill();
  program.waitForFinished(kWait);
  return found;
}

QString StartupClass(const char* entry) {
  QFile file(QString::fromUtf8(entry));
  if (!file.open(QIODevice::ReadOnly)) return "no desktop entry";
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    if (line.startsWith("StartupWMClass=")) return line.mid(15).trimmed();
  }
  return "no StartupWMClass";
}

void PlacesTest::desktopEntriesNameTheWindowsClass() {
  QCOMPARE(WindowClass(QUILLON_CHECK), StartupClass(QUILLON_CHECK_ENTRY));
  QCOMPARE(WindowClass(QUILLON_UPLOADER), StartupClass(QUILLON_UPLOADER_ENTRY));
}

int main(int argc, char** argv) {
  const test::WindowTestHome home;
  CCheckApp app(argc, argv);
  if (!test::SettingsStayAtHome(home, "Check")) return 1;
  PlacesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PlacesTest.moc"
