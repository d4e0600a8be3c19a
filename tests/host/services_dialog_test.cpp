// The real save dialog under Xvfb, driven the way a user would: pick a file, or cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QScreen>
#include <QSettings>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>

#include "shell/qt/interface_language.h"
#include "shell/services/qt_desktop.h"
#include "shell/services/test_call.h"
#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

namespace fs = std::filesystem;

QFileDialog* open_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Waits for the dialog and hands it to `act`; then waits for the answer. The limits only stop a
// broken run from hanging.
std::shared_ptr<testing_support::Answer> save(DialogService& service, nlohmann::json options,
                                              std::function<void(QFileDialog*)> act) {
  auto answer = testing_support::invoke(service, "save", {{"options", std::move(options)}});
  for (int i = 0; i < 2000 && !answer->answered; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (QFileDialog* d = open_dialog(); d && act) {
      act(d);
      act = nullptr;
    }
  }
  EXPECT_TRUE(answer->answered);
  return answer;
}

TEST(SaveDialog, ThePickedFileAndNothingElseJoinsTheScope) {
  const fs::path dir = fs::canonical(testing_support::temp_dir("save-dialog"));
  auto runtime = std::make_shared<RuntimeFileScope>();
  DialogService service(runtime, qt_save_picker());
  const std::string target = (dir / "received.bin").string();

  auto picked = save(service, {{"title", "Сохранить файл"}, {"defaultPath", (dir / "suggested.bin").string()}},
                     [&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Сохранить файл"));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    // Typed into the name field, as a user would.
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("received.bin");
    QMetaObject::invokeMethod(d, "accept");
  });
  ASSERT_TRUE(picked->ok) << picked->value;
  EXPECT_EQ(picked->value, target);
  EXPECT_TRUE(runtime->allows(*resolve_tested_path(target)));
  EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / "suggested.bin").string())));

  auto cancelled = save(service, {{"defaultPath", (dir / "other.bin").string()}}, [](QFileDialog* d) { d->reject(); });
  ASSERT_TRUE(cancelled->ok);
  EXPECT_EQ(cancelled->value, nullptr);
  EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / "other.bin").string())));
  fs::remove_all(dir);
}

// A bare offered name opens in the download folder (the home folder while there is none), with
// the name in the name field and Qt's own texts in Russian, the folders' type among them.
TEST(SaveDialog, ABareNameOpensInTheDownloadFolderInRussian) {
  const fs::path home = fs::canonical(testing_support::temp_dir("save-home"));
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ASSERT_TRUE(qt::install_interface_translations("ru"));
  auto runtime = std::make_shared<RuntimeFileScope>();
  DialogService service(runtime, qt_save_picker());
  for (const bool downloads : {false, true}) {
    if (downloads) fs::create_directories(home / "Downloads");
    const fs::path folder = downloads ? home / "Downloads" : home;
    save(service, {{"title", "Сохранить файл"}, {"defaultPath", "offered.bin"}}, [&](QFileDialog* d) {
      EXPECT_EQ(fs::path(d->directory().absolutePath().toStdString()), folder);
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text(), QString("offered.bin"));
      EXPECT_EQ(d->labelText(QFileDialog::FileName), QString::fromUtf8("&Имя файла:"));
      if (downloads) {
        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->type(model->index(QString::fromStdString(folder.string()))).toStdString(), "Папка");
      }
      d->reject();
    });
  }
  fs::remove_all(home);
}

// The dialog's list shows sizes and dates in the interface's language, whatever the desktop's
// LANG, and opens wide enough for its name, size, type and date columns to be read whole.
TEST(FileSizeText, RussianNumbersTakeTheirOwnWordForm) {
  const struct {
    qint64 bytes;
    const char* text;
  } rows[] = {{0, "0 байт"},
              {1, "1 байт"},
              {2, "2 байта"},
              {4, "4 байта"},
              {5, "5 байт"},
              {11, "11 байт"},
              {12, "12 байт"},
              {22, "22 байта"},
              {111, "111 байт"},
              {1023,
               "1\xC2\xA0"
               "023 байта"},
              {1024, "1 КБ"},
              {1536, "1,5 КБ"},
              {qint64(5) << 20, "5 МБ"},
              {qint64(3) << 30, "3 ГБ"},
              {qint64(2) << 40, "2 ТБ"}};
  for (const auto& row : rows) EXPECT_EQ(qt::file_size_text(row.bytes).toStdString(), row.text) << row.bytes;
}

