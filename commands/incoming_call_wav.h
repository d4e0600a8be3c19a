#pragma once
// The incoming-call ring: a 2.4 s mono 16-bit PCM WAV at 22,050 Hz with two 0.35 s bursts of
// 660 Hz + 880 Hz, 0.5 s apart.
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane::commands {

inline constexpr std::size_t kIncomingCallWavSize = 105'884;

// The whole file, generated once on first use.
std::span<const std::uint8_t> incoming_call_wav();

}  // namespace quorvane::commands
