/*
 * Checks that a complete manifest is read into a Release, that one fault at a time makes the parse
 * fail, and which addresses count as HTTPS. The manifest tests start from good() and pass its
 * dumped text to the parser.
 */
#include "shell/services/update_manifest.h"

#include <gtest/gtest.h>

namespace quorvane::shell::services {
namespace {

nlohmann::json good() {
  return {{"version", "0.3.0"},
          {"notes", "n"},
          {"pub_date", "2026-12-01T00:00:00Z"},
          {"platforms",
           {{"linux-x86_64", {{"url", "https://127.0.0.1:8443/releases/quorvane"}, {"signature", "dW50cnVzdGVk"}}}}}};
}

TEST(ReleaseManifest, ReadsTheLinuxPackage) {
  auto r = parse_release_manifest(good().dump());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().version, "0.3.0");
  EXPECT_EQ(r.value().url, "https://127.0.0.1:8443/releases/quorvane");
  // The Release holds the decoded signature: the 12 Base64 characters in good() become these 9.
  EXPECT_EQ(r.value().signature, "untrusted");
  EXPECT_EQ(r.value().notes, "n");
}

TEST(ReleaseManifest, RefusesBrokenManifests) {
  struct Case {
    const char* what;
    nlohmann::json doc;
  };
  std::vector<Case> cases;
  // The document is built afresh before each change, so a case has a single fault and a failure
  // points to one check.
  auto j = good();
  j["version"] = "0.3";
  cases.push_back({"bad version", j});
  j = good();
  j.erase("platforms");
  cases.push_back({"no platforms", j});
  j = good();
  // The entry itself stays valid and only its key changes, so the refusal comes from the target
  // lookup.
  j["platforms"] = {{"windows-x86_64", j["platforms"]["linux-x86_64"]}};
  cases.push_back({"no linux package", j});
  j = good();
  j["platforms"]["linux-x86_64"]["url"] = "http://127.0.0.1:8080/releases/quorvane";
  cases.push_back({"plain HTTP package", j});
  j = good();
  j["platforms"]["linux-x86_64"]["signature"] = "***";
  cases.push_back({"signature not Base64", j});
  j = good();
  // A missing signature reads as empty text, which takes another path than the undecodable "***"
  // above.
  j["platforms"]["linux-x86_64"].erase("signature");
  cases.push_back({"no signature", j});
  cases.push_back({"not an object", nlohmann::json::array()});
  for (const auto& c : cases) EXPECT_FALSE(parse_release_manifest(c.doc.dump()).ok()) << c.what;
  // This text is not JSON at all, so the parse itself fails, unlike the array above, which parses
  // but is no object.
  EXPECT_FALSE(parse_release_manifest("{").ok());
}

TEST(HttpsUrl, OnlyAbsoluteHttps) {
  EXPECT_TRUE(is_https_url("https://a.example/x"));
  EXPECT_TRUE(is_https_url("HTTPS://a.example"));
  EXPECT_FALSE(is_https_url("http://a.example/x"));
  EXPECT_FALSE(is_https_url("https://"));
  // Nothing stands between the scheme and the path, so there is no host.
  EXPECT_FALSE(is_https_url("https:///x"));
  EXPECT_FALSE(is_https_url("ftp://a"));
}

}  // namespace
}  // namespace quorvane::shell::services
