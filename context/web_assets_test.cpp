#include "context/web_assets.h"

#include <string>

#include <gtest/gtest.h>

#include "context/asset_source.h"
#include "context/asset_test_util.h"

namespace quorvane {
namespace {

// The generated table of the real web client holds exactly its built files, stored so that
// both the standard decoder and decode_file give back their bytes.
TEST(WebAssetTable, HoldsEveryBuiltFileAndItsScriptHashes) {
  const auto files = asset_testing::files_below(QUORVANE_WEB_DIST);
  const auto source = make_asset_source(web_asset_table());
  const auto listed = source->list_files();
  ASSERT_EQ(listed.size(), files.size());
  ASSERT_TRUE(files.count("/index.html"));
  std::vector<std::string> script_hashes;
  for (const auto& [key, bytes] : files) {
    if (key.ends_with(".js")) script_hashes.push_back(asset_testing::sha256_source(asset_testing::without_crlf(bytes)));
  }
  for (const auto& slot : listed) {
    const std::string key(slot.key);
    ASSERT_TRUE(files.count(key)) << key;
    EXPECT_EQ(asset_testing::brotli_cli_decode(slot.value), files.at(key)) << key;
    const auto decoded = source->decode_file(key);
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), files.at(key)) << key;
  }
  std::vector<std::string> got;
  for (const auto& h : source->hashes_for_page("/index.html")) got.emplace_back(h.source);
  EXPECT_EQ(got, script_hashes);
}

}  // namespace
}  // namespace quorvane
