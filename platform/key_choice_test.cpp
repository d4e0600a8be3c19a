/*
 * Checks the key choice against a small Russian and US keymap built in memory, so no X server is
 * needed. The builders make one key group each, russian_then_us assembles them into a map, and a
 * table of cases runs choose_key on a fresh copy of it. Two further tests cover key_group on a key
 * of its own and spare_keys on a map that shrinks step by step.
 */
#include "platform/key_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::platform {
namespace {

constexpr unsigned kMod5Bit = 128;

// The key types that setxkbmap's maps use.
KeyGroup alphabetic(std::uint32_t lower, std::uint32_t upper) {
  // Shift or Lock alone gives the capital; both together match no entry and so mean the first
  // level.
  return {kShiftBit | kLockBit, {{kShiftBit, 1}, {kLockBit, 1}}, {lower, upper}};
}
KeyGroup two_level(std::uint32_t first, std::uint32_t second) { return {kShiftBit, {{kShiftBit, 1}}, {first, second}}; }
// With an empty mask and no entries, level 0 is reached through the default in mods_for_level,
// with no modifiers.
KeyGroup one_level(std::uint32_t symbol) { return {0, {}, {symbol}}; }

// A Russian desktop's "ru,us": the Russian layout first.
Keymap russian_then_us() {
  // A group's position in a key is the keyboard's group number: 0 is Russian, 1 is US. Keys 65, 67
  // and 93 have one group, so group 1 wraps to it: 1 % 1 = 0.
  Keymap map;
  map.groups = 2;
  map.keys = {
      {8, {}},                                           // no symbol
      {10, {two_level('1', '!'), two_level('1', '!')}},  // 1
      {26,
       {alphabetic(0x6d5, 0x6f5),          // у
        {kShiftBit | kLockBit | kMod5Bit,  // e, with AltGr: é and €
         {{kShiftBit, 1}, {kLockBit, 1}, {kMod5Bit, 2}, {kShiftBit | kMod5Bit, 3}},
         {'e', 'E', 0xe9, 0x10020ac}}}},
      {38, {alphabetic(0x6c6, 0x6e6), alphabetic('a', 'A')}},  // ф / a
      {43, {alphabetic(0x6d2, 0x6f2), alphabetic('h', 'H')}},  // р / h
      {59, {alphabetic(0x6c2, 0x6e2), two_level(',', '<')}},   // б / comma
      {61, {two_level('.', ','), two_level('/', '?')}},        // the Russian comma is Shift+.
      {65, {one_level(' ')}},                                  // one group for every layout
      {67,
       {{kShiftBit | kControlBit | kMod1Bit,  // F1; Control+Alt switches
         {{kShiftBit, 1}, {kControlBit | kMod1Bit, 3}},
         {0xffbe, 0xffbe, 0xffbe, 0x1008fe01}}}},
      {93, {one_level(0)}},  // symbols that are all NoSymbol
  };
  return map;
}

// The masks expected in the answers; they must equal those of the alphabetic and the four-level
// groups above.
constexpr unsigned kAlpha = kShiftBit | kLockBit;
constexpr unsigned kFour = kShiftBit | kLockBit | kMod5Bit;

struct ChoiceCase {
  const char* name;
  std::vector<std::uint32_t> symbols;
  unsigned current_group;
  std::optional<KeyChoice> choice;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name when it fails,
// instead of raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseKey : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseKey, InTheGroupAndLevelThatHoldTheSymbol) {
  const auto& c = GetParam();
  EXPECT_EQ(choose_key(russian_then_us(), c.symbols, c.current_group), c.choice);
}

// The comma shows the search order. In group 0 key 59 holds a Cyrillic letter, so key 61 answers
// from level 1 with Shift; in group 1 key 59 has the comma at level 0 and needs no modifiers. The
// symbol 0x1008fe01 sits at level 3 of key 67, whose one entry needs Control and Alt (4 | 8 = 12),
// so there is no choice.
INSTANTIATE_TEST_SUITE_P(
    RussianThenUs, ChooseKey,
    ::testing::Values(
        ChoiceCase{"latin_letter_in_the_us_group", {'a'}, 0, KeyChoice{38, 1, 0, kAlpha}},
        ChoiceCase{"capital_with_shift", {'H'}, 0, KeyChoice{43, 1, kShiftBit, kAlpha}},
        ChoiceCase{"cyrillic_letter_in_the_russian_group", {0x6c6}, 0, KeyChoice{38, 0, 0, kAlpha}},
        ChoiceCase{"cyrillic_letter_while_us_is_on", {0x6f2}, 1, KeyChoice{43, 0, kShiftBit, kAlpha}},
        ChoiceCase{"comma_stays_in_the_russian_group", {','}, 0, KeyChoice{61, 0, kShiftBit, kShiftBit}},
        ChoiceCase{"comma_stays_in_the_us_group", {','}, 1, KeyChoice{59, 1, 0, kShiftBit}},
        ChoiceCase{"shifted_digit_in_the_current_group", {'!'}, 1, KeyChoice{10, 1, kShiftBit, kShiftBit}},
        ChoiceCase{"a_key_of_one_group_serves_every_group", {' '}, 1, KeyChoice{65, 1, 0, 0}},
        ChoiceCase{"third_level_with_altgr", {0xe9}, 0, KeyChoice{26, 1, kMod5Bit, kFour}},
        ChoiceCase{"either_form_of_the_symbol", {0x20ac, 0x10020ac}, 0, KeyChoice{26, 1, kShiftBit | kMod5Bit, kFour}},
        ChoiceCase{"lowest_level_first", {0xffbe}, 0, KeyChoice{67, 0, 0, kShiftBit | kControlBit | kMod1Bit}},
        ChoiceCase{"a_level_of_control_and_alt_is_passed_over", {0x1008fe01}, 0, std::nullopt},
        ChoiceCase{"no_group_holds_it", {0x6da, 0x100043a}, 0, std::nullopt},
        ChoiceCase{"no_symbol_is_never_chosen", {0}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyGroup, AGroupBeyondTheKeysOwnFollowsItsRange) {
  // The range stays at its default, wrap, for the first two checks.
  KeyEntry key{30, {one_level('x'), one_level('y'), one_level('z')}};
  EXPECT_EQ(key_group(key, 1), 1u);
  EXPECT_EQ(key_group(key, 4), 1u);  // wrapped
  key.range = GroupRange::clamp;
  EXPECT_EQ(key_group(key, 4), 2u);
  key.range = GroupRange::redirect;
  key.redirect = 1;
  EXPECT_EQ(key_group(key, 4), 1u);
  key.redirect = 7;  // out of range itself: the first group
  EXPECT_EQ(key_group(key, 4), 0u);
}

TEST(SpareKey, TheCodesWithoutASymbolLowestFirst) {
  Keymap map = russian_then_us();
  // The swap puts key 93 before key 8, so the ascending answer shows that the codes are sorted and
  // not taken in map order.
  std::swap(map.keys.front(), map.keys.back());
  EXPECT_EQ(spare_keys(map), (std::vector<std::uint8_t>{8, 93}));
  // Key 8 is last after the swap, so this removes it; the erase below removes key 93.
  map.keys.pop_back();
  EXPECT_EQ(spare_keys(map), (std::vector<std::uint8_t>{93}));
  map.keys.erase(map.keys.begin());
  EXPECT_EQ(spare_keys(map), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace quorvane::platform
