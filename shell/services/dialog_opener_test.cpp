/*
 * Drives the dialog, partial-file and opener services through their commands, with callbacks in
 * place of the desktop: a picker that answers at once and a launcher that notes its target. The
 * tests check the answer to the page and also what the call left behind: the run-time scope, the
 * record on disk and the list of opened targets. A second service object made on the same record
 * plays the next start of the program. Each test works in a temporary folder, which it or the
 * fixture removes at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "context/grants.h"
#include "shell/services/dialog_service.h"
#include "shell/services/opener_service.h"
#include "shell/services/partial_files.h"
#include "shell/services/test_call.h"
#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

namespace fs = std::filesystem;
using testing_support::invoke;

TEST(DialogSave, APickJoinsTheScopeAndACancelAddsNothing) {
  auto runtime = std::make_shared<RuntimeFileScope>();
  // The picker reads this variable when it is called, so each step sets it before invoking; no
  // value plays a cancelled dialog.
  std::optional<std::string> next_pick;
  SaveRequest seen;
  // `done` runs before the picker returns, so the answer can be read as soon as `invoke` comes
  // back.
  DialogService dialog(runtime, [&](const SaveRequest& r, std::function<void(std::optional<std::string>)> done) {
    seen = r;
    done(next_pick);
  });
  const fs::path dir = testing_support::temp_dir("dialog");

  // A cancel is an answer and not an error: the call succeeds with null, and the default path it
  // was given does not enter the scope.
  next_pick.reset();
  auto cancelled = invoke(dialog, "save", {{"options", {{"title", "Сохранить файл"}, {"defaultPath", "a.txt"}}}});
  EXPECT_TRUE(cancelled->ok);
  EXPECT_EQ(cancelled->value, nullptr);
  EXPECT_EQ(seen.title, "Сохранить файл");
  EXPECT_EQ(seen.default_path, "a.txt");
  EXPECT_FALSE(runtime->allows((dir / "a.txt").string()));

  // The brackets tell a literal name from a pattern. Read as a pattern, picked[1].txt would match
  // picked1.txt and not itself, so both checks below would fail.
  next_pick = (dir / "picked[1].txt").string();
  auto picked = invoke(dialog, "save", {{"options", {{"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}}}});
  ASSERT_TRUE(picked->ok) << picked->value;
  EXPECT_EQ(picked->value, *next_pick);
  // Stops the test when no filter arrived, since the next line reads the first one.
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].extensions, std::vector<std::string>{"txt"});
  EXPECT_TRUE(runtime->allows(*resolve_tested_path(*next_pick)));
  EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / "picked1.txt").string()))) << "brackets are literal";
  EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / "other.txt").string())));

  // A filter list that is a plain string is refused while the arguments are read, before the
  // picker is called.
  EXPECT_FALSE(invoke(dialog, "save", {{"options", {{"filters", "txt"}}}})->ok);
  fs::remove_all(dir);
}

TEST(DialogSave, APickAdmitsItsOnePartialSiblingAndNotesItsFolder) {
  // Made canonical because the record's text is compared with this path below, and a symbolic link
  // in it would make the two differ.
  const fs::path dir = fs::canonical(testing_support::temp_dir("partial"));
  auto runtime = std::make_shared<RuntimeFileScope>();
  auto partials = std::make_shared<PartialFiles>(dir / "data" / "partial-files", std::vector<fs::path>{});
  const std::string target = (dir / "keep.txt").string();
  SavePicker pick = [&](const SaveRequest&, auto done) { done(target); };
  DialogService dialog(runtime, pick, partials);
  ASSERT_TRUE(invoke(dialog, "save", {{"options", nlohmann::json::object()}})->ok);
  // The sibling stays in the picked file's folder and puts the prefix before its whole name:
  // keep.txt gives .quorvane-part-keep.txt.
  EXPECT_EQ(partial_sibling(target), (dir / ".quorvane-part-keep.txt").string());
  EXPECT_TRUE(runtime->allows(*resolve_tested_path((dir / ".quorvane-part-keep.txt").string())));
  // Near misses of the admitted name: the sibling of another file, a longer name that starts the
  // same, and the name without its leading dot.
  for (const char* other : {".quorvane-part-other.txt", ".quorvane-part-keep.txt.x", "quorvane-part-keep.txt"}) {
    EXPECT_FALSE(runtime->allows(*resolve_tested_path((dir / other).string()))) << other;
  }
  // The record holds the folder of the pick, not the file, one to a line.
  EXPECT_EQ(testing_support::read_text(dir / "data" / "partial-files"), dir.string() + "\n");
  fs::remove_all(dir);
}

TEST(PartialFiles, TheSweepRemovesPrefixedFilesOfRecordedAndFixedFoldersOnly) {
  const fs::path dir = fs::canonical(testing_support::temp_dir("sweep"));
  for (const char* folder : {"picked", "downloads", "elsewhere"}) fs::create_directories(dir / folder);
  // The downloads folder is given as a fixed one and the picked folder is only remembered;
  // elsewhere is neither, so its prefixed file must survive the sweep.
  PartialFiles first(dir / "data" / "partial-files", {dir / "downloads"});
  first.remember((dir / "picked" / "big.bin").string());
  first.remember((dir / "picked" / "other.bin").string());
  const std::vector<fs::path> leftovers{dir / "picked" / ".quorvane-part-big.bin",
                                        dir / "downloads" / ".quorvane-part-x.txt"};
  const std::vector<fs::path> kept{dir / "picked" / "big.bin", dir / "picked" / ".hidden",
                                   dir / "elsewhere" / ".quorvane-part-y.txt", dir / "downloads" / "x.txt"};
  for (const auto& file : leftovers) testing_support::write_bytes(file, {1});
  for (const auto& file : kept) testing_support::write_bytes(file, {2});
  // A folder and a symbolic link that bear the prefix are left alone, so the name by itself is not
  // enough for removal. The link's target, big.bin, is among the kept files as well.
  fs::create_directory(dir / "picked" / ".quorvane-part-folder");
  fs::create_symlink(dir / "picked" / "big.bin", dir / "picked" / ".quorvane-part-link");

  // This object was never told of the picked folder, so it can only learn of it from the record
  // that the first one wrote.
  PartialFiles next(dir / "data" / "partial-files", {dir / "downloads"});
  next.sweep();
  for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(dir / "picked" / ".quorvane-part-folder"));
  EXPECT_TRUE(fs::is_symlink(dir / "picked" / ".quorvane-part-link"));
  // The sweep uses up the record: the folders noted before are not carried over to a later start.
  EXPECT_FALSE(fs::exists(dir / "data" / "partial-files")) << "a fresh record";
  fs::remove_all(dir);
}

// The record is read and written as a plain file of ours only: a link in its place is neither
// read through nor written through, and a FIFO holds no start.
TEST(PartialFiles, TheRecordIsNeverALinkOrAFifo) {
  const fs::path dir = fs::canonical(testing_support::temp_dir("record"));
  const fs::path record = dir / "data" / "partial-files";
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "listed");
  testing_support::write_bytes(dir / "listed" / ".quorvane-part-kept.bin", {1});
  // The link's target is itself a valid record that names a folder with a prefixed file. If the
  // sweep read through the link, that file would be gone, which makes the reading visible.
  const std::string listed = (dir / "listed").string() + "\n";
  testing_support::write_bytes(dir / "other.txt", std::vector<std::uint8_t>(listed.begin(), listed.end()));
  fs::create_symlink(dir / "other.txt", record);
  PartialFiles through(record, {});
  through.remember((dir / "picked" / "a.bin").string());
  EXPECT_EQ(testing_support::read_text(dir / "other.txt"), listed) << "written through the link";
  through.sweep();
  EXPECT_TRUE(fs::exists(dir / "listed" / ".quorvane-part-kept.bin")) << "read through the link";
  EXPECT_EQ(testing_support::read_text(dir / "other.txt"), listed);
  // symlink_status looks at the link itself. A plain exists would follow it and would tell nothing
  // of whether the link was removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(record)));

  // mkfifo fails when the name is taken, so this also relies on the sweep above having removed the
  // link.
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  // Opening a FIFO to read can block until a writer comes, so the sweep runs on a thread of its
  // own and the test waits ten seconds at most. If it is stuck, opening the other end for writing
  // frees it; otherwise the wait after that would not end.
  auto swept = std::async(std::launch::async, [&] { PartialFiles(record, {}).sweep(); });
  const bool prompt = swept.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!prompt) ::close(::open(record.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked reader go
  swept.wait();
  EXPECT_TRUE(prompt) << "the start waits on a FIFO";
  fs::remove_all(dir);
}

// An opener over the grants of one server address, with the app cache in a temporary folder. The
// launcher puts "url " or "path " before each target, so a test sees which kind of launch took
// place as well as its target.
class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing_support::temp_dir("opener"));
    // The cache folder is set before the service is built, as the paths it grants are worked out
    // from these variables.
    vars_.app_cache = root_ / "dev.quorvane.client";
    fs::create_directories(*vars_.app_cache / "updates" / "sub");
    opener_ = std::make_unique<OpenerService>(table_, vars_, [this](const std::string& target, bool is_path) {
      opened_.push_back((is_path ? "path " : "url ") + target);
      return platform::Status::success();
    });
  }
  void TearDown() override { fs::remove_all(root_); }

  // Members are destroyed in reverse order, so the opener goes first, while the table, the
  // variables and the list its launcher writes to still exist.
  GrantTable table_ = make_grant_table("https://chat.example:8443");
  PathVariables vars_;
  fs::path root_;
  std::vector<std::string> opened_;
  std::unique_ptr<OpenerService> opener_;
};

TEST_F(Opener, UrlsUnderTheServersReleasesOnly) {
  // The first four refused rows each differ from the granted address in one part: the port 9443,
  // the scheme http, the host, and a path outside /releases/. The last has a scheme without any
  // host.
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
    // Emptied for each row, so that a launch from an earlier row cannot pass for one from this
    // row.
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
  // The first address was admitted above, so it is the named program alone that causes the
  // refusal; the message names it too.
  auto with = invoke(*opener_, "open_url", {{"url", cases[0].url}, {"with", "firefox"}});
  EXPECT_EQ(with->value, "Not allowed to open url " + cases[0].url + " with firefox");
}

TEST_F(Opener, PathsDirectlyInTheUpdatesFolderOnly) {
  // The file is never created. Without a package gate the opener decides on the path alone, and
  // the launcher here does not touch the disk.
  const std::string direct = (*vars_.app_cache / "updates" / "Quorvane-0.3.0.deb").string();
  EXPECT_TRUE(invoke(*opener_, "open_path", {{"path", direct}})->ok);
  EXPECT_EQ(opened_, std::vector<std::string>{"path " + direct});
  opened_.clear();
  // One level too deep, one level too high, and a path outside the cache altogether.
  for (const std::string& path : {(*vars_.app_cache / "updates" / "sub" / "x.deb").string(),
                                  (*vars_.app_cache / "x.deb").string(), std::string("/etc/passwd")}) {
    auto a = invoke(*opener_, "open_path", {{"path", path}});
    EXPECT_EQ(a->value, "Not allowed to open path " + path) << path;
  }
  auto with = invoke(*opener_, "open_path", {{"path", direct}, {"with", "sh"}});
  EXPECT_EQ(with->value, "Not allowed to open path " + direct + " with sh");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Opener, AnUpdatesPathOpensOnlyAsAVerifiedCopy) {
  // Only the first key is given to the gate. The second makes signatures that are well formed but
  // come from someone else.
  const auto releases = testing_support::KeyPair::make(root_ / "release");
  const auto stranger = testing_support::KeyPair::make(root_ / "stranger");
  const fs::path updates = *vars_.app_cache / "updates";
  const fs::path verified = root_ / "data" / "verified-updates";
  std::vector<std::string> launched;
  Launcher launch = [&](const std::string& target, bool) {
    launched.push_back(target);
    return platform::Status::success();
  };
  OpenerService gated(table_, vars_, launch, UpdatePackageGate{releases.document_base64(), verified});

  const fs::path good = updates / "Quorvane-0.3.0.deb";
  testing_support::write_bytes(good, {1, 2, 3});
  releases.sign(good, "Quorvane 0.3.0");
  const fs::path unsigned_file = updates / "launcher.desktop";
  testing_support::write_bytes(unsigned_file, {4});
  const fs::path foreign = updates / "Quorvane-0.3.1.deb";
  testing_support::write_bytes(foreign, {5});
  stranger.sign(foreign, "Quorvane 0.3.1");
  const fs::path changed = updates / "Quorvane-0.3.2.deb";
  testing_support::write_bytes(changed, {6});
  releases.sign(changed, "Quorvane 0.3.2");
  // Rewritten after signing: the signature covers the single byte 6, while the file now holds two.
  testing_support::write_bytes(changed, {6, 6});

  // No signature, another key's signature, and content changed since signing all get the same
  // words as a path outside the scope.
  for (const fs::path& path : {unsigned_file, foreign, changed}) {
    auto a = invoke(gated, "open_path", {{"path", path.string()}});
    EXPECT_EQ(a->value, "Not allowed to open path " + path.string()) << path;
  }
  EXPECT_TRUE(launched.empty());
  ASSERT_TRUE(invoke(gated, "open_path", {{"path", good.string()}})->ok);
  // The launcher receives the path of the copy in the verified folder, not the one the page named,
  // so a later change in the updates folder does not reach what is opened.
  EXPECT_EQ(launched, std::vector<std::string>{(verified / "Quorvane-0.3.0.deb").string()});
  EXPECT_EQ(testing_support::read_text(verified / "Quorvane-0.3.0.deb"), "\x01\x02\x03");
}

TEST_F(Opener, ARemotePageHasNoScopeAndAFailedLaunchIsReported) {
  // The address is one that a local page may open, as the last check of this test shows, so the
  // origin is the only reason for the refusal.
  testing_support::Call remote("plugin:opener|open_url", {{"url", "https://chat.example:8443/releases/a"}});
  remote.call.origin = "https://evil.example/";
  // The call is moved into the service below, so the answer is held separately to be read
  // afterwards.
  auto answer = remote.answer;
  opener_->invoke("open_url", std::move(remote.call));
  EXPECT_FALSE(answer->ok);
  OpenerService failing(table_, vars_,
                        [](const std::string&, bool) { return platform::Status::failure("no handler"); });
  // The launcher's own error text reaches the page unchanged.
  EXPECT_EQ(invoke(failing, "open_url", {{"url", "https://chat.example:8443/releases/a"}})->value, "no handler");
}

}  // namespace
}  // namespace quorvane::shell::services
