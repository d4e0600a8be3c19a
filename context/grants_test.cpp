/*
 * Exercises the compiled-in grant table and the admission of calls. The fixture builds a full
 * authority for a sample server origin, and its helper sends one call through admit_call, as a
 * local page of the window "main" unless told otherwise. The two GrantLookup tests fill small
 * tables by hand instead, to reach denied entries, remote contexts and an unregistered scope id,
 * which the compiled-in table does not hold.
 */
#include "context/grants.h"

#include <gtest/gtest.h>

#include "context/permission_catalogue.h"

namespace quorvane {
namespace {

constexpr std::string_view kOrigin = "https://chat.example:8443";

class Grants : public testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so every test builds its own table and no
  // state carries over.
  Grants() : authority(build_permission_catalogue(), make_grant_table(kOrigin)) {}
  Admission admit(std::string_view command, std::string_view window = "main", CallOrigin origin = CallOrigin::Local()) {
    // One name serves as both window and webview label. The call site only views the names, while
    // the entries in the returned admission point into the fixture's authority and stay valid
    // through the test body.
    return admit_call(authority, CallSite{command, window, window, std::move(origin)});
  }
  AccessAuthority authority;
};

TEST_F(Grants, AdmitsEveryGrantedKeyFromMainLocally) {
  const GrantTable& table = authority.grants();
  // The count pins the list of granted commands: granting one more or one fewer has to be matched
  // here.
  ASSERT_EQ(table.allowed.size(), 128u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.app_commands_gated);
  for (const auto& [key, entries] : table.allowed) {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].context.local);
    // An assertion rather than an expectation, because the next line indexes the first pattern.
    ASSERT_EQ(entries[0].window_patterns.size(), 1u);
    EXPECT_EQ(entries[0].window_patterns[0].pattern(), "main");
    EXPECT_TRUE(entries[0].webview_patterns.empty());
    Admission a = admit(key);
    EXPECT_TRUE(a.admitted) << key;
    EXPECT_TRUE(a.service);
    EXPECT_EQ(a.entries.size(), 1u);
  }
}

TEST_F(Grants, RefusesWithTheAclText) {
  struct Case {
    const char* command;
    const char* window;
    bool local;
  };
  // The first three names have no grant even for the local main window. The next two fail on the
  // label, which must equal "main" in full and in case. The last two fail on the origin, the final
  // one because an application command from a remote page needs an entry.
  for (const Case& c : {Case{"plugin:window|set_title", "main", true}, Case{"plugin:window|close", "main", true},
                        Case{"plugin:shell|execute", "main", true}, Case{"plugin:fs|read_file", "Main", true},
                        Case{"plugin:fs|read_file", "main2", true}, Case{"plugin:fs|read_file", "main", false},
                        Case{"control_grant", "main", false}}) {
    Admission a =
        admit(c.command, c.window, c.local ? CallOrigin::Local() : CallOrigin::Remote("https://evil.example/"));
    EXPECT_FALSE(a.admitted) << c.command;
    EXPECT_EQ(a.refusal, std::string("Command ") + c.command + " not allowed by ACL");
    EXPECT_TRUE(a.entries.empty());
  }
}

TEST_F(Grants, RemoteOriginIsRefusedForEveryKey) {
  // The page URL lies under the server origin itself: coming from the product's own server does
  // not make a page local, and the local contexts refuse it.
  for (const auto& [key, entries] : authority.grants().allowed)
    EXPECT_FALSE(admit(key, "main", CallOrigin::Remote(std::string(kOrigin) + "/")).admitted) << key;
}

TEST_F(Grants, ApplicationCommandsPassFromTheOwnPage) {
  // No entry exists for this name; it passes because the page is local and the table is not gated.
  Admission a = admit("control_grant");
  EXPECT_TRUE(a.admitted);
  EXPECT_FALSE(a.service);
  EXPECT_TRUE(a.entries.empty());
  // The window plays no part for application commands.
  EXPECT_TRUE(admit("incoming_ring", "other").admitted);
}

