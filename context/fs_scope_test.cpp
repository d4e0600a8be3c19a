#include "context/fs_scope.h"

#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "context/opener_scope.h"
#include "context/url_normal.h"
#include "context/permission_catalogue.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A cache directory and its surroundings in a fresh temporary folder.
class PathScopes : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quorvane-scope-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    cache = root / "cache" / "dev.quorvane.client";
    fs::create_directories(cache / "updates" / "sub");
    fs::create_directories(root / "cache" / "dev.quorvane.client-sibling");
    fs::create_directories(root / "outside");
    touch(cache / "updates" / "setup.bin");
    touch(cache / "updates" / "sub" / "inner.bin");
    touch(root / "outside" / "secret.txt");
    variables.app_cache = cache;
    grants = make_grant_table("https://chat.example:8443");
    rules = PathRules::compile({&global_scope(grants, "fs")}, variables);
  }
  void TearDown() override { fs::remove_all(root); }

  static void touch(const fs::path& file) { std::ofstream(file) << "x"; }
  std::optional<std::string> fs_check(const fs::path& path) const {
    return check_fs_path(path.string(), rules, runtime);
  }
  std::optional<std::string> open_path(const fs::path& path, std::optional<std::string_view> program = {}) {
    return check_open_path(path.string(), program, grants.command_scopes.at(2), global_scope(grants, "opener"),
                           variables);
  }
  std::optional<std::string> open_url(std::string_view url, std::optional<std::string_view> program = {}) {
    return check_open_url(url, program, grants.command_scopes.at(1), global_scope(grants, "opener"));
  }

  fs::path root, cache;
  PathVariables variables;
  GrantTable grants;
  PathRules rules;
  RuntimeFileScope runtime;
};

TEST_F(PathScopes, CacheDirectoryAndEverythingBelowIsAdmitted) {
  EXPECT_EQ(fs_check(cache), std::nullopt);
  EXPECT_EQ(fs_check(cache / "updates"), std::nullopt);
  EXPECT_EQ(fs_check(cache / "a" / "b" / "c" / "file.txt"), std::nullopt);  // not there yet
  EXPECT_EQ(fs_check(cache / "updates" / "setup.bin"), std::nullopt);
  EXPECT_EQ(fs_check(cache / "." / "updates"), std::nullopt);
}

TEST_F(PathScopes, RefusesPathsOutsideTheCache) {
  for (const fs::path& path :
       {root / "cache" / "dev.quorvane.client-sibling" / "x", root / "cache", root / "outside" / "secret.txt",
        // Beside the cache folder: a backslash is a name character here, not a separator.
        root / "cache" / "dev.quorvane.client\\x",
        fs::path("/etc/passwd"), fs::path("relative/file")}) {
    EXPECT_EQ(fs_check(path), "forbidden path: " + path.string());
  }
  EXPECT_EQ(check_fs_path("", rules, runtime), "forbidden path: ");
}

TEST_F(PathScopes, LetterCaseCountsOnThisFileSystem) {
  fs::path upper = root / "cache" / "DEV.QUORVANE.CLIENT";
  EXPECT_EQ(fs_check(upper), "forbidden path: " + upper.string());
}

TEST_F(PathScopes, TraversalIsRefusedBeforeAnyScopeTest) {
  for (const char* path : {"../x", "/a/../b", "a/..", ".."})
    EXPECT_EQ(check_no_traversal(path), std::string(kTraversalRefusal)) << path;
  for (const char* path : {"/a/..b/c", "/a/b..", "/a/./b"})
    EXPECT_EQ(check_no_traversal(path), std::nullopt) << path;
  EXPECT_EQ(check_no_traversal((cache / "x").string()), std::nullopt);
}

TEST_F(PathScopes, SymbolicLinkInsideTheCacheCannotLeadOutside) {
  fs::create_directory_symlink(root / "outside", cache / "link");
  fs::create_symlink(root / "outside" / "secret.txt", cache / "secret-link");
  fs::create_symlink(root / "outside" / "new.txt", cache / "dangling");
  for (const fs::path& path : {cache / "link", cache / "link" / "secret.txt", cache / "link" / "new" / "file.txt",
                               cache / "secret-link", cache / "dangling"})
    EXPECT_EQ(fs_check(path), "forbidden path: " + path.string());
  // A link that stays inside is judged where it points.
  fs::create_directory_symlink(cache / "updates", cache / "inner-link");
  EXPECT_EQ(fs_check(cache / "inner-link" / "setup.bin"), std::nullopt);
  EXPECT_EQ(open_path(cache / "inner-link" / "setup.bin"), std::nullopt);
}

