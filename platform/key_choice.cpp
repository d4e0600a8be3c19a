/*
 * Searches a keyboard map for the key press that types a wanted symbol. choose_key goes through
 * the groups in order and asks key_group which of a key's own groups answers for each;
 * mods_for_level then turns the level where the symbol sits into a modifier set, or rules that
 * level out. spare_keys is a separate query over the same map. No state is kept between calls.
 */
#include "platform/key_choice.h"

#include <algorithm>
#include <bit>

namespace quorvane::platform {

namespace {

// Programs take these as shortcuts, whatever symbol the level holds.
constexpr unsigned kShortcutBits = kControlBit | kMod1Bit | kMod4Bit;

// The fewest modifiers of the group's mask that select `level`; none when only shortcut
// modifiers do. Modifiers that no entry names select the first level.
std::optional<unsigned> mods_for_level(const KeyGroup& group, unsigned level) {
  std::optional<unsigned> best;
  auto consider = [&](unsigned mods) {
    if (mods & kShortcutBits) return;
    // With equal counts the smaller value wins, whatever the order of the entries: if Shift (1)
    // and Lock (2) both reach level 1, Shift is taken.
    if (!best || std::popcount(mods) < std::popcount(*best) ||
        (std::popcount(mods) == std::popcount(*best) && mods < *best)) {
      best = mods;
    }
  };
  bool none_named = true;
  for (const LevelEntry& entry : group.entries) {
    if ((entry.mods & group.mask) == 0) none_named = false;
    if (entry.level == level) consider(entry.mods & group.mask);
  }
  // An entry for no modifiers at all takes this default away, whichever level it names.
  if (level == 0 && none_named) consider(0);
  return best;
}

}  // namespace

unsigned key_group(const KeyEntry& key, unsigned group) {
  const auto count = static_cast<unsigned>(key.groups.size());
  // With three groups and group 4, clamp gives 2 and wrap gives 4 % 3 = 1. Returning early on zero
  // groups also keeps the modulo from dividing by zero.
  if (count == 0 || group < count) return group;
  switch (key.range) {
    case GroupRange::clamp:
      return count - 1;
    case GroupRange::redirect:
      return key.redirect < count ? key.redirect : 0;
    case GroupRange::wrap:
      break;
  }
  return group % count;
}

std::optional<KeyChoice> choose_key(const Keymap& keymap, std::span<const std::uint32_t> symbols,
                                    unsigned current_group) {
  std::vector<unsigned> order{current_group};
  for (unsigned group = 0; group < keymap.groups; ++group) {
    if (group != current_group) order.push_back(group);
  }
  for (unsigned group : order) {
    std::optional<KeyChoice> best;
    unsigned best_level = 0;
    for (const KeyEntry& key : keymap.keys) {
      if (key.groups.empty()) continue;
      const KeyGroup& own = key.groups[key_group(key, group)];
      for (unsigned level = 0; level < own.symbols.size(); ++level) {
        const std::uint32_t symbol = own.symbols[level];
        if (symbol == 0 || std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) continue;
        const auto mods = mods_for_level(own, level);
        if (!mods) continue;
        if (!best || level < best_level || (level == best_level && key.code < best->code)) {
          // The keyboard's group is stored, not the key's own: a key with a single group, found
          // for group 1, answers 1.
          best = KeyChoice{key.code, group, *mods, own.mask};
          best_level = level;
        }
        // Levels rise, so a later level of this key could not beat the one just weighed.
        break;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> spare_keys(const Keymap& keymap) {
  std::vector<std::uint8_t> codes;
  for (const KeyEntry& key : keymap.keys) {
    // A key without groups passes too, since all_of holds for an empty range.
    const bool empty = std::all_of(key.groups.begin(), key.groups.end(), [](const KeyGroup& group) {
      return std::all_of(group.symbols.begin(), group.symbols.end(), [](std::uint32_t s) { return s == 0; });
    });
    if (empty) codes.push_back(key.code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace quorvane::platform
