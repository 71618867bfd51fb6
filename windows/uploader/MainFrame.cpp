#include "MainFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <iostream>

#include "DialogUnits.h"
#include "DisconnectRequest.h"
#include "LoadPipeline.h"
#include "PortTips.h"
#include "ScreenPlaces.h"
#include "SettingsNames.h"

namespace quillon {
namespace {

// Where the window keeps its settings: SettingsNames.h (organisation, application, group).
constexpr char kPortKey[] = "COMName";  // index into the port box (0 is COM1), -1 for none
constexpr char kLeftKey[] = "X";
constexpr char kTopKey[] = "Y";

// The top bar and its controls, in dialog units of the bar's font ("MS Shell Dlg" 8 point: the
// platform's dialog font at 8 points). The bar's width is the window's.
constexpr int kBarFontPoints = 8;
constexpr QRect kBarUnits{0, 0, 128, 26};
constexpr QRect kPortBoxUnits{12, 6, 48, 30};  // the height includes the dropped-down list
constexpr QRect kEmulationBoxUnits{72, 7, 49, 10};

Qt::WindowFlags FrameFlags() {
  // A caption with a system menu and a close button, no minimising or maximising; above every
  // other window.
  return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
}

QString PathToQString(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path QStringToPath(const QString& name) {
#ifdef _WIN32
  return std::filesystem::path(name.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.append(url.toLocalFile());
  }
  return files;
}

// A status bar whose only content is a child that covers all of it.
class FilledStatusBar : public QStatusBar {
 public:
  using QStatusBar::QStatusBar;
  void Fill(QWidget* child) {
    child_ = child;
    child_->setGeometry(rect());
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QStatusBar::resizeEvent(event);
    if (child_ != nullptr) child_->setGeometry(rect());
  }

 private:
  QWidget* child_ = nullptr;
};

}  // namespace

CMainFrame::CMainFrame(const std::filesystem::path& picture) : QMainWindow(nullptr, FrameFlags()) {
  // A missing or unreadable picture leaves the image empty; then nothing is drawn.
  picture_.load(PathToQString(picture));

  QSettings settings(kOrganisation, kUploaderApplication);
  settings.beginGroup(kUploaderControlsGroup);
  // A saved position counts only when neither edge is 0 and the title bar still lies on a screen;
  // otherwise the platform places the window.
  const int left = settings.value(kLeftKey, 0).toInt();
  const int top = settings.value(kTopKey, 0).toInt();
  if (left != 0 && top != 0 && TitleBarReachable(QRect(QPoint(left, top), kWindowSize))) move(left, top);
  FitWindowSize();

  BuildBar();
  setMenuWidget(bar_);

  auto* statusBar = new FilledStatusBar(this);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setSizeGripEnabled(false);
  progress_ = new QProgressBar(statusBar);
  progress_->setObjectName(QStringLiteral("progressBar"));
  progress_->setTextVisible(false);
  progress_->setValue(0);
  statusBar->Fill(progress_);
  statusBar_ = statusBar;
  setStatusBar(statusBar_);

  // A saved index outside the list selects nothing.
  const int port = settings.value(kPortKey, 0).toInt();
  portBox_->setCurrentIndex(port >= 0 && port < kPorts ? port : -1);

  connect(emulationBox_, &QCheckBox::toggled, this, &CMainFrame::OnEmulationToggled);
  setAcceptDrops(true);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildBar() {
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("bar"));
  bar_->setAutoFillBackground(true);
  QFont font = QApplication::font();
  font.setPointSize(kBarFontPoints);
  bar_->setFont(font);
  // The bar is as wide as the window; a font wider than the usual dialog font would push the
  // emulation box off it.
  const QSize base = FitBaseUnits(DialogBaseUnits(font), kBarUnits.width(), kWindowSize.width());
  bar_->setFixedHeight(MapDialogRect(kBarUnits, base).height());

  portBox_ = new QComboBox(bar_);
  portBox_->setObjectName(QStringLiteral("portBox"));
  portBox_->setEditable(true);
  portBox_->setInsertPolicy(QComboBox::NoInsert);  // typing chooses an entry, never adds one
  portBox_->setCompleter(nullptr);
  for (int port = 1; port <= kPorts; ++port) portBox_->addItem(QStringLiteral("COM%1").arg(port));
  ShowPortDevices(*portBox_);
  // The template's height is that of the box with its list dropped down; closed, the box is as
  // high as its font needs.
  const QRect portRect = MapDialogRect(kPortBoxUnits, base);
  portBox_->setGeometry(portRect.x(), portRect.y(), portRect.width(), portBox_->sizeHint().height());

  emulationBox_ = new QCheckBox(QStringLiteral("Эмуляция"), bar_);
  emulationBox_->setObjectName(QStringLiteral("emulationBox"));
  // Its text may need more room in another font than in the one the layout was made for; the
  // box takes it where the window has it.
  QRect emulationRect = MapDialogRect(kEmulationBoxUnits, base);
  emulationRect.setWidth(std::clamp(emulationBox_->sizeHint().width(), emulationRect.width(),
                                    std::max(emulationRect.width(), kWindowSize.width() - emulationRect.x())));
  emulationBox_->setGeometry(emulationRect);
}

void CMainFrame::OnEmulationToggled(bool checked) { portBox_->setEnabled(!checked); }

int CMainFrame::PortIndex() const { return portBox_->findText(portBox_->currentText(), Qt::MatchFixedString); }

LoadTarget CMainFrame::Target() const { return ChooseTarget(emulationBox_->isChecked(), PortIndex()); }

void CMainFrame::SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }

void CMainFrame::OnDropFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  try {
    RunLoad(QStringToPath(files.front()), Target(), *this, [] { RequestDisconnect(std::cerr); });
  } catch (...) {
    // Not a stage failure (those the load reports itself), such as memory running out: the files
    // are closed already; say what happened rather than let it through the event loop.
    Progress(0);
    Message(UnexpectedLoadErrorText(std::current_exception()), QCoreApplication::applicationName().toStdWString(),
            MessageKind::Error);
  }
}

