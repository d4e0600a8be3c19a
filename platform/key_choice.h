#pragma once
// Which key types a symbol: the keyboard map as the X keyboard extension describes it, reduced
// to what the choice needs, and the key code, group and modifiers that give the symbol.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvane::platform {

// Modifier bits as X numbers them.
inline constexpr unsigned kShiftBit = 1, kLockBit = 2, kControlBit = 4, kMod1Bit = 8, kMod4Bit = 64;

// One map entry of a key type: these modifiers (of the type's mask) select this level.
struct LevelEntry {
  unsigned mods = 0;
  unsigned level = 0;
};

// One group of a key: its type's mask and map entries, and its symbols by level.
struct KeyGroup {
  unsigned mask = 0;
  std::vector<LevelEntry> entries;
  std::vector<std::uint32_t> symbols;
};

// What a key does with a group number beyond its own groups.
enum class GroupRange { wrap, clamp, redirect };

struct KeyEntry {
  std::uint8_t code = 0;
  std::vector<KeyGroup> groups;  // none: the key has no symbol at all
  GroupRange range = GroupRange::wrap;
  unsigned redirect = 0;
};

struct Keymap {
  std::vector<KeyEntry> keys;
  unsigned groups = 1;  // the keyboard's groups (layouts)
};

// Click `code` with the keyboard in `group`, and the modifiers of `mask` set to exactly `mods`.
struct KeyChoice {
  std::uint8_t code = 0;
  unsigned group = 0;
  unsigned mods = 0;
  unsigned mask = 0;
  bool operator==(const KeyChoice&) const = default;
};

// The key's own group when the keyboard is in `group`.
unsigned key_group(const KeyEntry& key, unsigned group);

// The key that gives one of `symbols`: in the keyboard's current group if one does, else in
// the first group that holds it; the lowest level, then the lowest key code. Levels reached only
// with Control, Alt or Super, which programs take as shortcuts, are passed over. None when no
// group holds the symbol.
std::optional<KeyChoice> choose_key(const Keymap& keymap, std::span<const std::uint32_t> symbols,
                                    unsigned current_group);

// The key codes that have no symbol in any group, the lowest first.
std::vector<std::uint8_t> spare_keys(const Keymap& keymap);

}  // namespace quorvane::platform
