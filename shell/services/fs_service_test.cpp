/*
 * Drives the fs commands through FsService::invoke against real files in a throwaway folder, then
 * checks both the answer and what the disk holds afterwards. The fixture builds the service from
 * the grants of this build, with the cache folder swapped for one of its own. Tests reach behind
 * the service through the objects they share with it: runtime_ admits a file as the save dialog
 * would, resources_ closes handles, and channel_ keeps what a watch sends. Refusals are compared
 * by their full text, so changing the wording in the service means changing it here too.
 */
#include "shell/services/fs_service.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "context/grants.h"
#include "context/service_commands.h"
#include "shell/services/own_files.h"
#include "shell/services/partial_files.h"
#include "shell/services/test_call.h"
#include "shell/services/test_channel.h"
#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

namespace fs = std::filesystem;
using testing_support::invoke;
using testing_support::read_text;

// The answer for a path with a ".." component. It differs from "forbidden path: ...", so a test
// can tell which of the two checks refused a path.
constexpr const char* kTraversal = "cannot traverse directory, rewrite the path without the use of `../`";

// Gives each test its own folder tree, service, scope and handle table, so no test sees files or
// grants left by another.
class Fs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolves links in the temporary folder's own path, so the expected paths are built from the
    // real location, the way the scope sees a path once links are followed.
    root_ = fs::canonical(testing_support::temp_dir("fs"));
    cache_ = root_ / "cache" / "dev.quorvane.client";
    fs::create_directories(cache_);
    // Two folders outside the grant: other.app lies right beside the cache folder, elsewhere lies
    // apart from it. Refusal tests aim at both.
    fs::create_directories(root_ / "cache" / "other.app");
    fs::create_directories(root_ / "elsewhere");

    // The real grants of this build, with "$APPCACHE" in a folder of the test's own.
    GrantTable table = make_grant_table("https://127.0.0.1:8443");
    // The scope gets the cache folder through vars, while baseDir 16 is worked out from env:
    // cache_home plus the identifier. Both must name the same folder, or relative paths would
    // resolve outside the granted patterns.
    PathVariables vars;
    vars.app_cache = cache_;
    PathRules rules = PathRules::compile({&global_scope(table, "fs")}, vars);
    DirEnvironment env;
    env.identifier = "dev.quorvane.client";
    env.home = root_;
    env.cache_home = root_ / "cache";
    service_ = std::make_unique<FsService>(rules, runtime_, env, resources_, channel_);
  }
  // Runs before the members are destroyed, so a handle that a test left open may still refer to a
  // file deleted here; Linux allows that.
  void TearDown() override { fs::remove_all(root_); }

  // Runs one command and hands back its answer. The answer must be there when the helper returns,
  // because callers read ok and value straight away.
  std::shared_ptr<testing_support::Answer> call(const std::string& command, nlohmann::json args) {
    auto a = invoke(*service_, command, std::move(args));
    EXPECT_TRUE(a->answered) << command;
    return a;
  }
  // Expects a failure with exactly this text. The arguments are printed with a mismatch, since one
  // test often makes several refused calls.
  void expect_refused(const std::string& command, nlohmann::json args, const std::string& text) {
    auto a = call(command, args);
    EXPECT_FALSE(a->ok) << command << " " << args.dump();
    EXPECT_EQ(a->value, text) << command << " " << args.dump();
  }
  // Joins without normalising, so a ".." in the argument reaches the service as written.
  std::string in_cache(const std::string& rel) { return (cache_ / rel).string(); }

  fs::path root_, cache_;
  // Shared with the service, so a test can admit a file after the service has been built and see
  // the effect on the next call.
  std::shared_ptr<RuntimeFileScope> runtime_ = std::make_shared<RuntimeFileScope>();
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::shared_ptr<testing_support::RecordingChannel> channel_ = std::make_shared<testing_support::RecordingChannel>();
  // Built in SetUp because its rules depend on the temporary folder.
  std::unique_ptr<FsService> service_;
  struct stat st_ {};
};

