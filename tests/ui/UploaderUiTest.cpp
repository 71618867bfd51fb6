// The loader's window on the offscreen platform: its first start, its settings, the emulation
// box, the picture, and real loads of dropped files into the emulator, with a debugger's
// disconnect listener on the side. Settings, the socket folder, the emulator's program and the
// current folder all lie in temporary folders.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QSettings>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DataFile.h"
#include "DialogUnits.h"
#include "DisconnectListener.h"
#include "DisconnectRequest.h"
#include "MainFrame.h"
#include "SettingsHome.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UploaderApp.h"

using namespace quillon;
namespace fs = std::filesystem;

namespace {

// What the window showed instead of a message box, and where the progress bar stood then.
struct Shown {
  QString text;
  QString caption;
  MessageKind kind;
  QString details;
  // The bar's value and maximum at the moment the sink was called, which show how many stages had
  // finished before the outcome; the bar itself is reset afterwards.
  int progress;
  int progressMaximum;
};

// Goes through std::string, which fromStdString reads as UTF-8.
QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// A plain socket bound under `name` and listening; it never accepts. Closed with the object,
// its name stays behind.
class RawSocket {
 public:
  // The path is cut to fit sun_path, leaving its last byte as the zero that the zero-initialised
  // address already holds.
  explicit RawSocket(const fs::path& name) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.c_str(), sizeof(address.sun_path) - 1);
    // Counts as bound only when both bind and listen succeed; connections then wait in the backlog
    // of 4 and are never accepted, so a peer that connects gets no answer.
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd_, 4) == 0;
  }
  ~RawSocket() { ::close(fd_); }
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

}  // namespace

// Each private slot is one Qt test, with init and cleanup around it, so every test sees empty
// settings and a fresh current folder; shown_ collects what a watched window reported instead of
// opening a box.
class UploaderUiTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void firstStartWithoutSettings();
  void savedPortSelectsTheEntry_data();
  void savedPortSelectsTheEntry();
  void savedPositionCountsOnlyWithoutZero_data();
  void savedPositionCountsOnlyWithoutZero();
  void settingsSurviveARestart();
  void emulationBoxDisablesThePortBox();
  void typedPortNameSelectsItsEntry_data();
  void typedPortNameSelectsItsEntry();
  void dialogUnitsRoundEachEdge_data();
  void dialogUnitsRoundEachEdge();
  void wideFontsKeepTheBarInsideTheWindow_data();
  void wideFontsKeepTheBarInsideTheWindow();
  void barIsLaidOutInDialogUnits();
  void pictureFromTheCurrentFolderIsDrawnAtItsPlace();
  void shippedPictureLiesBesideTheProgram();
  void withoutPictureNothingIsDrawn();
  void messageBoxShowsCaptionTextAndIcon_data();
  void messageBoxShowsCaptionTextAndIcon();
  void dragWithoutLocalFilesIsRefused();
  void droppedProgramIsLoadedIntoTheEmulator();
  void droppedProgramIsLoadedIntoTheControllerOnItsPort();
  void droppedListingIsLoadedAndNeverWritten();
  void onlyTheFirstDroppedFileIsLoaded();
  void failingDropReportsItsStage_data();
  void failingDropReportsItsStage();
  void failureBoxOffersTheStagesPartOfTheLog();
  void memoryRunningOutEndsTheLoadInABox();
  void debuggerLetsGoBeforeTheLoadOpensAnyFile();
  void listenerWorksFromTheEventLoop();

 private:
  // Every window built here is watched, so a load reports into shown_ and never blocks the test on
  // a modal box.
  std::unique_ptr<CMainFrame> NewFrame() {
    auto frame = std::make_unique<CMainFrame>();
    Watch(*frame);
    return frame;
  }
  // Forgets what earlier windows reported. The sink holds the frame by reference, so the frame
  // must outlive any message it sends.
  void Watch(CMainFrame& frame) {
    shown_.clear();
    frame.SetMessageSink(
        [this, &frame](const QString& text, const QString& caption, MessageKind kind, const QString& details) {
          shown_.push_back(
              {text, caption, kind, details, frame.ProgressBar()->value(), frame.ProgressBar()->maximum()});
        });
  }
  // An invalid QVariant leaves its key unwritten, which lets a test store only the port or only
  // the position.
  static void WriteSettings(const QVariant& port, const QVariant& left, const QVariant& top) {
    QSettings settings("Quillon", "uploader");
    settings.beginGroup("Controls");
    if (port.isValid()) settings.setValue("COMName", port);
    if (left.isValid()) settings.setValue("X", left);
    if (top.isValid()) settings.setValue("Y", top);
  }
  // Reads one key of the Controls group back; the result is an invalid QVariant when the key was
  // never written.
  static QVariant Setting(const char* key) {
    QSettings settings("Quillon", "uploader");
    return settings.value(QStringLiteral("Controls/") + key);
  }
  // Drops `files` on the window as a file manager would, and lets the load that follows run.
  void Drop(CMainFrame& frame, const std::vector<fs::path>& files);
  fs::path Folder() const { return folder_->Path(); }

  std::unique_ptr<test::TempFolder> folder_;  // the current folder of each test
  // The folder the process was in before init, restored by cleanup.
  QString previousFolder_;
  std::vector<Shown> shown_;
};

