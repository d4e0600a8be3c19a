#include "context/glob.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct GlobCase {
  const char* pattern;
  GlobMode mode;
  const char* text;
  bool matches;
};

void PrintTo(const GlobCase& c, std::ostream* os) {
  *os << c.pattern << (c.mode == GlobMode::Path ? " (path) " : " (text) ") << c.text;
}

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesAsExpected) {
  const GlobCase& c = GetParam();
  auto glob = Glob::compile(c.pattern, c.mode);
  ASSERT_TRUE(glob) << c.pattern;
  EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
}

constexpr GlobMode T = GlobMode::Text;
constexpr GlobMode P = GlobMode::Path;

INSTANTIATE_TEST_SUITE_P(Cases, GlobMatch,
                         testing::Values(GlobCase{"main", T, "main", true}, GlobCase{"main", T, "Main", false},
                                         GlobCase{"main", T, "main2", false}, GlobCase{"main", T, "", false},
                                         GlobCase{"ma?n", T, "main", true}, GlobCase{"m*", T, "main", true},
                                         GlobCase{"*n", T, "main", true}, GlobCase{"[lm]ain", T, "main", true},
                                         GlobCase{"[!m]ain", T, "main", false}, GlobCase{"[a-z]ain", T, "main", true},
                                         GlobCase{"[]]x", T, "]x", true}, GlobCase{"a*b*c", T, "aXbYbZc", true},
                                         GlobCase{"a*b*c", T, "aXbYbZ", false},
                                         // URLs: "*" also crosses "/".
                                         GlobCase{"https://h:1/releases/*", T, "https://h:1/releases/a/b?x=1", true},
                                         GlobCase{"https://h:1/releases/*", T, "https://h:1/releases/", true},
                                         GlobCase{"https://h:1/releases/*", T, "https://h:2/releases/a", false},
                                         // Paths: one component per "*", "**" whole components.
                                         GlobCase{"/c/updates/*", P, "/c/updates/a.bin", true},
                                         GlobCase{"/c/updates/*", P, "/c/updates/sub/a.bin", false},
                                         GlobCase{"/c/updates/*", P, "/c/updates/.hidden", true},
                                         GlobCase{"/c/**", P, "/c/a", true}, GlobCase{"/c/**", P, "/c/a/b/c", true},
                                         GlobCase{"/c/**", P, "/c", false}, GlobCase{"/c/**", P, "/cd/a", false},
                                         GlobCase{"/c/**/z", P, "/c/z", true}, GlobCase{"/c/**/z", P, "/c/a/b/z", true},
                                         GlobCase{"/c/**/z", P, "/c/a/b/y", false}, GlobCase{"/c", P, "/c", true},
                                         GlobCase{"/c", P, "/C", false}, GlobCase{"/c/a?c", P, "/c/a/c", false}));

TEST(Glob, RefusesMalformedPatterns) {
  EXPECT_FALSE(Glob::compile("[abc", GlobMode::Text));
  EXPECT_FALSE(Glob::compile("/a/b**", GlobMode::Path));
  EXPECT_FALSE(Glob::compile("[z-a]", GlobMode::Text));
  EXPECT_TRUE(Glob::compile("a**", GlobMode::Text));
}

TEST(Glob, EscapedTextMatchesOnlyItself) {
  const std::string literal = "/home/u[1]/a*b?c";
  auto glob = Glob::compile(glob_escape(literal), GlobMode::Path);
  ASSERT_TRUE(glob);
  EXPECT_TRUE(glob->matches(literal));
  EXPECT_FALSE(glob->matches("/home/u1/aXbYc"));
  EXPECT_FALSE(glob->matches("/home/u[1]/aXb?c"));
}

}  // namespace
}  // namespace quorvane