// Writes and lists in the granted folder itself and three levels below it, then tries a sibling
// whose name differs only in letter case.
TEST_F(Fs, TheCacheDirectoryAndEverythingBelowItIsAdmitted) {
  EXPECT_EQ(call("exists", {{"path", cache_.string()}})->value, true);
  EXPECT_TRUE(call("read_dir", {{"path", cache_.string()}})->ok);
  ASSERT_TRUE(call("mkdir", {{"path", in_cache("a/b/c")}, {"options", {{"recursive", true}}}})->ok);
  // 0 and 255 are the ends of the range a byte in a JSON array may have. The bytes go in as an
  // array of numbers and come back as a binary value.
  ASSERT_TRUE(call("write_file", {{"path", in_cache("a/b/c/f.bin")}, {"data", {0, 1, 255}}})->ok);
  EXPECT_EQ(call("read_file", {{"path", in_cache("a/b/c/f.bin")}})->value, nlohmann::json::binary({0, 1, 255}));
  auto entries = call("read_dir", {{"path", in_cache("a/b/c")}})->value;
  EXPECT_EQ(entries,
            (nlohmann::json{{{"name", "f.bin"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}}));
  // On this case-sensitive file system another letter case is another folder.
  const std::string upper = (root_ / "cache" / "DEV.QUORVANE.CLIENT").string();
  // The folder does not exist, so a plain lookup would answer false; the refusal shows that the
  // scope was asked first.
  expect_refused("exists", {{"path", upper}}, "forbidden path: " + upper);
}

TEST_F(Fs, RelativePathsBelowTheCacheDirectory) {
  // 16 stands for the application cache, so "updates" here means cache_/updates.
  const nlohmann::json base{{"baseDir", 16}};
  ASSERT_TRUE(call("mkdir", {{"path", "updates"}, {"options", {{"baseDir", 16}, {"recursive", true}}}})->ok);
  ASSERT_TRUE(call("mkdir", {{"path", "updates"}, {"options", {{"baseDir", 16}, {"recursive", true}}}})->ok)
      << "an existing folder is no failure";
  ASSERT_TRUE(call("write_file", {{"path", "updates/Quorvane-1.deb"}, {"data", {7, 8}}, {"options", base}})->ok);
  // The second write is shorter than the first: {9} over {7, 8} must leave one byte, not {9, 8}.
  ASSERT_TRUE(call("write_file", {{"path", "updates/Quorvane-1.deb"}, {"data", {9}}, {"options", base}})->ok);
  EXPECT_EQ(call("read_file", {{"path", "updates/Quorvane-1.deb"}, {"options", base}})->value,
            nlohmann::json::binary({9}));
  // Reads past the service, to prove that the relative path really landed below cache_.
  EXPECT_EQ(read_text(cache_ / "updates/Quorvane-1.deb"), "\x09");
}

TEST_F(Fs, RefusalsComeBeforeAnythingTouchesTheDisk) {
  const std::string sibling = (root_ / "cache" / "other.app" / "x.txt").string();
  expect_refused("write_file", {{"path", sibling}, {"data", {1}}}, "forbidden path: " + sibling);
  EXPECT_FALSE(fs::exists(sibling));
  expect_refused("read_dir", {{"path", (root_ / "cache").string()}}, "forbidden path: " + (root_ / "cache").string());
  // Without a baseDir a relative path is not quietly taken as relative to the cache; the refusal
  // repeats it as given.
  expect_refused("exists", {{"path", "relative.txt"}}, "forbidden path: relative.txt");
  // ".." is refused while the arguments are read, before the scope test.
  expect_refused("exists", {{"path", in_cache("a/../b")}}, kTraversal);
  // This path also lies outside the scope, yet the answer is the traversal text, which shows the
  // order of the two checks. The path before it would resolve to cache_/b, inside the scope, and
  // is refused all the same.
  expect_refused("write_file", {{"path", "/etc/../tmp/x"}, {"data", {1}}}, kTraversal);
  expect_refused("mkdir", {{"path", "../x"}, {"options", {{"baseDir", 16}}}}, kTraversal);

  // Both paths of rename and copy.
  ASSERT_TRUE(call("write_text_file", {{"path", in_cache("keep.txt")}, {"data", "kept"}})->ok);
  const std::string out = (root_ / "elsewhere" / "stolen.txt").string();
  // Source and target are checked separately and the answer names the one that failed: the target
  // in the first two calls, the source in the third.
  expect_refused("rename", {{"oldPath", in_cache("keep.txt")}, {"newPath", out}}, "forbidden path: " + out);
  expect_refused("copy_file", {{"fromPath", in_cache("keep.txt")}, {"toPath", out}}, "forbidden path: " + out);
  expect_refused("copy_file", {{"fromPath", "/etc/passwd"}, {"toPath", in_cache("p")}}, "forbidden path: /etc/passwd");
  expect_refused("rename", {{"oldPath", in_cache("keep.txt")}, {"newPath", in_cache("../x")}}, kTraversal);
  EXPECT_FALSE(fs::exists(out));
  // The refused renames must leave the source where it was, with its contents.
  EXPECT_EQ(read_text(cache_ / "keep.txt"), "kept");

  // A link inside the cache counts where it points.
  fs::create_symlink(root_ / "elsewhere", cache_ / "link");
  // By its text the path is inside the cache, but the link leads to elsewhere. The refusal still
  // shows the path the page passed, not the resolved one.
  expect_refused("write_file", {{"path", in_cache("link/f")}, {"data", {1}}}, "forbidden path: " + in_cache("link/f"));
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "f"));
}

