/*
 * Checks siphash13 against a file of vectors, each row giving an input length and the expected tag
 * in hexadecimal.
 */
#include "context/siphash.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(SipHash13, MatchesEveryPublishedVector) {
  std::ifstream in(QUORVANE_SIPHASH_VECTORS);
  ASSERT_TRUE(in) << QUORVANE_SIPHASH_VECTORS;
  const SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::size_t length = 0;
    std::string tag;
    row >> length >> tag;
    std::string input;
    // The input of length n is the bytes 0 to n-1, so length 3 gives 00 01 02.
    for (std::size_t i = 0; i < length; ++i) input.push_back(static_cast<char>(i));
    EXPECT_EQ(siphash13(key, input), std::stoull(tag, nullptr, 16)) << "length " << length;
    ++rows;
  }
  // Without this count an empty or shortened file would pass.
  EXPECT_EQ(rows, 64);
}

}  // namespace
}  // namespace quorvane
