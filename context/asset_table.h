#pragma once
// The table of embedded web-client files: each file one Brotli stream, plus the script hashes
// the shell adds to every page's content security policy. Holds only views of constant data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "context/perfect_hash_map.h"

namespace quorvane {

enum class PolicyTarget : std::uint8_t { script = 0, style = 1 };

// One source expression: "'sha256-" + Base64 of the digest + "'".
struct PolicyHash {
  PolicyTarget target = PolicyTarget::script;
  std::string_view source;
};

using StoredBytes = std::span<const std::uint8_t>;

// One entry of `files`: the file's Brotli stream and the size it decodes to, so the decoder
// writes straight into a buffer of that size.
struct StoredFile {
  StoredBytes bytes;
  std::size_t decoded_size = 0;
};

struct AssetTable {
  PerfectHashMap<StoredFile> files;
  std::span<const PolicyHash> shared_hashes;
  PerfectHashMap<std::span<const PolicyHash>> page_hashes;
};

}  // namespace quorvane
