#pragma once
// Test support: a copy of a test build plays a release of another version when "\nQuorvane "
// followed by that version and a line end is written after its last byte (bytes after a
// program's last segment change nothing in what runs).
#include <fstream>
#include <optional>
#include <string>

namespace quorvane::shell::services::testing_support {

inline constexpr const char* kVersionMark = "\nQuorvane ";

inline std::optional<std::string> version_after_end(const char* program = "/proc/self/exe") {
  std::ifstream in(program, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  const std::streamoff tail = std::min<std::streamoff>(size, 64);
  if (!in || tail <= 0) return std::nullopt;
  std::string end(std::size_t(tail), '\0');
  in.seekg(size - tail);
  in.read(end.data(), tail);
  if (!in || end.back() != '\n') return std::nullopt;
  const auto mark = end.rfind(kVersionMark, end.size() - 2);
  if (mark == std::string::npos) return std::nullopt;
  const std::size_t from = mark + std::char_traits<char>::length(kVersionMark);
  return end.substr(from, end.size() - 1 - from);
}

}  // namespace quorvane::shell::services::testing_support