TEST_F(Fs, APickedFileIsAdmittedAndNothingBesideIt) {
  const std::string picked = (root_ / "elsewhere" / "received.bin").string();
  const std::string beside = (root_ / "elsewhere" / "other.bin").string();
  // The same call is refused before allow_file and succeeds after it, so the grant alone makes the
  // difference.
  expect_refused("write_file", {{"path", picked}, {"data", {1}}}, "forbidden path: " + picked);
  runtime_->allow_file(picked);
  // A whole-file write goes through a temporary file beside the target, yet the page needs a grant
  // for the target only.
  EXPECT_TRUE(call("write_file", {{"path", picked}, {"data", {1, 2}}})->ok);
  EXPECT_EQ(read_text(picked), "\x01\x02");
  // The grant covers one file and does not extend to the folder around it.
  expect_refused("write_file", {{"path", beside}, {"data", {1}}}, "forbidden path: " + beside);
}

// A failure of the system reaches the page in Russian: a full disk, written through the handle a
// received file is saved with, says so.
TEST_F(Fs, AFullDiskSaysSoInRussian) {
  // /dev/full is a Linux device that opens normally and fails each write with "no space left", so
  // a full disk can be had without filling one.
  runtime_->allow_file("/dev/full");
  auto opened = call("open", {{"path", "/dev/full"}, {"options", {{"write", true}}}});
  ASSERT_TRUE(opened->ok) << opened->value;
  // A write through a handle knows only the rid, so its text carries no path; the write_file below
  // names the file.
  expect_refused("write", {{"rid", opened->value}, {"data", nlohmann::json::binary({1, 2, 3})}},
                 "Не удалось записать файл: на диске нет места");
  // append keeps the write in place on the device. Without it the bytes would go to a temporary
  // file beside the target and never meet the full disk.
  expect_refused("write_file", {{"path", "/dev/full"}, {"data", {1}}, {"options", {{"append", true}}}},
                 "Не удалось записать файл /dev/full: на диске нет места");
}

