#pragma once
// The debugger's application object: the one QApplication of the process, which creates the
// dialog, its only main window, and shows it.
#include <QApplication>

#include <memory>

#include "ControllerLibrary.h"

namespace quillon {

class CCheckDlg;

class CCheckApp : public QApplication {
  Q_OBJECT

 public:
  CCheckApp(int& argc, char** argv);
  ~CCheckApp() override;

  // Creates the dialog, disconnected, and shows it. Returns false when it could not be made.
  bool InitInstance();

  CCheckDlg* m_pDialog = nullptr;

 private:
  ControllerLibrary m_library;
  std::unique_ptr<CCheckDlg> m_dialog;
};

}  // namespace quillon