void UploaderUiTest::init() {
  // Clearing first makes every test a first run, whatever an earlier test's window saved when it
  // closed.
  QSettings("Quillon", "uploader").clear();
  folder_ = std::make_unique<test::TempFolder>();
  previousFolder_ = QDir::currentPath();
  // Relative names such as mesh.png now refer to the temporary folder.
  QVERIFY(QDir::setCurrent(Q(folder_->Path())));
  shown_.clear();
}

void UploaderUiTest::cleanup() {
  // Switches back before the temporary folder object is destroyed, so the process is not left
  // inside it.
  QDir::setCurrent(previousFolder_);
  folder_.reset();
}

void UploaderUiTest::Drop(CMainFrame& frame, const std::vector<fs::path>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const auto& file : files) urls.append(QUrl::fromLocalFile(Q(file)));
  data.setUrls(urls);
  const QPoint at = frame.rect().center();
  // The enter event has to be accepted before the window is offered the drop itself.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&frame, &enter);
  QVERIFY(enter.isAccepted());
  // The same centre point as the enter event, passed as a QPointF, which is what this constructor
  // takes.
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&frame, &drop);
  QVERIFY(drop.isAccepted());
  // At this point the window has only queued the load, so nothing may have been reported yet.
  QVERIFY2(shown_.empty(), "the load runs after the drop has been taken, not inside it");
  // Delivers the queued meta-calls for the window on this thread, which runs the load, so its
  // outcome is in shown_ when Drop returns.
  QCoreApplication::sendPostedEvents(&frame, QEvent::MetaCall);
}

// --- window and settings ---------------------------------------------------------------------------

void UploaderUiTest::firstStartWithoutSettings() {
  // Uses the application object made in main; this is the only test that builds its window through
  // InitInstance.
  auto* app = qobject_cast<CuploaderApp*>(QCoreApplication::instance());
  QVERIFY(app != nullptr);
  QVERIFY(app->InitInstance());
  CMainFrame& frame = *app->MainFrame();
  QVERIFY(QTest::qWaitForWindowExposed(&frame));

  QCOMPARE(frame.windowTitle(), QStringLiteral("Загрузчик ПЛК 1.1.2"));
  QVERIFY(!frame.windowIcon().isNull());
  // Frame geometry includes the window's decoration, so 200 x 263 is the outer size.
  QCOMPARE(frame.frameGeometry().size(), QSize(200, 263));
  // Equal minimum and maximum sizes keep the window from being resized.
  QCOMPARE(frame.minimumSize(), frame.maximumSize());
  const Qt::WindowFlags flags = frame.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY2(!frame.testAttribute(Qt::WA_Moved), "the platform places the window");
  QVERIFY(frame.acceptDrops());

  QComboBox* ports = frame.PortBox();
  QVERIFY(ports->isEditable());
  QCOMPARE(ports->count(), 8);
  for (int i = 0; i < 8; ++i) QCOMPARE(ports->itemText(i), QStringLiteral("COM%1").arg(i + 1));
  QCOMPARE(ports->currentIndex(), 0);
  QVERIFY(ports->isEnabled());
  QCOMPARE(frame.EmulationBox()->text(), QStringLiteral("Эмуляция"));
  QVERIFY(!frame.EmulationBox()->isChecked());
  QCOMPARE(frame.ProgressBar()->value(), 0);
  QVERIFY(frame.ProgressBar()->isVisible());
  QCOMPARE(frame.ProgressBar()->geometry(), frame.statusBar()->rect());

  // Closing stores the settings. With nothing saved, the first entry was selected, so index 0 is
  // written, together with the window's outer position.
  QVERIFY(frame.close());
  QCOMPARE(Setting("COMName"), QVariant(0));
  QCOMPARE(Setting("X").toInt(), frame.frameGeometry().x());
  QCOMPARE(Setting("Y").toInt(), frame.frameGeometry().y());
}

void UploaderUiTest::savedPortSelectsTheEntry_data() {
  QTest::addColumn<QVariant>("saved");
  QTest::addColumn<int>("selected");
  // Saved values are entry indices, so 0 selects COM1 and 7 selects COM8; -1 is what a close with
  // nothing selected writes, and any value outside 0..7 leaves no selection.
  QTest::newRow("first") << QVariant(0) << 0;
  QTest::newRow("third") << QVariant(2) << 2;
  QTest::newRow("last") << QVariant(7) << 7;
  QTest::newRow("none saved at close") << QVariant(-1) << -1;
  QTest::newRow("past the list") << QVariant(8) << -1;
  QTest::newRow("far past the list") << QVariant(100) << -1;
  QTest::newRow("negative") << QVariant(-5) << -1;
}