TEST_F(PathScopes, ResolvesLinkLoopsAndMissingFoldersSafely) {
  fs::create_symlink(cache / "loop-b", cache / "loop-a");
  fs::create_symlink(cache / "loop-a", cache / "loop-b");
  EXPECT_EQ(resolve_tested_path((cache / "loop-a" / "x").string()), std::nullopt);
  EXPECT_EQ(resolve_tested_path((cache / "missing" / ".." / "x").string()), std::nullopt);
  EXPECT_EQ(resolve_tested_path((cache / "updates" / ".." / "x").string()), (cache / "x").string());
}

TEST_F(PathScopes, SaveDialogPickAdmitsExactlyThatFile) {
  fs::path picked = root / "outside" / "report*.txt";
  fs::path neighbour = root / "outside" / "report1.txt";
  EXPECT_TRUE(fs_check(picked).has_value());
  runtime.allow_file(picked.string());
  EXPECT_EQ(fs_check(picked), std::nullopt);
  EXPECT_EQ(fs_check(neighbour), "forbidden path: " + neighbour.string());
  EXPECT_EQ(fs_check(root / "outside" / "secret.txt"), "forbidden path: " + (root / "outside" / "secret.txt").string());
  touch(picked);  // still admitted once it exists
  EXPECT_EQ(fs_check(picked), std::nullopt);
}

TEST_F(PathScopes, WithoutACacheDirectoryOnlyPickedFilesPass) {
  PathRules none = PathRules::compile({&global_scope(grants, "fs")}, PathVariables{});
  EXPECT_TRUE(none.allow.empty());
  EXPECT_TRUE(check_fs_path(cache.string(), none, runtime).has_value());
  runtime.allow_file((root / "outside" / "picked.bin").string());
  EXPECT_EQ(check_fs_path((root / "outside" / "picked.bin").string(), none, runtime), std::nullopt);
}

TEST_F(PathScopes, OpenPathOnlyDirectlyInsideUpdates) {
  EXPECT_EQ(open_path(cache / "updates" / "setup.bin"), std::nullopt);
  EXPECT_EQ(open_path(cache / "updates" / "later.bin"), std::nullopt);
  for (const fs::path& path : {cache / "updates" / "sub" / "inner.bin", cache / "updates", cache / "x.bin",
                               root / "outside" / "secret.txt"})
    EXPECT_EQ(open_path(path), "Not allowed to open path " + path.string());
  fs::path ok = cache / "updates" / "setup.bin";
  EXPECT_EQ(open_path(ok, "xdg-open"), "Not allowed to open path " + ok.string() + " with xdg-open");
  // The save dialog's picks play no part for the opener.
  runtime.allow_file((root / "outside" / "secret.txt").string());
  EXPECT_TRUE(open_path(root / "outside" / "secret.txt").has_value());
}

TEST_F(PathScopes, OpenUrlOnlyUnderTheServersReleases) {
  for (const char* url : {"https://chat.example:8443/releases/latest.json",
                          "https://chat.example:8443/releases/1.0/setup.exe?x=1", "https://chat.example:8443/releases/"})
    EXPECT_EQ(open_url(url), std::nullopt) << url;
  for (const char* url : {"https://chat.example:8444/releases/a", "http://chat.example:8443/releases/a",
                          "https://other.example:8443/releases/a", "https://chat.example:8443/api/x",
                          "https://chat.example:8443/Releases/a", "https://chat.example:8443@evil.example/releases/a"})
    EXPECT_EQ(open_url(url), std::string("Not allowed to open url ") + url) << url;
  EXPECT_EQ(open_url("https://chat.example:8443/releases/a", "firefox"),
            "Not allowed to open url https://chat.example:8443/releases/a with firefox");
}

