#pragma once
// A fixed table of entries found by their `name`: a name outside the shortest and longest the
// table holds is refused at once, the others compared (a string_view compares lengths first).
// Nothing is allocated; the bounds come from the entries, so any name the table holds is found.
#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace quorvane::commands {

template <typename Entry>
class NameTable {
 public:
  constexpr explicit NameTable(std::span<const Entry> entries) : entries_(entries) {
    for (const Entry& entry : entries_) {
      shortest_ = std::min(shortest_, entry.name.size());
      longest_ = std::max(longest_, entry.name.size());
    }
  }

  constexpr const Entry* find(std::string_view name) const {
    if (name.size() < shortest_ || name.size() > longest_) return nullptr;
    for (const Entry& entry : entries_) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }

  constexpr std::span<const Entry> entries() const { return entries_; }
  constexpr std::size_t shortest() const { return shortest_; }
  constexpr std::size_t longest() const { return longest_; }

 private:
  std::span<const Entry> entries_;
  std::size_t shortest_ = static_cast<std::size_t>(-1);
  std::size_t longest_ = 0;
};

}  // namespace quorvane::commands