void UploaderUiTest::savedPortSelectsTheEntry() {
  QFETCH(QVariant, saved);
  QFETCH(int, selected);
  WriteSettings(saved, {}, {});
  auto frame = NewFrame();
  QCOMPARE(frame->PortBox()->currentIndex(), selected);
  QCOMPARE(frame->PortIndex(), selected);
  // With no selection, the editable box shows empty text.
  if (selected < 0) QCOMPARE(frame->PortBox()->currentText(), QString());
  // Index i becomes port i + 1: a saved 2 selects COM3, which is port 3, at 250000 baud for the
  // controller.
  const LoadTarget target = frame->Target();
  QCOMPARE(target.port, selected + 1);  // no selection passes port 0
  QCOMPARE(target.rate, 250000);
  QCOMPARE(QString::fromStdWString(target.suffix), QStringLiteral("в контроллер."));
}

void UploaderUiTest::savedPositionCountsOnlyWithoutZero_data() {
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("top");
  QTest::addColumn<bool>("placed");
  // A stored coordinate of exactly 0 counts as unset, so the platform places the window; negative
  // values are kept, as for a screen to the left of the first one.
  QTest::newRow("both set") << 130 << 90 << true;
  QTest::newRow("left edge 0") << 0 << 90 << false;
  QTest::newRow("top edge 0") << 130 << 0 << false;
  QTest::newRow("both 0") << 0 << 0 << false;
  QTest::newRow("left of the first screen") << -40 << 60 << true;
}

void UploaderUiTest::savedPositionCountsOnlyWithoutZero() {
  QFETCH(int, left);
  QFETCH(int, top);
  QFETCH(bool, placed);
  WriteSettings({}, left, top);
  auto frame = NewFrame();
  // WA_Moved is set only when the window was moved explicitly, so it tells a restored position
  // from one chosen by the platform.
  QCOMPARE(frame->testAttribute(Qt::WA_Moved), placed);
  if (placed) QCOMPARE(frame->pos(), QPoint(left, top));
}

void UploaderUiTest::settingsSurviveARestart() {
  {
    // Each block builds and closes its own window, like one run of the program; only the settings
    // carry state from one block to the next.
    auto frame = NewFrame();
    frame->PortBox()->setCurrentIndex(5);
    frame->EmulationBox()->setChecked(true);
    frame->move(140, 70);
    frame->show();
    QVERIFY(frame->close());
  }
  QCOMPARE(Setting("COMName"), QVariant(5));
  QCOMPARE(Setting("X"), QVariant(140));
  QCOMPARE(Setting("Y"), QVariant(70));
  {
    auto frame = NewFrame();
    QCOMPARE(frame->PortBox()->currentIndex(), 5);
    QCOMPARE(frame->pos(), QPoint(140, 70));
    QVERIFY2(!frame->EmulationBox()->isChecked(), "the emulation box always starts clear");
    QVERIFY(frame->PortBox()->isEnabled());
    // Closed with nothing selected, at the left edge of the screen.
    frame->PortBox()->lineEdit()->setText("COM12");
    frame->move(0, 70);
    // Text that matches no entry leaves no selection, so -1 is stored; X is 0, so the next start
    // ignores the saved position.
    QVERIFY(frame->close());
  }
  QCOMPARE(Setting("COMName"), QVariant(-1));
  QCOMPARE(Setting("X"), QVariant(0));
  {
    auto frame = NewFrame();
    QCOMPARE(frame->PortBox()->currentIndex(), -1);
    // The stored X of 0 counts as unset, so the platform places this window even though Y is 70.
    QVERIFY(!frame->testAttribute(Qt::WA_Moved));
  }
}

void UploaderUiTest::emulationBoxDisablesThePortBox() {
  auto frame = NewFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  frame->PortBox()->setCurrentIndex(2);

  // Clicked as a user would click it; the port box keeps its selection while it is disabled.
  QTest::mouseClick(frame->EmulationBox(), Qt::LeftButton);
  QVERIFY(frame->EmulationBox()->isChecked());
  QVERIFY(!frame->PortBox()->isEnabled());
  QCOMPARE(frame->PortBox()->currentIndex(), 2);
  LoadTarget target = frame->Target();
  // In emulation, the port and rate are 0 whatever the port box holds; unticking brings back port
  // 3 for index 2.
  QCOMPARE(target.port, 0);
  QCOMPARE(target.rate, 0);
  QCOMPARE(QString::fromStdWString(target.suffix), QStringLiteral("в эмулятор."));

  QTest::mouseClick(frame->EmulationBox(), Qt::LeftButton);
  QVERIFY(!frame->EmulationBox()->isChecked());
  QVERIFY(frame->PortBox()->isEnabled());
  QCOMPARE(frame->PortBox()->currentIndex(), 2);
  target = frame->Target();
  QCOMPARE(target.port, 3);
  QCOMPARE(target.rate, 250000);
}

void UploaderUiTest::typedPortNameSelectsItsEntry_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("index");
  // A typed name selects an entry only when it matches exactly, ignoring case; a trailing blank or
  // an unlisted name gives index -1 and so port 0.
  QTest::newRow("an entry") << "COM3" << 2;
  QTest::newRow("in small letters") << "com5" << 4;
  QTest::newRow("not in the list") << "COM9" << -1;
  QTest::newRow("a blank after it") << "COM1 " << -1;
  QTest::newRow("nothing") << "" << -1;
}