// Follows one file through copy, rename, truncate and remove, each step relying on the one before:
// "hello" has size 5, and cut to 2 bytes it reads "he".
TEST_F(Fs, MoveCopyRemoveAndMetadata) {
  ASSERT_TRUE(call("write_text_file", {{"path", in_cache("a.txt")}, {"data", "hello"}})->ok);
  ASSERT_TRUE(call("copy_file", {{"fromPath", in_cache("a.txt")}, {"toPath", in_cache("b.txt")}})->ok);
  ASSERT_TRUE(call("rename", {{"oldPath", in_cache("b.txt")}, {"newPath", in_cache("c.txt")}})->ok);
  EXPECT_EQ(call("read_text_file", {{"path", in_cache("c.txt")}})->value, "hello");
  auto info = call("stat", {{"path", in_cache("c.txt")}})->value;
  EXPECT_EQ(info["size"], 5);
  EXPECT_EQ(info["isFile"], true);
  ASSERT_TRUE(call("truncate", {{"path", in_cache("c.txt")}, {"len", 2}})->ok);
  EXPECT_EQ(read_text(cache_ / "c.txt"), "he");
  ASSERT_TRUE(call("remove", {{"path", in_cache("c.txt")}})->ok);
  EXPECT_EQ(call("exists", {{"path", in_cache("c.txt")}})->value, false);
  auto missing = call("stat", {{"path", in_cache("c.txt")}});
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->value,
            "Не удалось получить сведения о файле " + in_cache("c.txt") + ": файл или папка не найдены");
  ASSERT_TRUE(call("mkdir", {{"path", in_cache("d/e")}, {"options", {{"recursive", true}}}})->ok);
  // The folder d still holds e, so a remove without recursive must fail and leave it for the next
  // call.
  EXPECT_FALSE(call("remove", {{"path", in_cache("d")}})->ok) << "not empty";
  EXPECT_TRUE(call("remove", {{"path", in_cache("d")}, {"options", {{"recursive", true}}}})->ok);
}

TEST_F(Fs, HandlesReadWriteSeekAndClose) {
  auto rid = call("create", {{"path", in_cache("h.bin")}})->value;
  ASSERT_TRUE(rid.is_number_integer());
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", {1, 2, 3, 4}}})->value, 4);
  // After writing four bytes the position is 4. Seeking to offset 1 from the start and reading 2
  // bytes gives {2, 3}, the second and third byte.
  EXPECT_EQ(call("seek", {{"rid", rid}, {"offset", 1}, {"whence", 0}})->value, 1);
  EXPECT_EQ(call("read", {{"rid", rid}, {"len", 2}})->value, nlohmann::json::binary({2, 3}));
  EXPECT_EQ(call("fstat", {{"rid", rid}})->value["size"], 4);
  ASSERT_TRUE(call("ftruncate", {{"rid", rid}, {"len", 1}})->ok);
  EXPECT_EQ(call("fstat", {{"rid", rid}})->value["size"], 1);
  // Closed through the shared table, since the handle is a resource and not owned by the fs group.
  // The rid must then be unknown to read.
  ASSERT_TRUE(resources_->close(rid.get<std::int64_t>()));
  expect_refused("read", {{"rid", rid}, {"len", 1}},
                 "resource id " + std::to_string(rid.get<std::int64_t>()) + " is invalid");

  auto ro = call("open", {{"path", in_cache("h.bin")}})->value;
  // Asking for 10 bytes of a file cut to 1 answers the one byte there is; a short read is no
  // error.
  EXPECT_EQ(call("read", {{"rid", ro}, {"len", 10}})->value, nlohmann::json::binary({1}));
  EXPECT_FALSE(call("write", {{"rid", ro}, {"data", {1}}})->ok) << "opened for reading only";
  expect_refused("open", {{"path", "/etc/passwd"}}, "forbidden path: /etc/passwd");
}

// A file the page creates new is one of ours: a sweep (a second program's start) passes over
// it while its handle is open, and takes it once the handle is closed.
TEST_F(Fs, AFileCreatedNewIsHeldWhileItsHandleIsOpen) {
  // The name must begin with kPartialPrefix, because the sweep picks files by that prefix.
  const std::string partial = in_cache(std::string(kPartialPrefix) + "film.bin");
  auto opened = call("open", {{"path", partial}, {"options", {{"write", true}, {"createNew", true}}}});
  ASSERT_TRUE(opened->ok) << opened->value;
  remove_own_files(cache_, kPartialPrefix);
  EXPECT_TRUE(fs::exists(partial)) << "swept while in use";
  ASSERT_TRUE(resources_->close(opened->value.get<std::int64_t>()));
  // The same sweep now takes the file, which proves that the first one spared it for its open
  // handle and not because the name failed to match.
  remove_own_files(cache_, kPartialPrefix);
  EXPECT_FALSE(fs::exists(partial));
}

