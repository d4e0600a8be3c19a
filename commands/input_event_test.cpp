/*
 * Checks which JSON values read_input_event accepts and the exact wording of its refusals. A table
 * of rows drives one parameterized test, which parses each row's text and compares the outcome
 * with the row's expected reason. A separate test reads the same click in both forms and compares
 * the resulting fields, which the table does not look at for accepted events.
 */
#include "commands/input_event.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvane::commands {
namespace {

struct ReadCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  // Must be well-formed JSON, since parse throws on a syntax error before the reader is reached.
  const char* json;
  const char* refusal;  // nullptr: the event reads
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class InputEventReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(InputEventReading, RefusesWithTheReadersReason) {
  const auto& c = GetParam();
  auto read = read_input_event(nlohmann::json::parse(c.json));
  // Tests the pointer, not the text: an empty string here would still demand a refusal, one with
  // an empty reason.
  if (c.refusal) {
    // ASSERT rather than EXPECT, because the std::get on the next line would throw if an event had
    // been read.
    ASSERT_TRUE(std::holds_alternative<Refusal>(read)) << c.json;
    EXPECT_EQ(std::get<Refusal>(read).reason, c.refusal);
  } else {
    // The streamed reason is evaluated only when the check fails, and then the variant does hold a
    // Refusal.
    EXPECT_TRUE(std::holds_alternative<InputEvent>(read)) << std::get<Refusal>(read).reason;
  }
}

// Several rows pin down precedence where an input has more than one fault. In
// members_read_in_byte_order both "x" and "button" have wrong types, and the reason concerns
// button's 5 because "button" sorts before "x". In missing_reported_after_present_read the bad y
// is reported although x and button are absent. The delta rows sit at the edges of the 32-bit
// range: -2147483648 reads and -2147483649 does not, while 2.0 is refused as a floating point
// number although it is whole.
INSTANTIATE_TEST_SUITE_P(
    Events, InputEventReading,
    ::testing::Values(
        ReadCase{"object_move", R"({"kind":"move","x":0.25,"y":0.5})", nullptr},
        ReadCase{"integer_coordinates", R"({"kind":"move","x":1,"y":0})", nullptr},
        ReadCase{"extra_member_ignored", R"({"kind":"move","x":0.5,"y":0.5,"extra":true})", nullptr},
        ReadCase{"sequence_click", R"(["click",0.25,0.5,"right"])", nullptr},
        ReadCase{"sequence_scroll", R"(["scroll",2])", nullptr}, ReadCase{"sequence_key", R"(["key","a"])", nullptr},
        ReadCase{"null_event", "null", "invalid type: null, expected internally tagged enum InputEvent"},
        ReadCase{"string_event", R"("move")",
                 "invalid type: string \"move\", expected internally tagged enum InputEvent"},
        ReadCase{"number_event", "3", "invalid type: integer `3`, expected internally tagged enum InputEvent"},
        ReadCase{"no_kind", R"({"x":0,"y":0})", "missing field `kind`"},
        ReadCase{"empty_array", "[]", "missing field `kind`"},
        ReadCase{"kind_not_string", R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
        ReadCase{"array_tag_not_string", R"([true,1])", "invalid type: boolean `true`, expected variant identifier"},
        ReadCase{"tag_compared_exactly", R"({"kind":"Move","x":0,"y":0})",
                 "unknown variant `Move`, expected one of `move`, `click`, `scroll`, `key`"},
        ReadCase{"missing_y", R"({"kind":"move","x":0})", "missing field `y`"},
        ReadCase{"missing_reported_after_present_read", R"({"kind":"click","y":"no"})",
                 "invalid type: string \"no\", expected f64"},
        ReadCase{"first_missing_in_field_order", R"({"kind":"click"})", "missing field `x`"},
        ReadCase{"field_case_counts_as_missing", R"({"kind":"move","X":0,"y":0})", "missing field `x`"},
        ReadCase{"members_read_in_byte_order", R"({"kind":"click","x":"a","button":5,"y":0})",
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"delta_fraction", R"({"kind":"scroll","delta":2.0})",
                 "invalid type: floating point `2.0`, expected i32"},
        ReadCase{"delta_too_large", R"({"kind":"scroll","delta":2147483648})",
                 "invalid value: integer `2147483648`, expected i32"},
        ReadCase{"delta_too_small", R"({"kind":"scroll","delta":-2147483649})",
                 "invalid value: integer `-2147483649`, expected i32"},
        ReadCase{"delta_smallest", R"({"kind":"scroll","delta":-2147483648})", nullptr},
        ReadCase{"key_not_string", R"({"kind":"key","key":null})", "invalid type: null, expected a string"},
        ReadCase{"move_too_short", R"(["move",0.5])",
                 "invalid length 1, expected struct variant InputEvent::Move with 2 elements"},
        ReadCase{"click_too_short", R"(["click",0.5,0.5])",
                 "invalid length 2, expected struct variant InputEvent::Click with 3 elements"},
        ReadCase{"scroll_too_short", R"(["scroll"])",
                 "invalid length 0, expected struct variant InputEvent::Scroll with 1 element"},
        ReadCase{"key_too_short", R"(["key"])",
                 "invalid length 0, expected struct variant InputEvent::Key with 1 element"},
        ReadCase{"move_too_long", R"(["move",0.5,0.5,1])", "invalid length 3, expected 2 elements in sequence"},
        ReadCase{"click_too_long", R"(["click",0.5,0.5,"left",1])",
                 "invalid length 4, expected 3 elements in sequence"},
        ReadCase{"key_too_long", R"(["key","a","b"])", "invalid length 2, expected 1 element in sequence"},
        ReadCase{"sequence_field_type", R"(["move","a",0.5])", "invalid type: string \"a\", expected f64"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputEventReading, SequenceFormReadsLikeObjectForm) {
  // If the reader refuses, std::get throws and the test fails here, so no separate check of the
  // outcome is needed.
  auto a = std::get<InputEvent>(read_input_event(nlohmann::json::parse(R"(["click",0.25,0.5,"right"])")));
  // The members are written in another order than the sequence lists them, showing that the object
  // form goes by name and not by position.
  auto b = std::get<InputEvent>(
      read_input_event(nlohmann::json::parse(R"({"kind":"click","button":"right","x":0.25,"y":0.5})")));
  const auto& ca = std::get<ClickEvent>(a);
  const auto& cb = std::get<ClickEvent>(b);
  // Exact comparison is fine, as both values come from the same literals; x and y differ, so
  // swapping them in just one form would show up.
  EXPECT_EQ(ca.x, cb.x);
  EXPECT_EQ(ca.y, cb.y);
  EXPECT_EQ(ca.button, "right");
  EXPECT_EQ(cb.button, "right");
}

}  // namespace
}  // namespace quorvane::commands