void UploaderUiTest::typedPortNameSelectsItsEntry() {
  QFETCH(QString, typed);
  QFETCH(int, index);
  auto frame = NewFrame();
  frame->PortBox()->lineEdit()->setText(typed);
  QCOMPARE(frame->PortIndex(), index);
  QCOMPARE(frame->Target().port, index + 1);
  // Typing never adds an entry; the list keeps its 8 ports.
  QCOMPARE(frame->PortBox()->count(), 8);
}

void UploaderUiTest::dialogUnitsRoundEachEdge_data() {
  QTest::addColumn<QRect>("units");
  QTest::addColumn<QSize>("base");
  QTest::addColumn<QRect>("pixels");
  // A horizontal unit is a quarter of the base width and a vertical unit an eighth of the base
  // height: the port box's left edge is 12*6/4 = 18, its top 6*13/8 = 9.75, rounded to 10.
  QTest::newRow("port box, 6 x 13") << QRect(12, 6, 48, 30) << QSize(6, 13) << QRect(18, 10, 72, 49);
  // Each edge is rounded on its own and the size comes from the rounded edges: the top is 7*13/8 =
  // 11.375, rounded to 11, and the bottom 17*13/8 = 27.625, rounded to 28, giving a height of 17
  // where 10*13/8 alone would round to 16.
  QTest::newRow("emulation box, 6 x 13") << QRect(72, 7, 49, 10) << QSize(6, 13) << QRect(108, 11, 74, 17);
  QTest::newRow("emulation box, 7 x 14") << QRect(72, 7, 49, 10) << QSize(7, 14) << QRect(126, 12, 86, 18);
  QTest::newRow("bar, 6 x 13") << QRect(0, 0, 128, 26) << QSize(6, 13) << QRect(0, 0, 192, 42);
  // The left edge is -1.5, which becomes -2, and the top -6.5, which becomes -7; the right edge
  // 1.5 becomes 2 and the bottom 6.5 becomes 7, giving width 4 and height 14.
  QTest::newRow("halves away from zero") << QRect(-1, -4, 2, 8) << QSize(6, 13) << QRect(-2, -7, 4, 14);
}

void UploaderUiTest::dialogUnitsRoundEachEdge() {
  QFETCH(QRect, units);
  QFETCH(QSize, base);
  QFETCH(QRect, pixels);
  QCOMPARE(MapDialogRect(units, base), pixels);
}

void UploaderUiTest::wideFontsKeepTheBarInsideTheWindow_data() {
  QTest::addColumn<QSize>("base");
  QTest::addColumn<QSize>("fitted");
  // The bar is 128 units wide and the window 200 pixels, so the base width may be at most 6:
  // 128*6/4 = 192 fits and 128*7/4 = 224 does not. The height is never changed, and a narrower
  // width stays as it is.
  QTest::newRow("the usual dialog font") << QSize(6, 13) << QSize(6, 13);
  QTest::newRow("a wider font") << QSize(7, 13) << QSize(6, 13);
  QTest::newRow("a much wider font") << QSize(11, 20) << QSize(6, 20);
  QTest::newRow("a narrower font") << QSize(5, 10) << QSize(5, 10);
}

void UploaderUiTest::wideFontsKeepTheBarInsideTheWindow() {
  QFETCH(QSize, base);
  QFETCH(QSize, fitted);
  QCOMPARE(FitBaseUnits(base, 128, 200), fitted);
  QVERIFY(MapDialogRect(QRect(0, 0, 128, 26), fitted).width() <= 200);
}

void UploaderUiTest::barIsLaidOutInDialogUnits() {
  auto frame = NewFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  QWidget* bar = frame->Bar();
  QCOMPARE(bar->font().pointSize(), 8);
  // Fits the font's base units the same way as the checks expect, so the expected pixels follow
  // the font that is actually in use.
  const QSize base = FitBaseUnits(DialogBaseUnits(bar->font()), 128, 200);
  QVERIFY(base.width() > 0 && base.height() > 0);
  QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
  // Only the bar's height comes from its 26 units; its width follows the window.
  QCOMPARE(bar->width(), frame->width());
  QCOMPARE(bar->height(), MapDialogRect(QRect(0, 0, 128, 26), base).height());
  const QRect port = MapDialogRect(QRect(12, 6, 48, 30), base);
  QCOMPARE(frame->PortBox()->pos(), port.topLeft());
  QCOMPARE(frame->PortBox()->width(), port.width());
  const QRect emulation = MapDialogRect(QRect(72, 7, 49, 10), base);
  QCOMPARE(frame->EmulationBox()->pos(), emulation.topLeft());
  QCOMPARE(frame->EmulationBox()->height(), emulation.height());
  // The emulation box may be wider than its units give, so that its text fits; the next check asks
  // for its size hint, but no more than the room left before the 200-pixel edge.
  QVERIFY(frame->EmulationBox()->width() >= emulation.width());
  QVERIFY2(frame->EmulationBox()->width() >= qMin(frame->EmulationBox()->sizeHint().width(), 200 - emulation.x()),
           "the text gets the room it needs where the window has it");
  QVERIFY(frame->PortBox()->geometry().bottom() < bar->height());
  QVERIFY(frame->EmulationBox()->geometry().right() < frame->width());
  QVERIFY(frame->statusBar()->geometry().bottom() == frame->height() - 1);
}

