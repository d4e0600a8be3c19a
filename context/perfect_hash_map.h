#pragma once
// A constant map from text key to value whose slots were placed when the program was built:
// SipHash-1-3 of the key picks a displacement pair, the pair and the hash give the slot.
#include <cstdint>
#include <span>
#include <string_view>

#include "context/siphash.h"

namespace quorvane {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

template <class V>
struct MapSlot {
  std::string_view key;
  V value;
};

// The three parts of a key's hash: which pair, and the two terms the pair displaces.
struct HashParts {
  std::uint32_t g, f1, f2;
};

constexpr HashParts split_hash(std::uint64_t h) noexcept {
  return {static_cast<std::uint32_t>(h >> 43), static_cast<std::uint32_t>((h >> 22) & 0x1fffff),
          static_cast<std::uint32_t>(h & 0x3fffff)};
}

constexpr std::size_t displaced_slot(const HashParts& parts, Displacement pair, std::size_t slot_count) noexcept {
  return static_cast<std::size_t>((std::uint64_t{parts.f2} + std::uint64_t{parts.f1} * pair.d1 + pair.d2) % slot_count);
}

// One displacement pair for every five keys, rounded up.
constexpr std::size_t displacement_count(std::size_t keys) noexcept { return (keys + 4) / 5; }

template <class V>
struct PerfectHashMap {
  SipKey hash_key;
  std::span<const Displacement> displacements;
  std::span<const MapSlot<V>> slots;

  // Exact, case-sensitive; compares at most one stored key and allocates nothing.
  const V* find(std::string_view key) const noexcept {
    if (displacements.empty() || slots.empty()) return nullptr;
    const HashParts parts = split_hash(siphash13(hash_key, key));
    const Displacement pair = displacements[parts.g % displacements.size()];
    const MapSlot<V>& slot = slots[displaced_slot(parts, pair, slots.size())];
    return slot.key == key ? &slot.value : nullptr;
  }
};

}  // namespace quorvane