TEST(SaveDialog, ItsColumnsReadInRussianAndWhole) {
  const fs::path dir = fs::canonical(testing_support::temp_dir("save-sizes"));
  ASSERT_TRUE(qt::install_interface_translations("ru"));
  const QDateTime made(QDate(2026, 12, 17), QTime(14, 58));
  for (const auto& [name, size] : {std::pair<const char*, std::size_t>{"small.txt", 161}, {"larger.bin", 2200}}) {
    testing_support::write_bytes(dir / name, std::vector<std::uint8_t>(size, 'x'));
    QFile file(QString::fromStdString((dir / name).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(made, QFileDevice::FileModificationTime));
  }
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  auto runtime = std::make_shared<RuntimeFileScope>();
  DialogService service(runtime, qt_save_picker());
  save(service, {{"defaultPath", (dir / "new.bin").string()}}, [&](QFileDialog* d) {
    auto* view = d->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // Shown as a user would read it: the detail view, with the folder's files listed.
    QMetaObject::invokeMethod(d, [d] { d->setViewMode(QFileDialog::Detail); });
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    const auto row_of = [&](const QString& name) {
      for (int row = 0; row < model->rowCount(root); ++row) {
        if (model->index(row, 0, root).data().toString() == name) return row;
      }
      return -1;
    };
    for (int i = 0; i < 2000 && (row_of("small.txt") < 0 || row_of("larger.bin") < 0 || !view->isVisible()); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const struct {
      const char* name;
      const char* size;
    } rows[] = {{"small.txt", "161 байт"}, {"larger.bin", "2,15 КБ"}};
    for (const auto& row : rows) {
      const int at = row_of(row.name);
      ASSERT_GE(at, 0) << row.name;
      const std::string size = model->index(at, 1, root).data().toString().toStdString();
      const std::string date = model->index(at, 3, root).data().toString().toStdString();
      EXPECT_EQ(size, row.size) << row.name;
      EXPECT_EQ(date, russian.toString(made, QLocale::ShortFormat).toStdString()) << row.name;
      for (const int column : {0, 1, 2, 3}) {
        // The width the view's delegate asks for the text, its margins and icon included.
        QStyleOptionViewItem option;
        option.initFrom(view);
        const QModelIndex cell = model->index(at, column, root);
        EXPECT_LE(view->itemDelegateForIndex(cell)->sizeHint(option, cell).width(), view->header()->sectionSize(column))
            << row.name << ": column " << column << " cuts " << cell.data().toString().toStdString();
      }
    }
    // Every column in the list's visible width, and the dialog on the screen.
    const QHeaderView* header = view->header();
    for (int column = 0; column < 4; ++column) {
      EXPECT_LE(header->sectionPosition(column) + header->sectionSize(column), view->viewport()->width())
          << "column " << column << " runs past the list's edge";
    }
    EXPECT_TRUE(d->screen()->availableGeometry().contains(d->frameGeometry()))
        << d->frameGeometry().width() << " px wide on a " << d->screen()->availableGeometry().width() << " px screen";
    d->reject();
  });
  fs::remove_all(dir);
}

// The dialog opens centred over the window it belongs to, as wide as its columns need: it widens
// as it shows, and again once its folder is listed, without losing Qt's placement.
TEST(SaveDialog, OpensCentredOverItsWindowAsItWidens) {
  const fs::path dir = fs::canonical(testing_support::temp_dir("save-centre"));
  ASSERT_TRUE(qt::install_interface_translations("ru"));
  // The list's columns as a dialog left them, wider than a new dialog's list: it widens as it
  // shows.
  {
    QFileSystemModel files;
    QTreeView list;
    list.setModel(&files);
    list.header()->resizeSection(0, 700);
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.setValue(QStringLiteral("FileDialog/treeViewHeader"), list.header()->saveState());
    settings.setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("Detail"));
  }
  QWidget window;
  window.setGeometry(140, 90, 1000, 620);
  window.show();
  QApplication::setActiveWindow(&window);
  for (int i = 0; i < 200 && QApplication::activeWindow() != &window; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(QApplication::activeWindow(), &window);
  auto runtime = std::make_shared<RuntimeFileScope>();
  DialogService service(runtime, qt_save_picker());
  save(service, {{"defaultPath", (dir / "new.bin").string()}}, [&](QFileDialog* d) {
    auto* view = d->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // Where QDialog centres it: over the window, less the frame it guesses where none is drawn
    // (10 and 40 px).
    const auto centred = [&](const char* when) {
      const QPoint off = d->geometry().center() + QPoint(10, 40) - window.geometry().center();
      EXPECT_LE(std::abs(off.x()), 2) << when << ": the dialog at " << d->frameGeometry().x() << ","
                                      << d->frameGeometry().y() << ", " << d->width() << " px wide";
      EXPECT_LE(std::abs(off.y()), 2) << when << ": the dialog at " << d->frameGeometry().x() << ","
                                      << d->frameGeometry().y();
      EXPECT_TRUE(d->screen()->availableGeometry().contains(d->frameGeometry())) << when;
      EXPECT_LE(view->header()->length(), view->viewport()->width()) << when << ": the columns run past the list";
    };
    centred("shown");
    // Once its folder is listed, which sizes the type column.
    for (int i = 0; i < 100; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    centred("listed");
    d->reject();
  });
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvane::shell::services

int main(int argc, char** argv) {
  // The dialogs' remembered state (Qt's own settings) in a folder of this run's.
  const std::filesystem::path settings = quorvane::shell::services::testing_support::temp_dir("save-settings");
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  // As the host starts: the interface's language before the application exists.
  quorvane::shell::qt::use_interface_language("ru");
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(settings);
  return result;
}
