// The web engine's own open dialog, opened by a click on a file input, as the host sets up the
// interface's language: its filter, its folders and its files' sizes read in Russian whatever
// the desktop's LANG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryFile>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <string>

#include "shell/qt/interface_language.h"

namespace quorvane::shell::qt {
namespace {

QFileDialog* open_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Runs the loop until `done`; the limit only stops a broken run from hanging.
template <typename Done>
bool run_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

void click(QWidget* target, QPoint at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

TEST(EngineDialog, TheFileInputsOpenDialogSpeaksTheInterfacesLanguage) {
  QWebEngineView view;
  view.resize(400, 200);
  bool loaded = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  view.setHtml(
      R"(<input type="file" accept="image/png" style="position:fixed;left:0;top:0;width:400px;height:200px">)");
  view.show();
  ASSERT_TRUE(run_until([&] { return loaded && view.focusProxy(); }));

  QStringList filters;
  QString folder_type, size;
  // A file of 161 bytes, whose size the dialog's list shows.
  QTemporaryFile file(QDir::tempPath() + "/quorvane-engine-dialog-XXXXXX.txt");
  ASSERT_TRUE(file.open());
  file.write(QByteArray(161, 'x'));
  file.flush();
  // The dialog runs its own loop inside the click; it is read and closed from a timer.
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] {
    QFileDialog* dialog = open_dialog();
    if (!dialog) return;
    filters = dialog->nameFilters();
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
      folder_type = model->type(model->index(QDir::tempPath()));
      if (auto* shown = dialog->proxyModel())
        size = shown->mapFromSource(model->index(file.fileName(), 1)).data().toString();
    }
    dialog->reject();
    reader.stop();
  });
  reader.start(50);
  // The page takes input once it has drawn; until then a click is lost, so click again.
  auto last_click = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(run_until([&] {
    if (!reader.isActive()) return true;
    if (std::chrono::steady_clock::now() - last_click > std::chrono::seconds(1)) {
      last_click = std::chrono::steady_clock::now();
      click(view.focusProxy(), QPoint(100, 100));
    }
    return false;
  }));
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().startsWith(QString::fromUtf8("Допустимые типы ("))) << filters.front().toStdString();
  EXPECT_EQ(folder_type.toStdString(), "Папка");
  EXPECT_EQ(size.toStdString(), "161 байт");
}

}  // namespace
}  // namespace quorvane::shell::qt

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the host starts: the language before the application, the engine's switch among the
  // arguments, the translations once it exists.
  quorvane::shell::qt::use_interface_language("ru");
  static std::string language = quorvane::shell::qt::engine_language_switch("ru");
  char* qt_argv[] = {argv[0], language.data(), nullptr};
  int qt_argc = 2;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(qt_argc, qt_argv);
  if (!quorvane::shell::qt::install_interface_translations("ru")) return 1;
  return RUN_ALL_TESTS();
}