// --- the picture -------------------------------------------------------------------------------

void UploaderUiTest::pictureFromTheCurrentFolderIsDrawnAtItsPlace() {
  // A 10 x 10 red picture under the name that is looked up in the current folder.
  QImage red(10, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  QVERIFY(red.save("mesh.png"));
  auto frame = NewFrame();
  QCOMPARE(frame->Picture().size(), QSize(10, 10));

  const QImage shot = frame->grab().toImage();
  const QColor redColor(Qt::red);
  // The picture's top-left lies at (22, 46), so pixels 22..31 across and 46..55 down are red,
  // while the column and row just outside them are not.
  QCOMPARE(shot.pixelColor(22, 46), redColor);
  QCOMPARE(shot.pixelColor(31, 55), redColor);
  QVERIFY(shot.pixelColor(21, 46) != redColor);
  QVERIFY(shot.pixelColor(32, 46) != redColor);
  QVERIFY(shot.pixelColor(22, 56) != redColor);
}

void UploaderUiTest::shippedPictureLiesBesideTheProgram() {
  // With no picture in the current folder, the one beside the executable is used.
  QVERIFY(!fs::exists("mesh.png"));
  auto frame = NewFrame();
  const QImage shipped(QStringLiteral(QUILLON_SHIPPED_PICTURE));
  QVERIFY(!shipped.isNull());
  // Both images are converted to one format first, since a loaded image's format depends on the
  // file it came from.
  QCOMPARE(frame->Picture().convertToFormat(QImage::Format_ARGB32),
           shipped.convertToFormat(QImage::Format_ARGB32));
  QVERIFY(fs::exists(ExecutableDirectory() / "mesh.png"));
  // It fits between the bar and the status bar.
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  const QRect drawn(CMainFrame::kPictureOrigin, shipped.size());
  QVERIFY(drawn.top() >= frame->Bar()->height());
  QVERIFY(drawn.bottom() < frame->statusBar()->y());
  QVERIFY(drawn.right() < frame->width());
}

void UploaderUiTest::withoutPictureNothingIsDrawn() {
  // This frame is given a path that does not exist. The point 20 pixels inside where the picture
  // would start must match the plain background just above the status bar.
  CMainFrame frame(Folder() / "missing.png");
  QVERIFY(frame.Picture().isNull());
  const QImage shot = frame.grab().toImage();
  QCOMPARE(shot.pixelColor(22 + 20, 46 + 20), shot.pixelColor(5, frame.statusBar()->y() - 5));
}

// --- messages ----------------------------------------------------------------------------------

void UploaderUiTest::messageBoxShowsCaptionTextAndIcon_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("icon");
  // Each message kind maps to the standard icon the box must show.
  QTest::newRow("information") << int(MessageKind::Information) << int(QMessageBox::Information);
  QTest::newRow("error") << int(MessageKind::Error) << int(QMessageBox::Critical);
}

// Without a replacement the outcome appears in a modal message box owned by the window.
void UploaderUiTest::messageBoxShowsCaptionTextAndIcon() {
  QFETCH(int, kind);
  QFETCH(int, icon);
  CMainFrame frame;
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame));
  QPointer<QMessageBox> seen;
  QString title, text;
  int seenIcon = -1;
  QWidget* owner = nullptr;
  // The zero timer fires inside the box's own event loop, once the box is the active modal widget;
  // accepting it lets Message return.
  QTimer::singleShot(0, [&] {
    seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!seen) return;
    title = seen->windowTitle();
    text = seen->text();
    seenIcon = seen->icon();
    owner = seen->parentWidget();
    seen->accept();
  });
  // Message blocks until the box is closed, so the values are filled in when the checks below run.
  frame.Message(L"Проект успешно загружен в эмулятор.", L"Загрузчик", MessageKind(kind));
  QCOMPARE(title, QStringLiteral("Загрузчик"));
  QCOMPARE(text, QStringLiteral("Проект успешно загружен в эмулятор."));
  QCOMPARE(seenIcon, icon);
  QCOMPARE(owner, &frame);
}

// --- loads -------------------------------------------------------------------------------------