// The scope sees the URL as a browser would load it: dot segments resolved, unreserved
// characters decoded, scheme and host in lower case.
TEST_F(PathScopes, OpenUrlIsMatchedAfterParsing) {
  for (const char* url : {"https://chat.example:8443/releases/../../etc", "https://chat.example:8443/releases/%2e%2e/api",
                          "https://chat.example:8443/releases/%2E%2E/%2e%2E/etc", "https://chat.example:8443/releases/..\\x",
                          "https://chat.example:8443/releases/./../x", "https://chat.example:8443/releases/a/../../x?y",
                          "https://chat.example:8443/releases/..", "https://chat.example:8443/releases/a\x01",
                          "https://chat.example:8443/releases/a b", "not a url"})
    EXPECT_EQ(open_url(url), std::string("Not allowed to open url ") + url) << url;
  for (const char* url : {"https://chat.example:8443/releases/a/../b", "https://chat.example:8443/x/../releases/a",
                          "HTTPS://Chat.Example:8443/releases/a", "https://chat.example:8443/%72eleases/a",
                          "https://chat.example:8443/releases/./a"})
    EXPECT_EQ(open_url(url), std::nullopt) << url;
}

TEST(UrlNormal, FormsTheBrowserLoads) {
  const std::pair<const char*, const char*> rows[] = {
      {"http://127.0.0.1:8080/releases/../../etc", "http://127.0.0.1:8080/etc"},
      {"http://h/a/./b/../c/", "http://h/a/c/"},
      {"http://h/%7e%41%2D%5f%2e", "http://h/~A-_."},
      {"http://h/a%2fb%3f?q=%2e%2e#%7E", "http://h/a%2Fb%3F?q=..#~"},
      {"HTTP://User@EXAMPLE.com:80", "http://User@example.com:80/"},
      {"http://h\\a\\..\\b", "http://h/b"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"http://h/\xc3\xa9", "http://h/%C3%A9"},
      {"http://h/a?b/../c", "http://h/a?b/../c"},
      {"http://h/%zz", "http://h/%zz"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(normalize_url(in), std::optional<std::string>(out)) << in;
  for (const char* bad : {"", "relative/path", "1http://h/", "http://h/a b", "http://h/\t", ":x"})
    EXPECT_EQ(normalize_url(bad), std::nullopt) << bad;
}

// The brackets of an IPv6 origin are part of the address, not a set of characters.
TEST(OpenUrlScope, BracketedOriginIsTakenLiterally) {
  GrantTable grants = make_grant_table("https://[::1]:8443");
  const ScopeRules& scope = grants.command_scopes.at(1);
  EXPECT_EQ(check_open_url("https://[::1]:8443/releases/a", {}, scope, {}), std::nullopt);
  for (const char* url : {"https://1:8443/releases/a", "https://::8443/releases/a"})
    EXPECT_EQ(check_open_url(url, {}, scope, {}), std::string("Not allowed to open url ") + url) << url;
}

TEST(PathVariablesTest, CacheFromTheEnvironment) {
  const char* xdg = getenv("XDG_CACHE_HOME");
  const char* home = getenv("HOME");
  std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
  setenv("XDG_CACHE_HOME", "/var/tmp/xdg", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(PathVariables::from_environment("dev.quorvane.client").app_cache, fs::path("/var/tmp/xdg/dev.quorvane.client"));
  setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_EQ(PathVariables::from_environment("id").app_cache, fs::path("/home/someone/.cache/id"));
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(PathVariables::from_environment("id").app_cache, fs::path("/home/someone/.cache/id"));
  unsetenv("HOME");
  EXPECT_FALSE(PathVariables::from_environment("id").app_cache);
  if (xdg) setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1);
  if (home) setenv("HOME", saved_home.c_str(), 1);
}

TEST(PathPatterns, VariablesAndDotDot) {
  PathVariables variables;
  variables.app_cache = "/nonexistent-quorvane/c[1]";
  auto glob = compile_path_pattern("$APPCACHE/../updates/*", variables);
  ASSERT_TRUE(glob);
  EXPECT_TRUE(glob->matches("/nonexistent-quorvane/c[1]/updates/a"));
  EXPECT_FALSE(glob->matches("/nonexistent-quorvane/c1/updates/a"));
  EXPECT_FALSE(compile_path_pattern("$APPDATA/x", variables));
  EXPECT_FALSE(compile_path_pattern("$APPCACHE", PathVariables{}));
}

}  // namespace
}  // namespace quorvane
