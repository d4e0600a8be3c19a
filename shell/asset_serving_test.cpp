/*
 * Checks the way from request path to response against two sources: one built from a fixture
 * table, and one that holds nothing, so that the error answer can be reached. Expected bodies and
 * page hashes are read back from the same fixture source, which ties the checks to the file chosen
 * rather than to a copy of its bytes. Policies are compared as whole strings, which also pins
 * order, spacing and the closing ";".
 */
#include "shell/asset_serving.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace quorvane {
AssetTable fixture_asset_table() noexcept;

namespace shell {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Already spaced and closed the way policy_with_hashes writes it, so the result can be compared
// with this text plus the hashes.
constexpr std::string_view kPolicy =
    "default-src 'self' customprotocol: asset:; script-src 'self' 'wasm-unsafe-eval'; "
    "worker-src 'self' blob:; font-src 'self'; connect-src 'self' ipc: https: wss:; "
    "img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self' 'unsafe-inline';";

class AssetServingTest : public ::testing::Test {
 protected:
  std::unique_ptr<AssetSource> assets = make_asset_source(fixture_asset_table());
  // `key` has to be in the table, as the optional is dereferenced without a test.
  std::string file(std::string_view key) { return text(*assets->decode_file(key)); }
};

// The rows reach each fallback: "/about" ends at its ".html" key, "/guide" at "/guide/index.html",
// unknown paths at "/index.html". "/INDEX.html" gets there only by the last try, as its case
// differs from the key, and since ".." is not resolved, "/assets/../assets/index-T3st.js" gets the
// start page and not the script.
TEST_F(AssetServingTest, RequestPathsServeTheRightFileWithItsType) {
  struct Case {
    std::string_view request, served, type;
  } cases[] = {
      {"/index.html", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"//index.html", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/INDEX.html", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/%61bout.html", "/about.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/assets/index-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/assets%2Findex-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/assets%2findex-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/assets\\index-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/assets%5Cindex-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/assets/./index-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/./assets//index-T3st.js", "/assets/index-T3st.js", "text/javascript"},
      {"/assets/../assets/index-T3st.js", "/index.html", "text/html"},
      {"/assets/..%2Findex-T3st.js", "/index.html", "text/html"},
      {"/audio-gate.js", "/audio-gate.js", "text/javascript"},
      {"/assets/index-T3st.css", "/assets/index-T3st.css", "text/css"},
      {"/vanel.svg", "/vanel.svg", "image/svg+xml"},
      {"/noise/tiny.wasm", "/noise/tiny.wasm", "application/wasm"},
      {"/fonts/Tiny.ttf", "/fonts/Tiny.ttf", "application/font-sfnt"},
      {"/fonts/OFL.txt", "/fonts/OFL.txt", "text/plain"},
  };
  for (const auto& c : cases) {
    const AssetResponse r = serve_asset(*assets, c.request, kPolicy);
    EXPECT_EQ(r.status, 200) << c.request;
    EXPECT_EQ(text(r.body), file(c.served)) << c.request;
    EXPECT_EQ(r.content_type, c.type) << c.request;
    // Judged by the file served: "/no/such/file.js" falls back to a page and so has a policy.
    EXPECT_EQ(r.policy.has_value(), c.served.ends_with(".html")) << c.request;
  }
}

TEST_F(AssetServingTest, ACrLfScriptIsServedWithItsCrLf) {
  const AssetResponse r = serve_asset(*assets, "/audio-gate.js", kPolicy);
  EXPECT_NE(text(r.body).find("\r\n"), std::string::npos);
}

TEST_F(AssetServingTest, ThePageGetsTheScriptHashesAfterTheConfiguredScriptSources) {
  std::string hashes;
  for (const auto& h : assets->hashes_for_page("/index.html")) hashes += " " + std::string(h.source);
  // With no hashes the policy would come back unchanged, and the comparison below would pass
  // without testing anything.
  ASSERT_FALSE(hashes.empty());
  const AssetResponse r = serve_asset(*assets, "/", kPolicy);
  ASSERT_TRUE(r.policy);
  // The hashes follow the configured sources in the order hashes_for_page gives them; "style-src"
  // stays as it was, which holds only while the page has no style hashes.
  EXPECT_EQ(*r.policy, "default-src 'self' customprotocol: asset:; script-src 'self' 'wasm-unsafe-eval'" + hashes +
                           "; worker-src 'self' blob:; font-src 'self'; connect-src 'self' ipc: https: wss:; "
                           "img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self' 'unsafe-inline';");
}

// The rows cover a missing directive, a missing "'self'", names and keywords in another case, a
// hash already present, an empty policy and both targets at once.
TEST(PolicyWithHashes, AddsEachHashToItsDirective) {
  const PolicyHash hashes[] = {{PolicyTarget::script, "'sha256-a'"},
                               {PolicyTarget::style, "'sha256-b'"},
                               {PolicyTarget::script, "'sha256-c'"}};
  const PolicyHash scripts[] = {hashes[0], hashes[2]};
  struct Case {
    std::string_view policy;
    std::span<const PolicyHash> hashes;
    std::string_view expected;
  } cases[] = {
      {"default-src 'self';", scripts, "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-c';"},
      {"script-src 'wasm-unsafe-eval';", scripts, "script-src 'wasm-unsafe-eval' 'self' 'sha256-a' 'sha256-c';"},
      {"SCRIPT-SRC 'SELF' 'sha256-a'", scripts, "SCRIPT-SRC 'SELF' 'sha256-a' 'sha256-c';"},
      {"", scripts, "script-src 'self' 'sha256-a' 'sha256-c';"},
      {"script-src 'self'; style-src 'unsafe-inline';", hashes,
       "script-src 'self' 'sha256-a' 'sha256-c'; style-src 'unsafe-inline' 'self' 'sha256-b';"},
      {"font-src 'self';", {}, "font-src 'self';"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_with_hashes(c.policy, c.hashes), c.expected) << c.policy;
}

// A table that holds nothing, so even "/index.html" is missing.
class EmptySource final : public AssetSource {
 public:
  void prepare(App&) override {}
  // Fails all four keys, which leads serve_asset to its 500 answer.
  std::optional<std::vector<std::uint8_t>> decode_file(std::string_view) const override { return std::nullopt; }
  std::span<const MapSlot<StoredFile>> list_files() const override { return {}; }
  std::vector<PolicyHash> hashes_for_page(std::string_view) const override { return {}; }
};

TEST(ServeAsset, WithoutAnyFileAnswers500NamingThePath) {
  const EmptySource empty;
  // Broken UTF-8 gives one U+FFFD for the truncated "%E2%82" but three for the surrogate
  // "%ED%A0%80". The literal with "b" is in two parts because a hex escape would take the "b" as a
  // further digit.
  const std::map<std::string_view, std::string_view> cases = {
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/no/such/", "asset not found: no/such"},
      {"/a%2Fb", "asset not found: a/b"},
      {"/100%zz%4", "asset not found: 100%zz%4"},
      {"/a%FFb",
       "asset not found: a\xEF\xBF\xBD"
       "b"},
      {"/%E2%82", "asset not found: \xEF\xBF\xBD"},
      {"/%E2%82%AC", "asset not found: \xE2\x82\xAC"},
      {"/%ED%A0%80", "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [request, message] : cases) {
    const AssetResponse r = serve_asset(empty, request, kPolicy);
    EXPECT_EQ(r.status, 500) << request;
    EXPECT_EQ(text(r.body), message) << request;
    EXPECT_FALSE(r.policy) << request;
  }
}

// Both separators count and empty parts vanish: "a//b/" has one in the middle and one at the end.
// With nothing left the key is "/".
TEST(AssetKey, JoinsComponentsAndKeepsDotDot) {
  const std::map<std::string_view, std::string_view> cases = {
      {"", "/"},
      {"/", "/"},
      {"a//b/", "/a/b"},
      {"a\\b", "/a/b"},
      {"./a/./b", "/a/b"},
      {"a/../b", "/a/../b"},
      {"index.html", "/index.html"},
      {"..", "/.."},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

}  // namespace
}  // namespace shell
}  // namespace quorvane
