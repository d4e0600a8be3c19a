/*
 * Compares the generated asset table with the built web client and with the digest notes shipped
 * inside it. Both tests read the table through make_asset_source. The first takes the files below
 * QUORVANE_WEB_DIST as the truth, while the second checks the table against SOURCE.txt notes that
 * it holds itself.
 */
#include "context/web_assets.h"

#include <regex>
#include <set>
#include <sstream>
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
  // Equal counts, together with the lookup of each listed key below, show that no built file is
  // left out, provided keys do not repeat.
  ASSERT_EQ(listed.size(), files.size());
  ASSERT_TRUE(files.count("/index.html"));
  std::vector<std::string> script_hashes;
  for (const auto& [key, bytes] : files) {
    // Hashes are gathered in the iteration order of files, and the comparison at the end depends
    // on that order as well as on the values.
    if (key.ends_with(".js")) script_hashes.push_back(asset_testing::sha256_source(asset_testing::without_crlf(bytes)));
  }
  for (const auto& slot : listed) {
    const std::string key(slot.key);
    ASSERT_TRUE(files.count(key)) << key;
    // The command-line decoder checks the stored bytes independently of decode_file, which is
    // tested separately below.
    EXPECT_EQ(asset_testing::brotli_cli_decode(slot.value.bytes), files.at(key)) << key;
    EXPECT_EQ(slot.value.decoded_size, files.at(key).size()) << key;
    const auto decoded = source->decode_file(key);
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), files.at(key)) << key;
  }
  std::vector<std::string> got;
  for (const auto& h : source->hashes_for_page("/index.html")) got.emplace_back(h.source);
  EXPECT_EQ(got, script_hashes);
}

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  // Two characters for each digest byte and one for the terminating zero that sodium_bin2hex
  // writes.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Each folder's SOURCE.txt names every other file of that folder in the table with the SHA-256
// of the bytes that decode_file gives back.
TEST(WebAssetTable, SourceNotesHoldTheDigestsOfTheShippedFiles) {
  const auto source = make_asset_source(web_asset_table());
  for (const std::string folder : {"/fonts/", "/noise/"}) {
    SCOPED_TRACE(folder);
    const auto note = source->decode_file(folder + "SOURCE.txt");
    ASSERT_TRUE(note);
    std::set<std::string> listed;
    std::istringstream lines(std::string(note->begin(), note->end()));
    // Matches 64 lower-case hex digits, two spaces and a name without slash or white space; other
    // lines of the note are skipped as prose.
    const std::regex digest_line("([0-9a-f]{64})  ([^/\\s]+)");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, digest_line)) continue;
      const auto file = source->decode_file(folder + m[2].str());
      ASSERT_TRUE(file) << line;
      EXPECT_EQ(sha256_hex(*file), m[1].str()) << line;
      listed.insert(m[2].str());
    }
    std::set<std::string> in_folder;
    for (const auto& slot : source->list_files()) {
      const std::string key(slot.key);
      // A file in a subfolder keeps its slash here, which digest_line cannot match, so it would
      // fail the comparison.
      if (key.starts_with(folder) && key != folder + "SOURCE.txt") in_folder.insert(key.substr(folder.size()));
    }
    // The loop above catches noted files that are absent or changed; this also catches shipped
    // files that the note does not mention.
    EXPECT_EQ(listed, in_folder);
  }
  const auto licence = source->decode_file("/fonts/OFL-NotoSans.txt");
  ASSERT_TRUE(licence);
  EXPECT_NE(std::string(licence->begin(), licence->end()).find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
