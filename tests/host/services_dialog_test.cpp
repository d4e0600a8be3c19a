// The real save dialog under Xvfb, driven the way a user would: pick a file, or cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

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

}  // namespace
}  // namespace quorvane::shell::services

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
