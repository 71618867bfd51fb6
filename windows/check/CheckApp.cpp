#include "CheckApp.h"

#include <QIcon>

#include "CheckDlg.h"
#include "RussianQtTexts.h"
#include "SettingsNames.h"

namespace quillon {

CCheckApp::CCheckApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QString::fromLatin1(kOrganisation));
  setApplicationName(QString::fromLatin1(kCheckApplication));
  // The desktop entry, so that desktops show the entry's icon and name for the window.
  setDesktopFileName(QStringLiteral("quillon-check"));
  InstallRussianQtTexts(*this);
}

CCheckApp::~CCheckApp() = default;

bool CCheckApp::InitInstance() {
  const QIcon icon(QStringLiteral(":/check/check.png"));
  if (icon.isNull()) return false;
  setWindowIcon(icon);
  m_dialog = std::make_unique<CCheckDlg>(m_library);
  m_pDialog = m_dialog.get();
  m_pDialog->show();
  return true;
}

}  // namespace quillon
