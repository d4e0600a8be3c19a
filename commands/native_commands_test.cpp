#include "commands/native_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace quorvane::commands {
namespace {

// The lengths of the names the real table holds, one row each.
std::vector<std::size_t> table_lengths() {
  std::set<std::size_t> lengths;
  for (const NativeCommand& command : native_commands().entries()) lengths.insert(command.name.size());
  return {lengths.begin(), lengths.end()};
}

class NativeCommandNames : public ::testing::TestWithParam<std::size_t> {};

// Every name of that length is found as its own entry; the same name with its last letter in
// upper case is not.
TEST_P(NativeCommandNames, EveryNameOfTheLengthIsFound) {
  const NameTable<NativeCommand>& table = native_commands();
  int seen = 0;
  for (const NativeCommand& command : table.entries()) {
    if (command.name.size() != GetParam()) continue;
    ++seen;
    EXPECT_EQ(table.find(command.name), &command) << command.name;
    std::string other(command.name);
    other.back() = char(other.back() - 'a' + 'A');
    EXPECT_EQ(table.find(other), nullptr) << other;
  }
  EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NativeCommandNames, ::testing::ValuesIn(table_lengths()),
                         [](const auto& info) { return "length_" + std::to_string(info.param); });

TEST(NativeCommandNames, TheTableHoldsTheNineteenCommands) { EXPECT_EQ(native_commands().entries().size(), 19u); }

// A table finds every name it holds, whatever its length: the 12-byte name among them is shorter
// than every native command's today. Names outside its lengths are refused before any comparison.
TEST(NameTable, FindsANameOfAnyLengthItHolds) {
  struct Named {
    std::string_view name;
    int value;
  };
  static constexpr std::array kNamed{Named{"abcdefghijkl", 12}, Named{"a", 1}, Named{"control_grant", 13},
                                     Named{"a_name_of_twenty_six_bytes", 26}};
  constexpr NameTable<Named> table{kNamed};
  EXPECT_EQ(table.shortest(), 1u);
  EXPECT_EQ(table.longest(), 26u);
  for (const Named& named : kNamed) {
    const Named* found = table.find(named.name);
    ASSERT_NE(found, nullptr) << named.name;
    EXPECT_EQ(found->value, named.value);
  }
  for (std::string_view absent : {"", "abcdefghijk", "b", "a_name_of_twenty_six_bytes_", "abcdefghijkL"})
    EXPECT_EQ(table.find(absent), nullptr) << absent;
}

}  // namespace
}  // namespace quorvane::commands
