/*
 * Checks the generator from its smallest steps up to whole outputs. Hashing and key placement run
 * on made-up input, with placements looked up through the same PerfectHashMap type that assetgen.h
 * includes. Collection and generation run on the fixture folder named by QUORVANE_FIXTURE_ASSETS,
 * so adding or renaming a file there changes the expected key list.
 */
#include "tools/assetgen/assetgen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane::assetgen {
namespace {

TEST(ScriptPolicyHash, IsSha256OfTheLfTextInBase64) {
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"a\r\nb\r\n", script_policy_hash("a\nb\n")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script_policy_hash(c.bytes), c.expected);
    // 8 characters of prefix, 44 of Base64 for the 32-byte digest and the closing quote make 53.
    EXPECT_EQ(script_policy_hash(c.bytes).size(), 53u);
  }
  // A lone CR is kept as it is.
  EXPECT_NE(script_policy_hash("a\rb"), script_policy_hash("ab"));
  EXPECT_NE(script_policy_hash("a\rb"), script_policy_hash("a\nb"));
}

std::vector<std::string> keys_of(std::size_t n) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) keys.push_back("/noise/file-" + std::to_string(i) + ".wasm");
  return keys;
}

TEST(PlaceKeys, EveryKeyFindsItsOwnSlotAndOthersMiss) {
  // Sizes sit on both sides of the five-key bucket steps: 5 keys need 1 displacement pair, 6 need
  // 2, 20 need 4 and 21 need 5.
  for (std::size_t n : {0u, 1u, 2u, 5u, 6u, 20u, 21u, 1000u}) {
    const auto keys = keys_of(n);
    const Placement p = place_keys(keys);
    EXPECT_EQ(p.displacements.size(), (n + 4) / 5) << n;
    ASSERT_EQ(p.slot_keys.size(), n);
    std::vector<MapSlot<std::size_t>> slots;
    // Slots must follow slot_keys order, and each value is the key's original index, so a hit on
    // the wrong slot shows up as a wrong number.
    for (std::size_t i : p.slot_keys) slots.push_back({keys[i], i});
    const PerfectHashMap<std::size_t> map{p.hash_key, p.displacements, slots};
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t* found = map.find(keys[i]);
      ASSERT_NE(found, nullptr) << keys[i];
      EXPECT_EQ(*found, i);
    }
    for (const char* miss : {"", "/", "/noise/file-0.WASM", "/noise/file-1000000.wasm"}) {
      EXPECT_EQ(map.find(miss), nullptr) << miss;
    }
  }
}

// Candidate hash keys derive from the attempt counter, not from a random source, so repeated runs
// settle on the same one.
TEST(PlaceKeys, IsDeterministicAndRefusesDuplicates) {
  const auto keys = keys_of(20);
  const Placement a = place_keys(keys), b = place_keys(keys);
  EXPECT_EQ(a.hash_key.k0, b.hash_key.k0);
  EXPECT_EQ(a.hash_key.k1, b.hash_key.k1);
  EXPECT_EQ(a.slot_keys, b.slot_keys);
  EXPECT_THROW(place_keys({"/a", "/b", "/a"}), std::invalid_argument);
}

TEST(CollectFiles, KeysAreSlashSeparatedRelativePathsInOrder) {
  const auto files = collect_files(QUORVANE_FIXTURE_ASSETS);
  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  const std::vector<std::string> expected = {
      "/about.html",     "/assets/index-T3st.css", "/assets/index-T3st.js", "/audio-gate.js",    "/fonts/OFL.txt",
      "/fonts/Tiny.ttf", "/guide/index.html",      "/index.html",           "/noise/SOURCE.txt", "/noise/tiny.wasm",
      "/vanel.svg"};
  EXPECT_EQ(keys, expected);
}

TEST(Generate, SameInputGivesTheSameOutputAndEmbedsTheBlobAsBinary) {
  const auto files = collect_files(QUORVANE_FIXTURE_ASSETS);
  const Generated a = generate(files, "some_table");
  const Generated b = generate(collect_files(QUORVANE_FIXTURE_ASSETS), "some_table");
  EXPECT_EQ(a.cpp, b.cpp);
  EXPECT_EQ(a.blob, b.blob);
  // The quotes are matched with their backslashes because the directive sits inside a string
  // literal of the generated C++.
  EXPECT_NE(a.cpp.find(".incbin \\\"some_table.bin\\\""), std::string::npos);
  EXPECT_LT(a.cpp.size(), 8000u);
  EXPECT_THROW(generate(files, "not a name"), std::invalid_argument);
}

// With no files, no worker starts and both placements stay empty.
TEST(Generate, AnEmptyFolderGivesAnEmptyTable) {
  const Generated g = generate({}, "empty_table");
  EXPECT_TRUE(g.blob.empty());
  EXPECT_EQ(g.cpp.find(".incbin"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::assetgen
