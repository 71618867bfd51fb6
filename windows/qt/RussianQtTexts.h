#pragma once
// Qt draws some texts of its own inside our windows: the buttons of a message box that opens
// its details, the menu of an edit box. The windows speak Russian whatever the desktop's
// language, so these texts come from Qt's Russian translation; where that translation is not
// installed, from our own few texts for the buttons and menus the windows show.
#include <QStringList>

class QCoreApplication;
class QObject;
class QTranslator;

namespace quillon {

// Installs both into `application`: Qt's translation from `folder` (Qt's own translations
// folder when empty) and our texts beneath it. True when Qt's translation was found.
bool InstallRussianQtTexts(QCoreApplication& application, const QString& folder);
bool InstallRussianQtTexts(QCoreApplication& application);

// Our own texts alone, as a translator owned by `parent`; and the (context, text) pairs of Qt's
// that it answers, a line each as "context|text".
QTranslator* NewOwnRussianQtTexts(QObject* parent);
QStringList OwnRussianQtTextKeys();

}  // namespace quillon
