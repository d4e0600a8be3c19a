#include "shell/qt/interface_language.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <iterator>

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

// Qt's file dialog lists sizes and dates in the system's locale, the desktop's, whatever the
// default: this model between the dialog and its files writes them in the interface's.
class FilesInLanguage : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    QVariant shown = QIdentityProxyModel::data(index, role);
    const int column = index.column();
    if (role != Qt::DisplayRole || (column != kSize && column != kModified) || shown.toString().isEmpty()) return shown;
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return shown;
    const QModelIndex file = mapToSource(index);
    const QLocale language;
    if (column == kSize) return file_size_text(files->size(file));
    return language.toString(files->lastModified(file), QLocale::ShortFormat);
  }

  static constexpr int kSize = 1, kModified = 3;  // QFileSystemModel's columns
};

// Each file dialog, when it shows: its list in the interface's language, the size and date
// columns, which it sizes for the C locale's texts ("128.88 GB"), as wide as the longest texts of
// the interface's, the type column as wide as the folder's longest type once it is listed, and the
// dialog, which opens about 550 px wide, as wide as its columns need (within its screen).
class FileDialogsInLanguage : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->proxyModel()) adapt(dialog);
    }
    return false;
  }

 private:
  static void adapt(QFileDialog* dialog) {
    dialog->setProxyModel(new FilesInLanguage(dialog));
    auto* view = dialog->findChild<QTreeView*>("treeView");
    if (!view) return;
    const auto fit = [view](int column, const QStringList& samples) {
      int width = 0;
      for (const QString& sample : samples) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = sample;
        width =
            std::max(width, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width());
      }
      if (view->header()->sectionSize(column) < width) view->header()->resizeSection(column, width);
    };
    const QLocale language;
    QStringList sizes;
    for (qint64 bytes : {qint64(1023), qint64(1023) << 10, qint64(1023) << 20, qint64(1023) << 30}) {
      sizes << file_size_text(bytes);
    }
    fit(FilesInLanguage::kSize, sizes);
    fit(FilesInLanguage::kModified,
        {language.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat)});
    widen(dialog, view, false);
    if (auto* files = dialog->findChild<QFileSystemModel*>()) {
      QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [dialog, view] {
        const int before = view->header()->sectionSize(kType);
        view->resizeColumnToContents(kType);
        if (view->header()->sectionSize(kType) < before) view->header()->resizeSection(kType, before);
        widen(dialog, view, true);
      });
    }
  }

  // The dialog grows by what its columns lack of the list's width, and stays on its screen. As
  // it shows (`placed` false) it only grows: QDialog then centres it over its window, which it
  // skips for a dialog moved before. Once placed it grows about its centre.
  static void widen(QFileDialog* dialog, QTreeView* view, bool placed) {
    const int lacking = view->header()->length() - view->viewport()->width();
    if (lacking <= 0) return;
    const QRect screen = dialog->screen()->availableGeometry();
    const int frame = dialog->frameGeometry().width() - dialog->width();
    const int width = std::min(dialog->width() + lacking, screen.width() - frame);
    // A window's position is its frame's.
    QRect at = dialog->frameGeometry();
    dialog->resize(width, dialog->height());
    if (!placed) return;
    const int centre = at.center().x();
    at.setWidth(width + frame);
    at.moveLeft(centre - at.width() / 2);
    at.moveRight(std::min(at.right(), screen.right()));
    at.moveLeft(std::max(at.left(), screen.left()));
    dialog->move(at.topLeft());
  }

  static constexpr int kType = 2;  // QFileSystemModel's column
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

QString file_size_text(qint64 bytes) {
  const QLocale language;
  // Qt 6.4's Russian data writes "161 байты" and "2,15 KiB"; a Russian file list reads
  // "161 байт", "2,15 КБ".
  if (language.language() != QLocale::Russian) return language.formattedDataSize(bytes);
  if (bytes < 1024) {
    const qint64 tens = bytes % 100, ones = bytes % 10;
    const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
    return language.toString(bytes) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
  }
  static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ", "ПБ", "ЭБ"};
  double value = double(bytes) / 1024;
  std::size_t unit = 0;
  for (; value >= 1024 && unit + 1 < std::size(kUnits); ++unit) value /= 1024;
  QString number = language.toString(value, 'f', 2);
  const QString zero = language.zeroDigit(), point = language.decimalPoint();
  while (number.endsWith(zero)) number.chop(zero.size());
  if (number.endsWith(point)) number.chop(point.size());
  return number + ' ' + QString::fromUtf8(kUnits[unit]);
}

std::string engine_language_switch(const std::string& language) { return "--lang=" + language; }

bool install_interface_translations(const std::string& language) {
  const QString tag = QString::fromStdString(language);
  if (!install_catalog("qt_" + tag)) return false;
  install_catalog("qtwebengine_" + tag);
  // Installed last, asked first: it answers only for what it carries.
  if (language == "ru") QCoreApplication::installTranslator(new MissingTexts(QCoreApplication::instance()));
  static FileDialogsInLanguage* dialogs = nullptr;
  if (!dialogs) {
    dialogs = new FileDialogsInLanguage(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(dialogs);
  }
  return true;
}

}  // namespace quorvane::shell::qt
