#include <gtest/gtest.h>

#include <filesystem>

#include "context/grants.h"
#include "shell/services/dialog_service.h"
#include "shell/services/opener_service.h"
#include "shell/services/test_call.h"
#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

namespace fs = std::filesystem;
using testing_support::invoke;

TEST(DialogSave, APickJoinsTheScopeAndACancelAddsNothing) {
  auto runtime = std::make_shared<RuntimeFileScope>();
  std::optional<std::string> next_pick;
  SaveRequest seen;
  DialogService dialog(runtime, [&](const SaveRequest& r, std::function<void(std::optional<std::string>)> done) {
    seen = r;
    done(next_pick);
  });
  const fs::path dir = testing_support::temp_dir("dialog");

  next_pick.reset();
  auto cancelled = invoke(dialog, "save", {{"options", {{"title", "Сохранить файл"}, {"defaultPath", "a.txt"}}}});
  EXPECT_TRUE(cancelled->ok);
  EXPECT_EQ(cancelled->value, nullptr);
  EXPECT_EQ(seen.title, "Сохранить файл");
  EXPECT_EQ(seen.default_path, "a.txt");
  EXPECT_FALSE(runtime->allows((dir / "a.txt").string()));

  next_pick = (dir / "picked[1].txt").string();
  auto picked = invoke(dialog, "save", {{"options", {{"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}}}});
  ASSERT_TRUE(picked->ok) << picked->value;
  EXPECT_EQ(picked->value, *next_pick);
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].extensions, std::vector<std::string>{"txt"});
  EXPECT_TRUE(runtime->allows(*resolve_tested_path(*next_pick)));
  EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / "picked1.txt").string()))) << "brackets are literal";
  EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / "other.txt").string())));

  EXPECT_FALSE(invoke(dialog, "save", {{"options", {{"filters", "txt"}}}})->ok);
  fs::remove_all(dir);
}

class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing_support::temp_dir("opener"));
    vars_.app_cache = root_ / "dev.quorvane.client";
    fs::create_directories(*vars_.app_cache / "updates" / "sub");
    opener_ = std::make_unique<OpenerService>(table_, vars_, [this](const std::string& target, bool is_path) {
      opened_.push_back((is_path ? "path " : "url ") + target);
      return platform::Status::success();
    });
  }
  void TearDown() override { fs::remove_all(root_); }

  GrantTable table_ = make_grant_table("https://chat.example:8443");
  PathVariables vars_;
  fs::path root_;
  std::vector<std::string> opened_;
  std::unique_ptr<OpenerService> opener_;
};

TEST_F(Opener, UrlsUnderTheServersReleasesOnly) {
  struct Case {
    std::string url;
    bool admitted;
  } cases[] = {
      {"https://chat.example:8443/releases/Quorvane-0.3.0.deb", true},
      {"https://chat.example:8443/releases/linux/x/Quorvane.deb?sig=1", true},
      {"https://chat.example:9443/releases/Quorvane.deb", false},
      {"http://chat.example:8443/releases/Quorvane.deb", false},
      {"https://evil.example:8443/releases/Quorvane.deb", false},
      {"https://chat.example:8443/avatars/1", false},
      {"mailto:someone@example.com", false},
  };
  for (const auto& c : cases) {
    opened_.clear();
    auto a = invoke(*opener_, "open_url", {{"url", c.url}});
    EXPECT_EQ(a->ok, c.admitted) << c.url << " " << a->value;
    if (c.admitted) {
      EXPECT_EQ(opened_, std::vector<std::string>{"url " + c.url});
    } else {
      EXPECT_EQ(a->value, "Not allowed to open url " + c.url);
      EXPECT_TRUE(opened_.empty());
    }
  }
  auto with = invoke(*opener_, "open_url", {{"url", cases[0].url}, {"with", "firefox"}});
  EXPECT_EQ(with->value, "Not allowed to open url " + cases[0].url + " with firefox");
}

TEST_F(Opener, PathsDirectlyInTheUpdatesFolderOnly) {
  const std::string direct = (*vars_.app_cache / "updates" / "Quorvane-0.3.0.deb").string();
  EXPECT_TRUE(invoke(*opener_, "open_path", {{"path", direct}})->ok);
  EXPECT_EQ(opened_, std::vector<std::string>{"path " + direct});
  opened_.clear();
  for (const std::string& path : {(*vars_.app_cache / "updates" / "sub" / "x.deb").string(),
                                  (*vars_.app_cache / "x.deb").string(), std::string("/etc/passwd")}) {
    auto a = invoke(*opener_, "open_path", {{"path", path}});
    EXPECT_EQ(a->value, "Not allowed to open path " + path) << path;
  }
  auto with = invoke(*opener_, "open_path", {{"path", direct}, {"with", "sh"}});
  EXPECT_EQ(with->value, "Not allowed to open path " + direct + " with sh");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Opener, ARemotePageHasNoScopeAndAFailedLaunchIsReported) {
  testing_support::Call remote("plugin:opener|open_url", {{"url", "https://chat.example:8443/releases/a"}});
  remote.call.origin = "https://evil.example/";
  auto answer = remote.answer;
  opener_->invoke("open_url", std::move(remote.call));
  EXPECT_FALSE(answer->ok);
  OpenerService failing(table_, vars_,
                        [](const std::string&, bool) { return platform::Status::failure("no handler"); });
  EXPECT_EQ(invoke(failing, "open_url", {{"url", "https://chat.example:8443/releases/a"}})->value, "no handler");
}

}  // namespace
}  // namespace quorvane::shell::services
