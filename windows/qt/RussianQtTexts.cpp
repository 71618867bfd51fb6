/*
 * Supplies Russian texts for Qt's own widgets by stacking two translators: Qt's qtbase Russian
 * catalogue, and a fixed table answered by OwnTranslator. The table is matched on exact context
 * and source; the key list exposes the same table as "context|text" lines.
 */
#include "RussianQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <cstring>

namespace quillon {
namespace {

// Qt's texts that our windows show, as Qt writes them (context, text) with our Russian.
struct OwnText {
  const char* context;
  const char* source;
  const char* russian;
};
// Lookup uses strcmp, so context and source must equal Qt's strings byte for byte, ampersands
// included; an entry worded differently is never found.
constexpr OwnText kOwnTexts[] = {
    {"QMessageBox", "Show Details...", "Показать подробности..."},
    {"QMessageBox", "Hide Details...", "Скрыть подробности..."},
    {"QPlatformTheme", "OK", "OK"},
    {"QLineEdit", "&Undo", "&Отменить действие"},
    {"QLineEdit", "&Redo", "&Повторить действие"},
    {"QLineEdit", "Cu&t", "&Вырезать"},
    {"QLineEdit", "&Copy", "&Копировать"},
    {"QLineEdit", "&Paste", "В&ставить"},
    {"QLineEdit", "Delete", "Удалить"},
    {"QLineEdit", "Select All", "Выделить всё"},
    {"QWidgetTextControl", "&Undo", "&Отменить действие"},
    {"QWidgetTextControl", "&Redo", "&Повторить действие"},
    {"QWidgetTextControl", "Cu&t", "&Вырезать"},
    {"QWidgetTextControl", "&Copy", "&Копировать"},
    {"QWidgetTextControl", "Copy &Link Location", "Скопировать &адрес ссылки"},
    {"QWidgetTextControl", "&Paste", "В&ставить"},
    {"QWidgetTextControl", "Delete", "Удалить"},
    {"QWidgetTextControl", "Select All", "Выделить всё"},
};

class OwnTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    // A null context or source cannot match; returning an empty string tells Qt to ask the next
    // translator.
    if (context == nullptr || source == nullptr) return {};
    for (const OwnText& text : kOwnTexts) {
      if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, source) == 0) {
        return QString::fromUtf8(text.russian);
      }
    }
    return {};
  }

  // This translator loads no file, so the base class would otherwise report it empty.
  bool isEmpty() const override { return false; }
};

}  // namespace

bool InstallRussianQtTexts(QCoreApplication& application, const QString& folder) {
  // The translator asked last is the one installed first: ours answers only what Qt's lacks.
  application.installTranslator(NewOwnRussianQtTexts(&application));
  // Parented to the application, so once installed it is freed with it; on a failed load it is
  // deleted at once.
  auto* qt = new QTranslator(&application);
  const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // Looks in that folder for qtbase_ru_RU and its shorter language fallbacks.
  if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), where)) {
    delete qt;
    return false;
  }
  application.installTranslator(qt);
  return true;
}

QTranslator* NewOwnRussianQtTexts(QObject* parent) { return new OwnTranslator(parent); }

QStringList OwnRussianQtTextKeys() {
  QStringList keys;
  // E.g. "QLineEdit|Delete".
  for (const OwnText& text : kOwnTexts) keys << QString::fromLatin1(text.context) + '|' + QString::fromLatin1(text.source);
  return keys;
}

bool InstallRussianQtTexts(QCoreApplication& application) { return InstallRussianQtTexts(application, QString()); }

}  // namespace quillon
