#pragma once
// The record of the spare key codes a run gave symbols to, one "<code> <keysym>" line each, so
// that a later run gives back what a run that ended abruptly left. It lives in the user's
// runtime folder, where only the same user can put a file, but what lies there may be stale or
// planted: it is read only from a regular file, never through a link, never waiting on a pipe,
// and written whole to a fresh file of its own that then takes the record's name.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvane::platform {

struct SpareRecordEntry {
  std::uint8_t code = 0;
  std::uint32_t symbol = 0;
  bool operator==(const SpareRecordEntry&) const = default;
};

// The entries of the record at `path`; none when there is no regular file there.
std::vector<SpareRecordEntry> read_spare_record(const std::filesystem::path& path);

// Replaces the record at `path` with `entries`; no entries remove it. A write that fails leaves
// the old record.
void write_spare_record(const std::filesystem::path& path, const std::vector<SpareRecordEntry>& entries);

}  // namespace quorvane::platform
