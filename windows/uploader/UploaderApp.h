#pragma once
// The loader's application object: the one QApplication of the process, which creates and
// shows the main window.
#include <QApplication>
#include <QString>

#include <memory>

namespace quillon {

class CMainFrame;

class CuploaderApp : public QApplication {
  Q_OBJECT

 public:
  // The window title.
  static const QString& Title();

  CuploaderApp(int& argc, char** argv);
  ~CuploaderApp() override;

  // Creates the main window (which takes dropped files) with its title and icon and shows it.
  // Returns false when the window could not be made.
  bool InitInstance();

  CMainFrame* MainFrame() const { return mainFrame_.get(); }

 private:
  std::unique_ptr<CMainFrame> mainFrame_;
};

}  // namespace quillon