void UploaderUiTest::dragWithoutLocalFilesIsRefused() {
  auto frame = NewFrame();
  QMimeData text;
  text.setText("conveyor.dvp");
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/conveyor.dvp")});
  // Plain text and a non-file URL both carry no local file, so each enter event must be refused.
  for (QMimeData* data : {&text, &remote}) {
    QDragEnterEvent enter(QPoint(50, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &enter);
    QVERIFY(!enter.isAccepted());
  }
}

// An error that is no stage failure, here memory running out after the first stage: the window
// says so in a box of its own, the progress bar goes back to 0, and nothing reaches the emulator.
void UploaderUiTest::memoryRunningOutEndsTheLoadInABox() {
  class OutOfMemoryFrame : public CMainFrame {
   public:
    void Progress(int finishedStages) override {
      // Reporting the first finished stage throws, as if an allocation had failed between stages.
      if (finishedStages == 1) throw std::bad_alloc();
      CMainFrame::Progress(finishedStages);
    }
  };
  const fs::path program = Folder() / "conveyor.dvp";
  fs::copy_file(QUILLON_EXAMPLE_PROGRAM, program);
  // The emulator's state file is named by QUILLON_EMULATOR_STATE; it is removed first so that its
  // absence afterwards shows nothing was loaded.
  const fs::path state = std::getenv("QUILLON_EMULATOR_STATE");
  fs::remove(state);
  OutOfMemoryFrame frame;
  Watch(frame);
  frame.EmulationBox()->setChecked(true);

  Drop(frame, {program});

  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].text, QStringLiteral("Не хватает памяти для загрузки проекта."));
  QCOMPARE(shown_[0].kind, MessageKind::Error);
  QCOMPARE(frame.ProgressBar()->value(), 0);
  QVERIFY2(!fs::exists(state), "nothing reached the emulator");
}

void UploaderUiTest::droppedProgramIsLoadedIntoTheEmulator() {
  const fs::path program = Folder() / "conveyor.dvp";
  fs::copy_file(QUILLON_EXAMPLE_PROGRAM, program);
  const fs::path state = std::getenv("QUILLON_EMULATOR_STATE");
  fs::remove(state);
  auto frame = NewFrame();
  frame->EmulationBox()->setChecked(true);

  Drop(*frame, {program});

  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].text, QStringLiteral("Проект успешно загружен в эмулятор."));
  QCOMPARE(shown_[0].caption, QStringLiteral("Загрузчик"));
  QCOMPARE(shown_[0].kind, MessageKind::Information);
  // The sink runs before the bar is cleared, so it sees all 4 stages done out of 4; afterwards the
  // bar is back at 0.
  QCOMPARE(shown_[0].progress, 4);
  QCOMPARE(shown_[0].progressMaximum, 4);
  QCOMPARE(frame->ProgressBar()->value(), 0);
  // Each stage's output lies beside the program under the same name with its own extension.
  for (const char* extension : {".log", ".melsec", ".vma", ".vmc"}) {
    QVERIFY2(fs::file_size(fs::path(program).replace_extension(extension)) > 0, extension);
  }
  QVERIFY2(fs::exists(state) && fs::file_size(state) > 0, "the emulator keeps the program");
}

// A listing written by hand: the load starts at the MELSEC stage and leaves the listing as it was.
void UploaderUiTest::droppedListingIsLoadedAndNeverWritten() {
  const fs::path listing = Folder() / "stairs.MELSEC";
  fs::copy_file(QUILLON_HAND_LISTING, listing);
  // The listing's bytes are kept so that a later comparison can show it was only read.
  const std::string before = test::ReadBytes(listing);
  auto frame = NewFrame();
  frame->EmulationBox()->setChecked(true);

  Drop(*frame, {listing});

  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].text, QStringLiteral("Проект успешно загружен в эмулятор."));
  QCOMPARE(shown_[0].progress, 4);
  QVERIFY(test::ReadBytes(listing) == before);
  // Only the later stages' outputs are checked, since the listing itself is the input.
  for (const char* extension : {".log", ".vma", ".vmc"}) {
    QVERIFY2(fs::file_size(fs::path(listing).replace_extension(extension)) > 0, extension);
  }
}

// The serial path: COM3 leads to a virtual controller on a pseudo-terminal.
void UploaderUiTest::droppedProgramIsLoadedIntoTheControllerOnItsPort() {
  const fs::path program = Folder() / "conveyor.dvp";
  fs::copy_file(QUILLON_EXAMPLE_PROGRAM, program);
  const fs::path link = Folder() / "com3";
  const fs::path flash = Folder() / "flash.bin";
  test::ChildOptions options;
  options.arguments = {"--link", link.string(), "--program", flash.string()};
  test::ChildProcess sim(QUILLON_PLC_SIM, options);
  // The simulator prints its pseudo-terminal's device path as its first line; waiting for that
  // line means it is ready.
  const std::optional<std::string> device = sim.ReadLine(std::chrono::seconds(10));
  QVERIFY2(device && device->starts_with("/dev/"), "plc-sim starts");
  // Set only around the drop, pointing COM3 at the simulator's link.
  qputenv("QUILLON_COM3", QByteArray::fromStdString(link.string()));
  auto frame = NewFrame();
  frame->EmulationBox()->setChecked(false);
  // Index 2 is COM3.
  frame->PortBox()->setCurrentIndex(2);

  Drop(*frame, {program});
  qunsetenv("QUILLON_COM3");

  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].text, QStringLiteral("Проект успешно загружен в контроллер."));
  QCOMPARE(shown_[0].kind, MessageKind::Information);
  QCOMPARE(frame->ProgressBar()->value(), 0);
  QCOMPARE(fs::file_size(flash), std::uintmax_t(8192));  // the controller keeps the whole code memory
  // The simulator must end on SIGTERM with exit status 0 within 10 seconds.
  sim.Signal(SIGTERM);
  QCOMPARE(sim.Wait(std::chrono::seconds(10)), std::optional<int>(0));
}

