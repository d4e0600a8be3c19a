/*
 * Exercises the directory lookup and the path, app, resource and unavailable services without a
 * window or a page. The service tests go through the invoke helper, which hands a command to the
 * service and returns a shared Answer filled in by the responder. These services are expected to
 * answer before invoke returns, so the results are read straight away. Directories come from a
 * made-up environment, which keeps the expected paths the same on every machine.
 */
#include <gtest/gtest.h>

#include "shell/services/app_service.h"
#include "shell/services/base_dirs.h"
#include "shell/services/path_service.h"
#include "shell/services/resources.h"
#include "shell/services/test_call.h"
#include "shell/services/unavailable_service.h"

namespace quorvane::shell::services {
namespace {

using testing_support::invoke;

// Returned by value, so a test may change its copy without affecting the others. Only the download
// folder is set among the user folders, which is what lets another one, Video, stand for an
// unknown place.
DirEnvironment test_env() {
  DirEnvironment env;
  env.identifier = "dev.quorvane.client";
  env.home = "/home/u";
  env.executable = "/opt/quorvane/quorvane";
  env.user_dirs["XDG_DOWNLOAD_DIR"] = "/home/u/Downloads";
  return env;
}

TEST(BaseDirs, FollowTheXdgRules) {
  auto env = test_env();
  struct Case {
    BaseDirectory dir;
    std::string expected;
  } cases[] = {
      {BaseDirectory::AppCache, "/home/u/.cache/dev.quorvane.client"},
      {BaseDirectory::Cache, "/home/u/.cache"},
      {BaseDirectory::AppConfig, "/home/u/.config/dev.quorvane.client"},
      {BaseDirectory::AppData, "/home/u/.local/share/dev.quorvane.client"},
      {BaseDirectory::AppLog, "/home/u/.local/share/dev.quorvane.client/logs"},
      {BaseDirectory::Download, "/home/u/Downloads"},
      {BaseDirectory::Resource, "/opt/quorvane"},
      {BaseDirectory::Home, "/home/u"},
      {BaseDirectory::Temp, "/tmp"},
  };
  for (const auto& c : cases) {
    auto r = resolve_base_directory(c.dir, env);
    // ASSERT leaves the test here, before value() is called on a failed result; the printed number
    // tells which directory failed.
    ASSERT_TRUE(r.ok()) << static_cast<int>(c.dir);
    EXPECT_EQ(r.value(), c.expected);
  }
  // An explicit cache folder replaces the default .cache under home, but the identifier is still
  // appended to it.
  env.cache_home = "/var/cache/u";
  EXPECT_EQ(resolve_base_directory(BaseDirectory::AppCache, env).value(), "/var/cache/u/dev.quorvane.client");
}

TEST(BaseDirs, UnknownPlacesSayUnknownPath) {
  auto env = test_env();
  EXPECT_EQ(resolve_base_directory(BaseDirectory::Video, env).error(), "unknown path");
  EXPECT_EQ(resolve_base_directory(BaseDirectory::Runtime, env).error(), "unknown path");
  // Directories can also be asked for by number; a number without a directory must give the same
  // error as a known directory without a path.
  EXPECT_EQ(resolve_base_directory(std::int64_t{0}, env).error(), "unknown path");
  EXPECT_EQ(resolve_base_directory(std::int64_t{24}, env).error(), "unknown path");
  // AppCache is derived from home when no cache folder is set, so without a home there is nothing
  // to build it from.
  env.home.reset();
  EXPECT_EQ(resolve_base_directory(BaseDirectory::AppCache, env).error(), "unknown path");
}

TEST(BaseDirs, Variables) {
  EXPECT_EQ(base_directory_variable("$APPCACHE"), BaseDirectory::AppCache);
  EXPECT_EQ(base_directory_variable("$HOME"), BaseDirectory::Home);
  // The dollar sign is required and the case matters; otherwise the result is an empty optional.
  EXPECT_FALSE(base_directory_variable("APPCACHE"));
  EXPECT_FALSE(base_directory_variable("$appcache"));
}

// One row of the table below: value holds the expected result when ok is true, and the expected
// error text when it is false.
struct PathCase {
  const char* command;
  nlohmann::json args;
  bool ok;
  nlohmann::json value;
};

// The second argument is the working directory that relative paths resolve against, so "x" becomes
// /work/dir/x. An absolute element restarts the path: x, /abs, y/../z gives /abs/z. Joining a/,
// ./b, an empty string and ../c skips the empty one and lets .. cancel b, leaving a/c. At the
// root, .. has nowhere to climb, so /../a is /a.
TEST(PathService, Table) {
  PathService service(test_env(), "/work/dir");
  const PathCase cases[] = {
      {"resolve_directory", {{"directory", 16}}, true, "/home/u/.cache/dev.quorvane.client"},
      {"resolve_directory",
       {{"directory", 16}, {"path", "updates"}},
       true,
       "/home/u/.cache/dev.quorvane.client/updates"},
      {"resolve_directory", {{"directory", 10}}, false, "unknown path"},
      {"join", {{"paths", {"/a/b", "updates/Quorvane-1.deb"}}}, true, "/a/b/updates/Quorvane-1.deb"},
      {"join", {{"paths", {"a/", "./b", "", "../c"}}}, true, "a/c"},
      {"join", {{"paths", nlohmann::json::array()}}, true, "."},
      {"resolve", {{"paths", {"x", "/abs", "y/../z"}}}, true, "/abs/z"},
      {"resolve", {{"paths", {"x"}}}, true, "/work/dir/x"},
      {"normalize", {{"path", "/a//b/./c/.."}}, true, "/a/b"},
      {"normalize", {{"path", "/../a"}}, true, "/a"},
      {"normalize", {{"path", ""}}, true, "."},
      {"dirname", {{"path", "/a/b/c.txt"}}, true, "/a/b"},
      {"dirname", {{"path", "/a"}}, true, "/"},
      {"dirname", {{"path", "c.txt"}}, true, "."},
      {"dirname", {{"path", "/"}}, false, "Couldn't get the parent directory"},
      {"extname", {{"path", "/a/pkg.tar.gz"}}, true, "gz"},
      {"extname", {{"path", "/a/README"}}, false, "Couldn't get the extension of the file"},
      {"basename", {{"path", "/a/b/c.txt"}}, true, "c.txt"},
      {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, true, "c"},
      {"basename", {{"path", "/"}}, false, "Couldn't get the base name"},
      {"is_absolute", {{"path", "/a"}}, true, true},
      {"is_absolute", {{"path", "a"}}, true, false},
      {"join", {{"paths", "x"}}, false, "invalid args `paths` for command `join`: expected a list of strings"},
      {"normalize", nlohmann::json::object(), false,
       "invalid args `path` for command `normalize`: command normalize missing required key path"},
  };
  for (const auto& c : cases) {
    auto a = invoke(service, c.command, c.args);
    // An unanswered call still holds the default Answer, with ok false and a null value, so the
    // test stops here instead of comparing those defaults with the row.
    ASSERT_TRUE(a->answered) << c.command;
    EXPECT_EQ(a->ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(a->value, c.value) << c.command << " " << c.args.dump();
  }
}

TEST(AppService, AnswersItsQueries) {
  AppService service({"Quorvane", "0.2.8", "dev.quorvane.client", "1.0.0", std::nullopt});
  // The empty braces pass a null JSON value, not an empty object, so these queries must work
  // without arguments.
  EXPECT_EQ(invoke(service, "name", {})->value, "Quorvane");
  EXPECT_EQ(invoke(service, "version", {})->value, "0.2.8");
  EXPECT_EQ(invoke(service, "identifier", {})->value, "dev.quorvane.client");
  EXPECT_EQ(invoke(service, "shell_version", {})->value, "1.0.0");
  EXPECT_EQ(invoke(service, "supports_multiple_windows", {})->value, true);
  // The nullopt given to the constructor as the last field reaches the page as JSON null.
  EXPECT_EQ(invoke(service, "bundle_type", {})->value, nullptr);

  nlohmann::json listen{{"event", "back-button"}, {"handler", {{"__channel__", 7}}}};
  EXPECT_TRUE(invoke(service, "register_listener", listen)->ok);
  // A listener is removed by its event together with the number from its handler's __channel__, 7
  // here. The first removal uses up that pair, so repeating it fails.
  auto removed = invoke(service, "remove_listener", {{"event", "back-button"}, {"channelId", 7}});
  EXPECT_TRUE(removed->ok);
  auto again = invoke(service, "remove_listener", {{"event", "back-button"}, {"channelId", 7}});
  EXPECT_FALSE(again->ok);
  // Registration is refused for an event name with a space and an exclamation mark, and for a
  // handler that is a bare number instead of a channel object.
  EXPECT_FALSE(invoke(service, "register_listener", {{"event", "bad name!"}, {"handler", {{"__channel__", 1}}}})->ok);
  EXPECT_FALSE(invoke(service, "register_listener", {{"event", "x"}, {"handler", 3}})->ok);
}

// An empty type is enough, since the table stores resources by their base class and get finds the
// type again with a dynamic cast.
struct Held : Resource {};

TEST(Resources, CloseReleasesOnce) {
  auto table = std::make_shared<ResourceTable>();
  auto rid = table->add(std::make_shared<Held>());
  ResourcesService service(table);
  EXPECT_TRUE(invoke(service, "close", {{"rid", rid}})->ok);
  // The null pointer shows that the table has dropped its entry; the second close then has nothing
  // to find and must name the id in its error.
  EXPECT_EQ(table->get<Held>(rid), nullptr);
  auto again = invoke(service, "close", {{"rid", rid}});
  EXPECT_FALSE(again->ok);
  EXPECT_EQ(again->value, "resource id " + std::to_string(rid) + " is invalid");
  EXPECT_FALSE(invoke(service, "close", {{"rid", "1"}})->ok);
}

TEST(Resources, APageTakesItsHandlesWithIt) {
  ResourceTable table;
  // The second argument is the owning page. page_gone compares it exactly, so only the handles
  // added under "main" are dropped and the one under "other" stays usable.
  auto mine = table.add(std::make_shared<Held>(), "main");
  auto other = table.add(std::make_shared<Held>(), "other");
  table.page_gone("main");
  EXPECT_EQ(table.get<Held>(mine), nullptr);
  EXPECT_NE(table.get<Held>(other), nullptr);
}

TEST(UnavailableService, NamesTheCommand) {
  for (const char* group : {"menu", "tray", "image"}) {
    UnavailableService service(group);
    // The service gets the bare command "new" and must put its own group in front of it: for
    // "menu" the error starts with "Command plugin:menu|new".
    auto a = invoke(service, "new", {});
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->value, std::string("Command plugin:") + group + "|new is not available on this platform");
  }
}

}  // namespace
}  // namespace quorvane::shell::services
