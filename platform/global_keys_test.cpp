/*
 * Checks the parser alone, without a display: a table of texts with the modifiers and key expected
 * from each, then a list of texts that must be refused.
 */
#include "platform/global_keys.h"

#include <gtest/gtest.h>

namespace quorvane::platform {
namespace {

TEST(ParseAccelerator, ReadsTheTextsThePageWrites) {
  struct Case {
    const char* text;
    unsigned modifiers;
    const char* key;
  } cases[] = {
      {"Control+Shift+M", kControl | kShift, "M"},
      {"ctrl+shift+m", kControl | kShift, "M"},
      {"CommandOrControl+Alt+F5", kControl | kAlt, "F5"},
      {"Super+ArrowUp", kSuper, "ArrowUp"},
      {"F8", 0, "F8"},
      {"Shift+!", kShift, "!"},
      {"Control++", kControl, "+"},
      {"Alt+Tab", kAlt, "Tab"},
  };
  for (const auto& c : cases) {
    auto r = parse_accelerator(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r.value().modifiers, c.modifiers) << c.text;
    EXPECT_EQ(r.value().key, c.key) << c.text;
  }
}

TEST(ParseAccelerator, RefusesMalformedTexts) {
  // By reason: empty part (first, second and sixth), no key, key before the end (fourth and last),
  // repeated modifier.
  for (const char* text : {"", "Control+", "Control+Shift", "M+Control", "Control+Control+M", "Control++M", "A+B"}) {
    auto r = parse_accelerator(text);
    ASSERT_FALSE(r.ok()) << text;
    // Searching back from position 0 matches only a prefix, so the reason after it is not checked.
    EXPECT_EQ(r.error().rfind(std::string("Couldn't parse shortcut \"") + text + "\"", 0), 0u) << r.error();
  }
}

}  // namespace
}  // namespace quorvane::platform