void UploaderUiTest::onlyTheFirstDroppedFileIsLoaded() {
  const fs::path first = Folder() / "first.dvp";
  const fs::path second = Folder() / "second.dvp";
  fs::copy_file(QUILLON_EXAMPLE_PROGRAM, first);
  fs::copy_file(QUILLON_EXAMPLE_PROGRAM, second);
  auto frame = NewFrame();
  frame->EmulationBox()->setChecked(true);

  Drop(*frame, {first, second});

  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].kind, MessageKind::Information);
  // Each load writes a .log beside its file, so a missing second.log shows the second file was
  // never loaded.
  QVERIFY(fs::exists(Folder() / "first.log"));
  QVERIFY(!fs::exists(Folder() / "second.log"));
}

void UploaderUiTest::failingDropReportsItsStage_data() {
  // "missing", "folder", "short", "unknown instruction" or "example"
  QTest::addColumn<QString>("program");
  QTest::addColumn<bool>("emulation");
  QTest::addColumn<int>("savedPort");
  QTest::addColumn<QString>("text");
  // The number of stages finished when the error showed: reading and translation fail at 0,
  // programming the controller after 3.
  QTest::addColumn<int>("progress");
  QTest::addColumn<QString>("details");  // the failing stage's part of the log, or a line of it
  // %1: the dropped file
  QTest::newRow("no such file") << "missing" << true << 0
                                << "Возникли ошибки при чтении dvp-файл: файл %1 не существует." << 0
                                << "\tФайл не существует.\n";
  QTest::newRow("a folder") << "folder" << true << 0 << "Возникли ошибки при чтении dvp-файл" << 0
                            << "\tЭто папка, а не dvp-файл.\n";
  QTest::newRow("shorter than the header") << "short" << true << 0 << "Возникли ошибки при чтении dvp-файл" << 0
                                           << "\tФайл короче заголовка dvp-файла (10 байт из 256).\n";
  QTest::newRow("unknown instruction") << "unknown instruction" << true << 0
                                       << "Возникли ошибки при трансляции dvp-файла" << 0
                                       << "0000:\tLD\tX0\n0001:\tНеизвестная команда (0xFFFE).\n"
                                          "___________________________\nОшибок - 1\tСтрок - 2\n\n";
  // No port selected: port 0 at the controller's rate, which reaches nothing.
  QTest::newRow("no port selected") << "example" << false << -1
                                    << "Возникли ошибки при программировании контроллера" << 3
                                    << "Не удается подключиться к контроллеру: ";
}

void UploaderUiTest::failingDropReportsItsStage() {
  QFETCH(QString, program);
  QFETCH(bool, emulation);
  QFETCH(int, savedPort);
  QFETCH(QString, text);
  QFETCH(int, progress);
  QFETCH(QString, details);
  const fs::path dropped = Folder() / "P.dvp";
  if (program == "folder") fs::create_directory(dropped);
  if (program == "short") test::WriteBytes(dropped, std::string(10, '\0'));
  // Two words: the expected log shows the first as LD X0 and the second as an unknown command,
  // giving one error in two lines.
  if (program == "unknown instruction") test::WriteDvp(dropped, {0x2400, 0xFFFE});
  if (program == "example") fs::copy_file(QUILLON_EXAMPLE_PROGRAM, dropped);
  // A saved -1 leaves no port selected for the rows that do not use emulation.
  WriteSettings(savedPort, {}, {});
  auto frame = NewFrame();
  frame->EmulationBox()->setChecked(emulation);

  Drop(*frame, {dropped});

  QCOMPARE(shown_.size(), std::size_t(1));
  // The stage's text stays the first line as it is; the log of the load is named below it.
  const QStringList lines = shown_[0].text.split(QLatin1Char('\n'));
  QCOMPARE(lines.size(), 2);
  // Only the missing-file text names the file, so its %1 is filled in with the dropped path; the
  // other texts are compared as they stand.
  QCOMPARE(lines[0], text.contains(QStringLiteral("%1")) ? text.arg(Q(dropped)) : text);
  QCOMPARE(lines[1], QStringLiteral("Журнал: ") + Q(Folder() / "P.log"));
  QCOMPARE(shown_[0].caption, QStringLiteral("Ошибка транслятора"));
  QCOMPARE(shown_[0].kind, MessageKind::Error);
  QCOMPARE(shown_[0].progress, progress);
  QCOMPARE(frame->ProgressBar()->value(), 0);
  // For failures at stage 0 the whole log part is known in advance; for the controller failure
  // only its beginning is compared.
  if (progress == 0) {
    QCOMPARE(shown_[0].details, details);
  } else {
    QVERIFY2(shown_[0].details.startsWith(details), qPrintable(shown_[0].details));
  }
}

