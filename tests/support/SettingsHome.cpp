#include "SettingsHome.h"

#include <QSettings>
#include <QtGlobal>

#include "SettingsNames.h"

namespace quillon::test {

bool SettingsStayAtHome(const WindowTestHome& home, const QString& application) {
  // A QSettings built only to ask where its file would be; the trailing slash stops a sibling
  // folder with the same prefix from passing.
  const QString file = QSettings(QString::fromLatin1(kOrganisation), application).fileName();
  if (!file.startsWith(QString::fromStdString(home.Path().string()) + QLatin1Char('/'))) {
    qCritical("the settings would go to %s", qPrintable(file));
    return false;
  }
  return true;
}

}  // namespace quillon::test