TEST_F(Fs, TextLines) {
  // Mixes both line endings: the answers carry neither "\r" nor "\n". The newline at the end
  // starts no third, empty line, so the third call answers null.
  ASSERT_TRUE(call("write_text_file", {{"path", in_cache("l.txt")}, {"data", "one\r\ntwo\n"}})->ok);
  auto rid = call("read_text_file_lines", {{"path", in_cache("l.txt")}})->value;
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", rid}})->value, "one");
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", rid}})->value, "two");
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", rid}})->value, nullptr);
}

TEST_F(Fs, WatchReportsChangesUntilUnwatched) {
  // The object with __channel__ is how the page passes a channel; its number 3 must come back as
  // the id of each message sent.
  auto rid =
      call("watch",
           {{"paths", {cache_.string()}}, {"onEvent", {{"__channel__", 3}}}, {"options", {{"recursive", true}}}});
  ASSERT_TRUE(rid->ok) << rid->value;
  // The stream is a temporary and closes at the end of the statement, so "modify" reports may
  // follow the "create". That is why only sent[0] is compared.
  std::ofstream(cache_ / "new.txt") << "x";
  // Waits for the report; the limit only stops a broken run from hanging.
  for (int i = 0; i < 1000 && channel_->sent().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto sent = channel_->sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].id, 3);
  EXPECT_EQ(sent[0].message, (nlohmann::json{{"type", "create"}, {"paths", {(cache_ / "new.txt").string()}}}));
  ASSERT_TRUE(call("unwatch", {{"rid", rid->value}})->ok);
  // The paths of a watch pass the same two checks as those of the other commands.
  expect_refused("watch", {{"paths", {"/etc"}}, {"onEvent", {{"__channel__", 3}}}}, "forbidden path: /etc");
  expect_refused("watch", {{"paths", {in_cache("x/../y")}}, {"onEvent", {{"__channel__", 3}}}}, kTraversal);
}

// A whole-file write goes to a temporary file beside the target that replaces it only once
// complete: an interrupted write leaves the old file, a failed one leaves nothing behind.
TEST_F(Fs, WholeFileWritesReplaceTheTargetAtOnce) {
  const fs::path target = cache_ / "kept.bin";
  std::ofstream(target) << "old contents";
  // A mode that a newly made file would not normally get, so keeping it has to be deliberate.
  fs::permissions(target, fs::perms(0640));
  ASSERT_EQ(::stat(target.c_str(), &st_), 0);
  // The inode number tells a replaced file from one rewritten in place; the contents alone could
  // not.
  const ino_t old_inode = st_.st_ino;
  ASSERT_TRUE(call("write_text_file", {{"path", target.string()}, {"data", "new"}})->ok);
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the target's mode is kept";
  ASSERT_EQ(::stat(target.c_str(), &st_), 0);
  EXPECT_NE(st_.st_ino, old_inode) << "a new file took the old one's place";
  // Appending is the exception to replacing: the two bytes are added to the "new" written above.
  ASSERT_TRUE(call("write_file", {{"path", target.string()}, {"data", {1, 2}}, {"options", {{"append", true}}}})->ok);
  EXPECT_EQ(read_text(target), "new\x01\x02") << "appending stays in place";

  // The options keep their meaning on the new road.
  expect_refused("write_text_file", {{"path", target.string()}, {"data", "x"}, {"options", {{"createNew", true}}}},
                 "Не удалось открыть файл " + target.string() + ": файл уже существует");
  expect_refused("write_text_file", {{"path", in_cache("absent.txt")}, {"data", "x"}, {"options", {{"create", false}}}},
                 "Не удалось открыть файл " + in_cache("absent.txt") + ": файл или папка не найдены");
  // The mode is written in octal but travels as a plain number: 0600 goes out as 384.
  ASSERT_TRUE(
      call("write_text_file", {{"path", in_cache("fresh.txt")}, {"data", "x"}, {"options", {{"mode", 0600u}}}})->ok);
  EXPECT_EQ(fs::status(cache_ / "fresh.txt").permissions(), fs::perms(0600));

  // A folder in the target's place: the rename fails and the temporary goes.
  fs::create_directories(cache_ / "folder" / "inside");
  EXPECT_FALSE(call("write_text_file", {{"path", in_cache("folder")}, {"data", "x"}})->ok);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cache_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The whole listing is compared, so a leftover temporary or an absent.txt made by the refused
  // write would show. It is sorted because directory iteration has no fixed order.
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "fresh.txt", "kept.bin"}));
}