// Without a replacement the failure appears in the message box, the log's part unfoldable below
// it, converted from the log's code page.
void UploaderUiTest::failureBoxOffersTheStagesPartOfTheLog() {
  const fs::path dropped = Folder() / "P.dvp";
  test::WriteDvp(dropped, {0x8405});
  CMainFrame frame;
  frame.EmulationBox()->setChecked(true);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame));
  QString text, details;
  QStringList buttons;
  int icon = -1;
  // As in the message box test, the zero timer reads the modal box from inside its event loop and
  // then accepts it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    details = box->detailedText();
    icon = box->icon();
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) buttons << button->text();
    box->accept();
  });
  // Called directly rather than through Drop, so the load and its box both happen inside this
  // call.
  frame.OnDropFiles({Q(dropped)});
  QCOMPARE(text, QStringLiteral("Возникли ошибки при трансляции dvp-файла\nЖурнал: ") + Q(Folder() / "P.log"));
  QCOMPARE(details, QStringLiteral("0000:\tНеизвестная команда (0x8000).\n"
                                   "___________________________\nОшибок - 1\tСтрок - 1\n\n"));
  QCOMPARE(icon, int(QMessageBox::Critical));
  // Qt's own button speaks the window's language too.
  QVERIFY2(buttons.contains(QStringLiteral("Показать подробности...")), qPrintable(buttons.join(", ")));
  QVERIFY2(test::ReadBytes(Folder() / "P.log").find("\xcd\xe5\xe8\xe7\xe2") != std::string::npos,
           "the log itself is Windows-1251 (\"Неизв\")");
}

// A debugger of the same user listens; the load asks it to let go of the port before the load
// creates its first file, and neither a stale socket nor a debugger that never answers stops it.
void UploaderUiTest::debuggerLetsGoBeforeTheLoadOpensAnyFile() {
  const fs::path program = Folder() / "P.dvp";
  fs::copy_file(QUILLON_EXAMPLE_PROGRAM, program);
  // Atomic because the callback runs on the serving thread while the test thread reads the values.
  std::atomic<int> asked{0};
  std::atomic<bool> logExistedWhenAsked{false};
  DisconnectListener listener([&] {
    ++asked;
    if (fs::exists(Folder() / "P.log") || fs::exists(Folder() / "P.melsec")) logExistedWhenAsked = true;
  });
  QVERIFY2(listener.IsOpen(), listener.Error().c_str());
  std::thread serving([&] { listener.Serve(); });
  // Bound and closed at once, this leaves a name with no listener behind it; the load must remove
  // it.
  const fs::path stale = DisconnectFolder() / (std::string(kDisconnectMessageName) + ".stale");
  { RawSocket gone(stale); QVERIFY(gone.Bound()); }
  // This socket listens but never accepts, so a request sent to it gets no answer; the load must
  // still finish.
  RawSocket silent(DisconnectFolder() / (std::string(kDisconnectMessageName) + ".silent"));
  QVERIFY(silent.Bound());

  auto frame = NewFrame();
  frame->EmulationBox()->setChecked(true);
  Drop(*frame, {program});
  // Stop ends Serve, so the serving thread can be joined.
  listener.Stop();
  serving.join();

  // Exactly one request reached the real listener, despite the stale and silent names beside it.
  QCOMPARE(asked.load(), 1);
  QVERIFY2(!logExistedWhenAsked, "no file of the load exists while the debugger disconnects");
  // symlink_status examines the entry itself, so any leftover entry of that name counts.
  QVERIFY(!fs::exists(fs::symlink_status(stale)));
  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].text, QStringLiteral("Проект успешно загружен в эмулятор."));
  QVERIFY(fs::exists(Folder() / "P.log"));
}

// How a debugger's dialog listens: a socket notifier on the listener's descriptor, polled on the
// event loop's thread, while a loader asks from elsewhere.
void UploaderUiTest::listenerWorksFromTheEventLoop() {
  int handled = 0;
  DisconnectListener listener([&] { ++handled; });
  QVERIFY(listener.IsOpen());
  // The notifier fires on this thread when the listener's descriptor is readable, and Poll handles
  // the pending request there.
  QSocketNotifier notifier(listener.Descriptor(), QSocketNotifier::Read);
  connect(&notifier, &QSocketNotifier::activated, [&] { listener.Poll(); });

  std::atomic<bool> done{false};
  DisconnectOutcome outcome;
  // The request runs on another thread, because only this thread's event loop, through the
  // notifier, can answer it.
  std::thread loader([&] {
    std::ostringstream diagnostics;
    outcome = RequestDisconnect(diagnostics, std::chrono::seconds(10));
    done = true;
  });
  // QTRY keeps running the event loop, which lets the notifier fire, until the loader is done or
  // 20 seconds have passed.
  QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
  loader.join();
  QCOMPARE(handled, 1);
  // The single handled request is also the only one answered.
  QCOMPARE(outcome.answered, 1);
}

int main(int argc, char** argv) {
  // Everything the window and the load touch outside the current folder goes into this folder.
  const test::WindowTestHome home;

  CuploaderApp app(argc, argv);
  // Runs once the application object exists and before any test; if it fails, no test runs and the
  // exit code is 1.
  if (!test::SettingsStayAtHome(home, "uploader")) return 1;
  UploaderUiTest test;
  // qExec runs every private slot in declaration order, with init and cleanup around each, and the
  // data functions feeding their rows.
  return QTest::qExec(&test, argc, argv);
}

#include "UploaderUiTest.moc"
