/*
 * Sets the application's names and Russian Qt texts on construction, then InitInstance builds the
 * main window, gives it the icon and title and shows it; main calls InitInstance before exec.
 */
#include "UploaderApp.h"

#include <QIcon>

#include "MainFrame.h"
#include "RussianQtTexts.h"
#include "SettingsNames.h"

namespace quillon {

const QString& CuploaderApp::Title() {
  static const QString title = QStringLiteral("Загрузчик ПЛК 1.1.2");
  return title;
}

CuploaderApp::CuploaderApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QString::fromLatin1(kOrganisation));
  setApplicationName(QString::fromLatin1(kUploaderApplication));
  // The desktop entry, so that desktops show the entry's icon and name for the window.
  setDesktopFileName(QStringLiteral("quillon-uploader"));
  InstallRussianQtTexts(*this);
}

CuploaderApp::~CuploaderApp() = default;

bool CuploaderApp::InitInstance() {
  mainFrame_ = std::make_unique<CMainFrame>();
  const QIcon icon(QStringLiteral(":/uploader/uploader.png"));
  // A missing icon resource fails start-up: the window already exists but is never shown.
  if (icon.isNull()) return false;
  setWindowIcon(icon);
  // The window gets the icon too, not just the application.
  mainFrame_->setWindowIcon(icon);
  mainFrame_->setWindowTitle(Title());
  mainFrame_->show();
  return true;
}

}  // namespace quillon
