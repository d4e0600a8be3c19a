/*
 * Builds the ring as a complete WAV file in memory: a 44-byte header, then samples written over a
 * zero-filled buffer, so whatever the bursts don't cover stays silent. The first call to
 * incoming_call_wav runs generate, which writes the same burst at both start positions; later
 * calls return a view of the same static vector.
 */
#include "commands/incoming_call_wav.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvane::commands {

namespace {

constexpr std::uint32_t kSampleRate = 22'050;
constexpr std::size_t kSampleCount = 52'920;
constexpr std::size_t kSecondBurstStart = 11'025;
// The limit falls at 0.35 * 22050 = 7717.5, so the last index is 7717; one sample more would turn
// the fade-out in burst_sample negative.
constexpr std::size_t kBurstLength = 7'718;  // every i with i / 22050 < 0.35

void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xff);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
}

void put_tag(std::vector<std::uint8_t>& out, std::size_t at, const char (&tag)[5]) {
  std::copy(tag, tag + 4, out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Double precision throughout: single precision gives different samples.
std::int16_t burst_sample(std::size_t i) {
  const double t = static_cast<double>(i) / static_cast<double>(kSampleRate);
  // Rises over the first 20 ms, holds at 1, then falls over the last 30 ms, so a burst starts and
  // ends near zero; at t = 0.01 the factor is 0.5.
  const double env = std::min({1.0, t / 0.02, (0.35 - t) / 0.03});
  const double tone = std::sin(2.0 * std::numbers::pi * 660.0 * t) + std::sin(2.0 * std::numbers::pi * 880.0 * t);
  // The two sines add up to at most 2 in magnitude, so a sample stays within 6500 and fits 16
  // bits.
  return static_cast<std::int16_t>(std::lround(3250.0 * env * tone));
}

std::vector<std::uint8_t> generate() {
  std::vector<std::uint8_t> out(kIncomingCallWavSize, 0);
  const auto data_size = static_cast<std::uint32_t>(kSampleCount * 2);
  put_tag(out, 0, "RIFF");
  put_u32(out, 4, static_cast<std::uint32_t>(kIncomingCallWavSize - 8));
  put_tag(out, 8, "WAVE");
  put_tag(out, 12, "fmt ");
  put_u32(out, 16, 16);
  put_u16(out, 20, 1);  // PCM
  put_u16(out, 22, 1);  // mono
  put_u32(out, 24, kSampleRate);
  put_u32(out, 28, kSampleRate * 2);
  put_u16(out, 32, 2);
  put_u16(out, 34, 16);
  put_tag(out, 36, "data");
  put_u32(out, 40, data_size);
  for (std::size_t start : {std::size_t{0}, kSecondBurstStart}) {
    for (std::size_t i = 0; i < kBurstLength; ++i) {
      put_u16(out, 44 + 2 * (start + i), static_cast<std::uint16_t>(burst_sample(i)));
    }
  }
  return out;
}

}  // namespace

std::span<const std::uint8_t> incoming_call_wav() {
  static const std::vector<std::uint8_t> wav = generate();
  return wav;
}

}  // namespace quorvane::commands
