#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds), 64-bit tag.
#include <cstdint>
#include <string_view>

namespace quorvane {

// The 128-bit key as two 64-bit words read little-endian from the key's 16 bytes.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

std::uint64_t siphash13(SipKey key, std::string_view bytes) noexcept;

}  // namespace quorvane
