#pragma once
// The loader's main window: a small, fixed, always-on-top frame with the target choice in a bar
// at the top (the port box and the emulation box), a picture in the middle and a progress bar
// filling the status bar. A file dropped on it is loaded (the first one of a drop); the window
// remembers the selected port and its position.
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

#include "DataFile.h"
#include "LoadReporter.h"
#include "LoadTarget.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QStatusBar;

namespace quillon {

class CMainFrame : public QMainWindow, public LoadReporter {
  Q_OBJECT

 public:
  // Shows the outcome of a load to the user and returns when the user has seen it. `details`,
  // when not empty, is what the user may unfold below the text.
  using MessageSink =
      std::function<void(const QString& text, const QString& caption, MessageKind kind, const QString& details)>;

  // The outer size of the window, frame and caption included.
  static constexpr QSize kWindowSize{200, 263};
  // Where the picture's top left corner lies, in the window's client coordinates.
  static constexpr QPoint kPictureOrigin{22, 46};
  static constexpr int kPorts = 8;  // "COM1" to "COM8"

  // Reads the saved position, builds the controls and selects the saved port. `picture` is the
  // picture to draw; when it cannot be read, nothing is drawn.
  explicit CMainFrame(const std::filesystem::path& picture = FindDataFile("mesh.png"));
  ~CMainFrame() override;

  // Runs the load on the first of `files`; the others are ignored.
  void OnDropFiles(const QStringList& files);

  // The target the controls select: the emulator while the emulation box is checked, else the
  // selected port at the controller's rate (port 0 when no port is selected).
  LoadTarget Target() const;
  // The selected entry of the port box: the entry whose name the box shows (typed names count,
  // in any case), -1 when it shows none.
  int PortIndex() const;

  // Replaces the message box, for example to see the messages without a modal loop.
  void SetMessageSink(MessageSink sink);

  QWidget* Bar() const { return bar_; }
  QComboBox* PortBox() const { return portBox_; }
  QCheckBox* EmulationBox() const { return emulationBox_; }
  QProgressBar* ProgressBar() const { return progress_; }
  const QImage& Picture() const { return picture_; }

  // LoadReporter: the progress bar counts the finished stages; the outcome goes to the message
  // sink (a message box owned by this window unless replaced). A failure keeps the stage's text
  // as its first line, names the log below it and offers the failing stage's part of the log
  // as the details.
  void Progress(int finishedStages) override;
  void Message(const std::wstring& text, const std::wstring& caption, MessageKind kind) override;
  void Failure(const LoadFailure& failure) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildBar();
  void OnEmulationToggled(bool checked);
  void SaveSettings();
  void FitWindowSize();
  void Show(const QString& text, const QString& caption, MessageKind kind, const QString& details);
  void ShowMessageBox(const QString& text, const QString& caption, MessageKind kind, const QString& details);

  QWidget* bar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QImage picture_;
  QCheckBox* emulationBox_ = nullptr;
  QComboBox* portBox_ = nullptr;
  MessageSink messageSink_;
};

}  // namespace quillon
