/*
 * Tests the asset source over a generated fixture table, using the files the fixture directory
 * holds as the truth. The fixture class pairs the source with a map of those files by key, so
 * stored streams, decoded bytes and script hashes can each be compared with the originals.
 * DamagedTable swaps one entry's stream or recorded size to reach the decoder's failure paths. The
 * last test exercises the hash map alone.
 */
#include "context/asset_source.h"

#include <string>

#include <gtest/gtest.h>

#include "context/asset_test_util.h"

namespace quorvane {
AssetTable fixture_asset_table() noexcept;

namespace {

using asset_testing::brotli_cli_decode;
using asset_testing::sha256_source;
using asset_testing::without_crlf;

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class AssetSourceTest : public ::testing::Test {
 protected:
  std::unique_ptr<AssetSource> source = make_asset_source(fixture_asset_table());
  std::map<std::string, std::string> files = asset_testing::files_below(QUORVANE_FIXTURE_ASSETS);
};

TEST_F(AssetSourceTest, EveryStoredStreamDecodesWithBrotliCliAndDecodeFileToTheSourceBytes) {
  const auto listed = source->list_files();
  // Equal counts, together with the key check in the loop, show that no source file was left out,
  // as long as no key is listed twice.
  ASSERT_EQ(listed.size(), files.size());
  for (const auto& slot : listed) {
    const std::string key(slot.key);
    ASSERT_TRUE(files.count(key)) << key;
    EXPECT_EQ(brotli_cli_decode(slot.value.bytes), files[key]) << key;
    EXPECT_EQ(slot.value.decoded_size, files[key].size()) << key;
    const auto decoded = source->decode_file(key);
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(text(*decoded), files[key]) << key;
  }
}

TEST_F(AssetSourceTest, ListFilesHandsOutTheStoredBytesNotThePage) {
  for (const auto& slot : source->list_files()) {
    if (slot.key != "/index.html") continue;
    EXPECT_NE(std::string(slot.value.bytes.begin(), slot.value.bytes.end()), files["/index.html"]);
    // Being shorter than the page as well as different shows that the bytes are still compressed.
    EXPECT_LT(slot.value.bytes.size(), files["/index.html"].size());
    return;
  }
  FAIL() << "no /index.html";
}

TEST_F(AssetSourceTest, EveryCallDecodesIntoANewBuffer) {
  auto first = source->decode_file("/index.html");
  auto second = source->decode_file("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());
  // Overwriting the first buffer and decoding again shows that a caller's changes never reach the
  // table.
  first->assign(first->size(), 0);
  EXPECT_EQ(text(*source->decode_file("/index.html")), files["/index.html"]);
}

TEST_F(AssetSourceTest, AStreamManyTimesItsSizeDecodesWhole) {
  const auto decoded = source->decode_file("/fonts/OFL.txt");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(text(*decoded), files["/fonts/OFL.txt"]);
}

TEST_F(AssetSourceTest, LookupIsExact) {
  for (const char* key : {"/INDEX.html", "/Index.html", "index.html", "/index.html/", "/", "", "/index.htm",
                          "/index.html ", "//index.html", "/assets/", "/assets"}) {
    EXPECT_FALSE(source->decode_file(key)) << '"' << key << '"';
  }
}

TEST_F(AssetSourceTest, EveryScriptHasOneSharedHashOfItsLfText) {
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : files) {
    if (!key.ends_with(".js")) continue;
    // The map iterates in key order and the vectors are compared element by element, so the shared
    // hashes must be stored in key order too.
    expected.push_back(sha256_source(without_crlf(bytes)));
  }
  ASSERT_EQ(expected.size(), 2u);
  // An unknown page and a script are asked for as well: keys without hashes of their own still get
  // the shared ones.
  for (const char* page : {"/index.html", "/about.html", "/no-such-page.html", "/assets/index-T3st.js"}) {
    std::vector<std::string> got;
    for (const auto& h : source->hashes_for_page(page)) {
      EXPECT_EQ(h.target, PolicyTarget::script);
      // 8 characters for the opening quote and "sha256-", 44 for the Base64 of 32 bytes, and 1 for
      // the closing quote make 53.
      EXPECT_EQ(h.source.size(), 53u);
      got.emplace_back(h.source);
    }
    EXPECT_EQ(got, expected) << page;
  }
}

TEST_F(AssetSourceTest, CrLfScriptIsHashedAsLfButStoredWithCrLf) {
  const std::string& crlf = files["/audio-gate.js"];
  // Without a CRLF in the fixture both texts would be the same and the test would prove nothing.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  const std::string lf = without_crlf(crlf);
  ASSERT_EQ(lf.find('\r'), std::string::npos);
  bool found = false;
  for (const auto& h : source->hashes_for_page("/index.html")) found |= h.source == sha256_source(lf);
  EXPECT_TRUE(found);
  EXPECT_EQ(text(*source->decode_file("/audio-gate.js")), crlf);
}

// A table whose "/index.html" entry holds other stored bytes, or records another decoded size.
class DamagedTable {
 public:
  // The table built here views both slots_ and the replacement bytes, so the caller's buffer must
  // outlive every decode. Keys and slot positions stay as they were, which keeps lookup working.
  explicit DamagedTable(StoredBytes replacement, std::ptrdiff_t size_change = 0) {
    AssetTable table = fixture_asset_table();
    slots_.assign(table.files.slots.begin(), table.files.slots.end());
    for (auto& slot : slots_) {
      if (slot.key != "/index.html") continue;
      slot.value.bytes = replacement;
      // A negative change is converted to the unsigned type and wraps, so -1 still lowers the size
      // by one.
      slot.value.decoded_size += size_change;
    }
    // The slots must be redirected before the source is made, since the source keeps its own copy
    // of the table's views.
    table.files.slots = slots_;
    source = make_asset_source(table);
  }
  std::unique_ptr<AssetSource> source;

