#include "shell/qt/interface_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace quorvane::shell::qt {

namespace {

struct Text {
  const char* context;
  const char* source;
  const char* translation;
};

// Texts of Qt 6.4 that Debian's Russian catalogs do not carry: the web engine's file chooser
// names its filter, and the file dialog's type column names folders, through these.
constexpr Text kRussian[] = {
    {"FilePickerController", "Accepted types (%1)", "Допустимые типы (%1)"},
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "Symbolic Link", "Символьная ссылка"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестный"},
};

class MissingTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source) return {};
    for (const Text& text : kRussian) {
      if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.source) == 0) {
        return QString::fromUtf8(text.translation);
      }
    }
    return {};
  }
};

bool install_catalog(const QString& name) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace

void use_interface_language(const std::string& language) {
  QLocale::setDefault(QLocale(QString::fromStdString(language)));
}

std::string engine_language_switch(const std::string& language) { return "--lang=" + language; }

bool install_interface_translations(const std::string& language) {
  const QString tag = QString::fromStdString(language);
  if (!install_catalog("qt_" + tag)) return false;
  install_catalog("qtwebengine_" + tag);
  // Installed last, asked first: it answers only for what it carries.
  if (language == "ru") QCoreApplication::installTranslator(new MissingTexts(QCoreApplication::instance()));
  return true;
}

}  // namespace quorvane::shell::qt