// One answer holds what the page's engine can take; a larger file is refused before it is read.
TEST_F(Fs, AFileTooLargeForOneAnswerIsRefused) {
  const fs::path big = cache_ / "big.bin";
  std::ofstream(big).close();
  // One byte over the limit: 64 << 20 is 67108864, plus 1 is 67108865. Resizing writes no data, so
  // the file takes hardly any disk space where sparse files are supported.
  fs::resize_file(big, (64u << 20) + 1);
  const std::string text = "failed to read file " + big.string() + ": the file is 67108865 bytes, more than the " +
                           "67108864 that one answer carries; read it in parts with open and read";
  expect_refused("read_file", {{"path", big.string()}}, text);
  expect_refused("read_text_file", {{"path", big.string()}}, text);
  // The other tests mostly send arrays of numbers; here the bytes go in as a binary value and must
  // give the same result.
  ASSERT_TRUE(call("write_file", {{"path", in_cache("bytes.bin")}, {"data", nlohmann::json::binary({9, 8})}})->ok);
  EXPECT_EQ(call("read_file", {{"path", in_cache("bytes.bin")}})->value, nlohmann::json::binary({9, 8}));
}

TEST_F(Fs, ArgumentErrorsNameTheKey) {
  expect_refused("read_file", nlohmann::json::object(),
                 "invalid args `path` for command `read_file`: command read_file missing required key path");
  expect_refused("write_file", {{"path", in_cache("x")}, {"data", "text"}},
                 "invalid args `data` for command `write_file`: expected a list of bytes");
  // The bad data was found while reading the arguments, so no empty file was created.
  EXPECT_FALSE(fs::exists(cache_ / "x"));

  // Every command reads a base directory the same way: one that is no number is refused.
  const nlohmann::json options{{"baseDir", "16"}};
  const nlohmann::json channel{{"__channel__", 3}};
  for (const auto& [command, args] :
       {std::pair<std::string, nlohmann::json>{"exists", {{"path", "x"}, {"options", options}}},
        {"watch", {{"paths", {"x"}}, {"onEvent", channel}, {"options", options}}}}) {
    auto a = call(command, args);
    EXPECT_FALSE(a->ok) << command;
    // Only the start is compared, up to the key and the command; the rest of the text is left
    // open.
    EXPECT_TRUE(a->value.get<std::string>().starts_with("invalid args `baseDir` for command `" + command + "`: "))
        << a->value;
  }
}

// The service keeps its own table of handlers beside the names the grants give the page: every
// granted name must reach a handler, or the page is let through to "not found".
TEST_F(Fs, EveryGrantedCommandHasAHandler) {
  const auto groups = service_commands();
  const auto fs_group = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.group == "fs"; });
  ASSERT_NE(fs_group, groups.end());
  // With no granted names the loop below would pass without checking anything.
  ASSERT_FALSE(fs_group->granted.empty());
  for (std::string_view name : fs_group->granted) {
    const std::string command(name);
    // Empty arguments are enough: a command with a handler fails on a missing key or in some other
    // way, and only an unknown one gives the "not found" text.
    auto a = call(command, nlohmann::json::object());
    EXPECT_NE(a->value, "Command plugin:fs|" + command + " not found") << command;
  }
}

}  // namespace
}  // namespace quorvane::shell::services