 private:
  std::vector<MapSlot<StoredFile>> slots_;
};

TEST_F(AssetSourceTest, ADamagedOrShortStreamCountsAsAbsent) {
  StoredBytes good;
  for (const auto& slot : source->list_files()) {
    if (slot.key == "/index.html") good = slot.value.bytes;
  }
  std::vector<std::uint8_t> corrupt(good.begin(), good.end());
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() / 2 + 1] ^= 0xaa;
  std::vector<std::uint8_t> trailing(good.begin(), good.end());
  trailing.push_back(0);
  const std::vector<std::uint8_t> garbage(64, 0xff);
  // In turn: cut in half, one byte, empty, altered in the middle, complete with one extra byte,
  // and no real stream. The extra byte is caught only by the check for input left over, as the
  // stream before it decodes in full.
  const StoredBytes cases[] = {good.first(good.size() / 2), good.first(1), StoredBytes{}, corrupt, trailing, garbage};
  for (const auto& bytes : cases) {
    DamagedTable damaged(bytes);
    EXPECT_FALSE(damaged.source->decode_file("/index.html")) << bytes.size() << " bytes";
    // An untouched entry of the same table must still decode, so the damage stays with its own
    // file.
    EXPECT_TRUE(damaged.source->decode_file("/vanel.svg"));
  }
}

TEST_F(AssetSourceTest, AStreamThatDecodesToAnotherSizeThanRecordedCountsAsAbsent) {
  StoredBytes page, other;
  for (const auto& slot : source->list_files()) {
    if (slot.key == "/index.html") page = slot.value.bytes;
    if (slot.key == "/vanel.svg") other = slot.value.bytes;
  }
  const struct {
    StoredBytes bytes;
    // One byte too small leaves the decoder without room for its output; one too large lets it
    // succeed with a byte of the buffer unfilled. The last case puts another file's intact stream
    // under the page's recorded size.
    std::ptrdiff_t size_change;
  } cases[] = {{page, -1}, {page, 1}, {other, 0}};
  for (const auto& c : cases) {
    DamagedTable damaged(c.bytes, c.size_change);
    EXPECT_FALSE(damaged.source->decode_file("/index.html")) << c.bytes.size() << " bytes, " << c.size_change;
  }
  // The same replacement with the right size decodes, so the failures above come from the size and
  // not from rebuilding the table.
  EXPECT_TRUE(DamagedTable(page).source->decode_file("/index.html"));
}

TEST(PerfectHashMap, WithoutDisplacementPairsHoldsNoKey) {
  // The slot does hold "/a", so the null result comes from the missing displacement pairs and not
  // from an absent key.
  const MapSlot<int> slots[] = {{"/a", 1}};
  const PerfectHashMap<int> empty{{1, 2}, {}, slots};
  EXPECT_EQ(empty.find("/a"), nullptr);
}

}  // namespace
}  // namespace quorvane
