#pragma once
// Build-time generator of the asset table: walks the web client's build folder, compresses
// each file as one Brotli stream, hashes the scripts, places the keys in perfect-hash maps and
// writes C++ plus one binary file of the concatenated streams.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "context/perfect_hash_map.h"

namespace quorvane::assetgen {

struct SourceFile {
  std::string key;    // "/" + relative path with "/" separators
  std::string bytes;  // the file as built
};

// Every regular file below `root`, ordered by key.
std::vector<SourceFile> collect_files(const std::filesystem::path& root);

// "'sha256-" + Base64 of SHA-256 over the bytes with each CR LF replaced by LF + "'".
std::string script_policy_hash(std::string_view bytes);

// One Brotli stream with a 22-bit window.
std::string compress(std::string_view bytes);

struct Placement {
  SipKey hash_key;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slot_keys;  // index into the keys for each slot, in slot order
};

// Finds a hash key and one displacement pair per five keys so that every key gets its own
// slot. Deterministic for the same keys. Throws on duplicate keys.
Placement place_keys(const std::vector<std::string>& keys);

struct Generated {
  std::string cpp;   // defines quorvane::<name>() returning the AssetTable
  std::string blob;  // the streams, concatenated; the C++ embeds "<name>.bin"
};

Generated generate(const std::vector<SourceFile>& files, std::string_view name);

// Writes only when the content differs, so unchanged outputs keep their time stamps.
void write_if_changed(const std::filesystem::path& path, std::string_view content);

}  // namespace quorvane::assetgen