void CMainFrame::Progress(int finishedStages) {
  progress_->setRange(0, kLoadStages);
  progress_->setValue(finishedStages);
}

void CMainFrame::Message(const std::wstring& text, const std::wstring& caption, MessageKind kind) {
  Show(QString::fromStdWString(text), QString::fromStdWString(caption), kind, QString());
}

void CMainFrame::Failure(const LoadFailure& failure) {
  QString text = QString::fromStdWString(failure.text);
  if (!failure.log.empty()) text += QStringLiteral("\nЖурнал: ") + QDir::toNativeSeparators(PathToQString(failure.log));
  Show(text, QString::fromStdWString(failure.caption), MessageKind::Error,
       QString::fromStdWString(failure.logSection));
}

void CMainFrame::Show(const QString& text, const QString& caption, MessageKind kind, const QString& details) {
  if (messageSink_) {
    messageSink_(text, caption, kind, details);
  } else {
    ShowMessageBox(text, caption, kind, details);
  }
}

void CMainFrame::ShowMessageBox(const QString& text, const QString& caption, MessageKind kind,
                                const QString& details) {
  QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                  QMessageBox::Ok, this);
  // The box shows its text as plain text, so that a path is never taken for markup.
  box.setTextFormat(Qt::PlainText);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

void CMainFrame::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(kPictureOrigin, picture_);
}

void CMainFrame::SaveSettings() {
  QSettings settings(kOrganisation, kUploaderApplication);
  settings.beginGroup(kUploaderControlsGroup);
  settings.setValue(kPortKey, PortIndex());
  const QPoint corner = FrameRect(*this).topLeft();
  settings.setValue(kLeftKey, corner.x());
  settings.setValue(kTopKey, corner.y());
  settings.sync();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  SaveSettings();
  QMainWindow::closeEvent(event);
}

// The size is that of the whole window; the frame that the window manager adds is known only
// once the window is on the screen, so the client area is fitted again then.
void CMainFrame::FitWindowSize() {
  const QMargins frame = FrameMargins(*this);
  const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize client = kWindowSize - decoration;
  if (minimumSize() != client || maximumSize() != client) setFixedSize(client);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitWindowSize();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitWindowSize();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The drop itself only takes the names: the load runs right after it, once the drag is over, so
// that the program the files came from is not kept waiting for the whole load.
void CMainFrame::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  QMetaObject::invokeMethod(this, [this, files] { OnDropFiles(files); }, Qt::QueuedConnection);
}

}  // namespace quillon
