/*
 * Runs a table of version pairs through is_newer_version() and compares each answer with the
 * expected one.
 */
#include "shell/services/update_version.h"

#include <gtest/gtest.h>

namespace quorvane::shell::services {
namespace {

struct NewerCase {
  const char* candidate;
  const char* current;
  bool newer;
};

TEST(IsNewerVersion, ComparesByPrecedence) {
  // Number parts compare as numbers, so 0.10.0 beats 0.2.8 and rc.10 beats rc.9. A pre-release
  // ranks below its release, a word above a number (rc.a over rc.9), and a longer pre-release
  // above its own beginning (rc.1 over rc). Build data does not count.
  const NewerCase cases[] = {NewerCase{"0.2.9", "0.2.8", true}, NewerCase{"0.10.0", "0.2.8", true},
                             NewerCase{"1.0.0", "0.99.99", true}, NewerCase{"0.2.8", "0.2.8", false},
                             NewerCase{"0.2.7", "0.2.8", false}, NewerCase{"0.1.99", "0.2.8", false},
                             NewerCase{"0.2.8+build.5", "0.2.8", false}, NewerCase{"0.2.9-beta.1", "0.2.8", true},
                             NewerCase{"0.2.8-rc.1", "0.2.8", false}, NewerCase{"0.2.8", "0.2.8-rc.1", true},
                             NewerCase{"0.2.8-rc.10", "0.2.8-rc.9", true}, NewerCase{"0.2.8-rc.a", "0.2.8-rc.9", true},
                             NewerCase{"0.2.8-rc", "0.2.8-rc.1", false},
                             // Malformed candidates are never newer.
                             NewerCase{"0.3", "0.2.8", false}, NewerCase{"v0.3.0", "0.2.8", false},
                             NewerCase{"0.03.0", "0.2.8", false}, NewerCase{"", "0.2.8", false},
                             NewerCase{"0.3.0-", "0.2.8", false},
                             NewerCase{"99999999999999999999.0.0", "0.2.8", false}};
  for (const auto& c : cases) {
    // The pair is printed on failure, since the line number is the same for the whole table.
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  }
}

}  // namespace
}  // namespace quorvane::shell::services
