/*
 * Connects the dialog and opener services to Qt. Both factories return a callable that keeps no
 * state between calls. A save request builds a self-deleting dialog, which reports the choice
 * later through the done callback, while a launch request turns its target into a URL and returns
 * a status at once.
 */
#include "shell/services/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace quorvane::shell::services {

std::string save_start_path(const std::string& default_path) {
  const QString given = QString::fromStdString(default_path);
  if (QFileInfo(given).isAbsolute()) return default_path;
  // A relative default such as "report.pdf" is joined to this folder, giving for instance
  // /home/u/Downloads/report.pdf. Qt may name a folder that was never created, hence the check on
  // disk as well as for an empty answer.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return QDir(folder).filePath(given).toStdString();
}

SavePicker qt_save_picker() {
  return [](const SaveRequest& request, std::function<void(std::optional<std::string>)> done) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                                   QString::fromStdString(save_start_path(request.default_path)));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& f : request.filters) {
      QStringList patterns;
      // Extensions come without a dot: a filter named "Images" with png and jpg becomes "Images
      // (*.png *.jpg)", the form in which Qt reads the patterns from the brackets.
      for (const auto& e : f.extensions) patterns << "*." + QString::fromStdString(e);
      filters << QString::fromStdString(f.name) + " (" + patterns.join(' ') + ")";
    }
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    // Exactly one answer, whichever way the dialog closes.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& file) {
      if (*answered) return;
      *answered = true;
      done(file.toStdString());
    });
    // finished is emitted for an accepted dialog too, so the choice gets through only because
    // fileSelected comes first and sets the shared flag. On cancel no file is selected, and this
    // handler answers with nullopt.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
      if (*answered) return;
      *answered = true;
      done(std::nullopt);
    });
    // open() returns at once, so request is gone by the time the user answers; the handlers hold
    // their own copies of done and the flag.
    dialog->open();
  };
}

Launcher desktop_launcher() {
  return [](const std::string& target, bool is_path) -> platform::Status {
    // fromLocalFile keeps characters such as # and ? as part of the file name, where URL parsing
    // would split the name at them. StrictMode makes a malformed address invalid instead of
    // letting Qt repair it.
    const QUrl url = is_path ? QUrl::fromLocalFile(QString::fromStdString(target))
                             : QUrl(QString::fromStdString(target), QUrl::StrictMode);
    if (!url.isValid()) return platform::Status::failure("Failed to open " + target + ": not a valid address");
    if (!QDesktopServices::openUrl(url)) return platform::Status::failure("Failed to open " + target);
    return platform::Status::success();
  };
}

}  // namespace quorvane::shell::services