TEST_F(Grants, SplitsServiceNames) {
  Admission a = admit("plugin:fs|read_file");
  EXPECT_EQ(a.group, "fs");
  EXPECT_EQ(a.command, "read_file");
  // The extra part makes the full name miss its key, so the call is refused, yet the group and
  // command are filled in all the same.
  Admission b = admit("plugin:fs|read_file|extra");
  EXPECT_FALSE(b.admitted);
  EXPECT_EQ(b.group, "fs");
  EXPECT_EQ(b.command, "read_file");
}

TEST_F(Grants, DeliversScopes) {
  const GrantTable& table = authority.grants();
  Admission url = admit("plugin:opener|open_url");
  ScopeResult s = command_scope(table, url.entries);
  ASSERT_FALSE(s.error);
  ASSERT_EQ(s.rules.allow.size(), 1u);
  EXPECT_EQ(s.rules.allow[0], nlohmann::json({{"url", "https://chat.example:8443/releases/*"}}));
  EXPECT_TRUE(s.rules.deny.empty());
  Admission path = admit("plugin:opener|open_path");
  s = command_scope(table, path.entries);
  ASSERT_EQ(s.rules.allow.size(), 1u);
  EXPECT_EQ(s.rules.allow[0], nlohmann::json({{"path", "$APPCACHE/updates/*"}}));
  // This entry carries no scope id, so its command scope is empty without an error; the paths for
  // the group stand in the global scope checked below.
  EXPECT_TRUE(command_scope(table, admit("plugin:fs|write_file").entries).rules.allow.empty());

  const ScopeRules& fs = global_scope(table, "fs");
  EXPECT_EQ(fs.allow, (std::vector<nlohmann::json>{{{"path", "$APPCACHE"}}, {{"path", "$APPCACHE/**"}}}));
  EXPECT_TRUE(global_scope(table, "opener").allow.empty());
  EXPECT_EQ(table.global_scopes.size(), 1u);
  EXPECT_EQ(table.command_scopes.size(), 2u);
}

TEST(GrantLookup, MissingCommandScope) {
  GrantTable table;
  GrantEntry entry;
  // The table has no scope under 7, so the id leads nowhere.
  entry.scope_id = 7;
  std::vector<const GrantEntry*> entries{&entry};
  ScopeResult s = command_scope(table, entries);
  // An unset optional compares unequal to any text, so this also proves that the error is set.
  EXPECT_EQ(s.error, "missing command scope for key 7");
}

TEST(GrantLookup, DeniedAndRemoteEntries) {
  GrantTable table;
  GrantEntry remote;
  remote.context.local = false;
  remote.context.remote_url = Glob::compile("https://app.example/*", GlobMode::Text);
  remote.webview_patterns.push_back(*Glob::compile("view-*", GlobMode::Text));
  table.allowed["plugin:x|y"].push_back(remote);
  // The entry has no window patterns, so "w" cannot match and the result rests on "view-1"
  // matching "view-*". The next three calls each change one thing: the URL, the origin kind, the
  // webview label.
  EXPECT_EQ(lookup_grants(table, "plugin:x|y", "w", "view-1", CallOrigin::Remote("https://app.example/p")).size(), 1u);
  EXPECT_TRUE(lookup_grants(table, "plugin:x|y", "w", "view-1", CallOrigin::Remote("https://other/")).empty());
  EXPECT_TRUE(lookup_grants(table, "plugin:x|y", "w", "view-1", CallOrigin::Local()).empty());
  EXPECT_TRUE(lookup_grants(table, "plugin:x|y", "w", "other", CallOrigin::Remote("https://app.example/p")).empty());
  GrantEntry deny;
  // This entry has no label patterns at all and still blocks the call that was found above, since
  // denials are compared by origin only.
  deny.context.local = false;
  deny.context.remote_url = Glob::compile("*", GlobMode::Text);
  table.denied["plugin:x|y"].push_back(deny);
  EXPECT_TRUE(lookup_grants(table, "plugin:x|y", "w", "view-1", CallOrigin::Remote("https://app.example/p")).empty());
}

}  // namespace
}  // namespace quorvane
