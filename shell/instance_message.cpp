/*
 * Writes and reads a launch as one flat message: the magic, the argument count, each argument
 * after its length, then the working directory after its length. Numbers are 32-bit, lowest byte
 * first. The readers consume the front of the view they get, so decoding must follow the order of
 * encoding.
 */
#include "shell/instance_message.h"

#include <cstdint>

namespace quorvane::shell {

namespace {

constexpr std::string_view kMagic = "QVL1";

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  // Without the unsigned cast a byte such as 0xff could sign-extend and set the higher bits.
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

bool get_bytes(std::string_view& in, std::string& out) {
  std::uint32_t n;
  if (!get_u32(in, n) || in.size() < n) return false;
  out.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

}  // namespace

std::string encode_launch(const LaunchRequest& launch) {
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(launch.args.size()));
  for (const auto& arg : launch.args) {
    put_u32(out, static_cast<std::uint32_t>(arg.size()));
    out += arg;
  }
  put_u32(out, static_cast<std::uint32_t>(launch.cwd.size()));
  out += launch.cwd;
  return out;
}

std::optional<LaunchRequest> decode_launch(std::string_view in) {
  if (in.size() > kMaxLaunchMessage || in.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  in.remove_prefix(kMagic.size());
  std::uint32_t count;
  // Each argument takes at least its four length bytes, so a larger count is false and must not
  // reach resize: with 15 bytes left, at most 3 passes.
  if (!get_u32(in, count) || count > in.size() / 4) return std::nullopt;
  LaunchRequest launch;
  launch.args.resize(count);
  for (auto& arg : launch.args) {
    if (!get_bytes(in, arg)) return std::nullopt;
  }
  if (!get_bytes(in, launch.cwd) || !in.empty()) return std::nullopt;
  return launch;
}

}  // namespace quorvane::shell
