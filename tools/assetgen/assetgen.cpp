#include "tools/assetgen/assetgen.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <brotli/encode.h>
#include <sodium.h>

namespace quorvane::assetgen {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::optional<Placement> try_place(const std::vector<std::string>& keys, SipKey hash_key) {
  const std::size_t n = keys.size();
  const std::size_t pair_count = displacement_count(n);
  std::vector<HashParts> parts;
  parts.reserve(n);
  for (const auto& k : keys) parts.push_back(split_hash(siphash13(hash_key, k)));

  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) buckets[parts[i].g % pair_count].push_back(i);
  std::vector<std::size_t> order(pair_count);
  for (std::size_t b = 0; b < pair_count; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Placement placement{hash_key, std::vector<Displacement>(pair_count), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> slots;
  for (std::size_t b : order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        bool fits = true;
        for (std::size_t i : bucket) {
          const std::size_t s = displaced_slot(parts[i], {d1, d2}, n);
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            fits = false;
            break;
          }
          slots.push_back(s);
        }
        if (!fits) continue;
        for (std::size_t j = 0; j < bucket.size(); ++j) {
          taken[slots[j]] = true;
          placement.slot_keys[slots[j]] = bucket[j];
        }
        placement.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return placement;
}

// A C++ string literal; octal escapes are fixed-length, so no following digit is swallowed.
std::string literal(std::string_view text) {
  static const char digits[] = "01234567";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'\\', digits[c >> 6], digits[(c >> 3) & 7], digits[c & 7]};
    }
  }
  out.push_back('"');
  return out;
}

std::string hex64(std::uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v << "ULL";
  return s.str();
}

std::string displacements_array(std::string_view name, const std::vector<Displacement>& pairs) {
  std::ostringstream s;
  s << "constexpr Displacement " << name << "[] = {";
  for (const auto& p : pairs) s << "{" << p.d1 << ", " << p.d2 << "}, ";
  s << "};\n";
  return s.str();
}

std::string map_value(std::string_view hash_key_text, std::string_view pairs, std::string_view slots, bool empty) {
  if (empty) return "{{" + std::string(hash_key_text) + "}, {}, {}}";
  return "{{" + std::string(hash_key_text) + "}, " + std::string(pairs) + ", " + std::string(slots) + "}";
}

bool valid_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

std::vector<SourceFile> collect_files(const fs::path& root) {
  if (!fs::is_directory(root)) throw std::runtime_error("not a folder: " + root.string());
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files.push_back({"/" + entry.path().lexically_relative(root).generic_string(), read_file(entry.path())});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return files;
}

std::string script_policy_hash(std::string_view bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) out.resize(bytes.size() + 1024);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

Placement place_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    throw std::invalid_argument("duplicate key");
  }
  for (std::uint64_t attempt = 0; attempt < 10000; ++attempt) {
    const SipKey key{splitmix64(2 * attempt), splitmix64(2 * attempt + 1)};
    if (auto placement = try_place(keys, key)) return *std::move(placement);
  }
  throw std::runtime_error("no perfect-hash placement found");
}

Generated generate(const std::vector<SourceFile>& files, std::string_view name) {
  if (!valid_name(name)) throw std::invalid_argument("not a C++ name: " + std::string(name));

  // Compress in parallel; the result does not depend on the order the workers finish.
  std::vector<std::string> streams(files.size());
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto worker = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      try {
        streams[i] = compress(files[i].bytes);
      } catch (...) {
        std::lock_guard lock(failure_lock);
        failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  const std::size_t count = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), files.size());
  for (std::size_t t = 0; t < count; ++t) workers.emplace_back(worker);
  for (auto& t : workers) t.join();
  if (failure) std::rethrow_exception(failure);

  std::vector<std::string> file_keys, page_keys;
  for (const auto& f : files) {
    file_keys.push_back(f.key);
    if (f.key.ends_with(".html")) page_keys.push_back(f.key);
  }
  const Placement file_place = place_keys(file_keys);
  const Placement page_place = place_keys(page_keys);

  Generated out;
  std::vector<std::size_t> offsets(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    offsets[i] = out.blob.size();
    out.blob += streams[i];
  }

  const std::string n(name);
  const std::string symbol = "quorvane_" + n + "_blob";
  std::ostringstream cpp;
  cpp << "// Generated by quorvane_assetgen from the web client's build output; do not edit.\n"
      << "#include <cstdint>\n#include <span>\n\n#include \"context/asset_table.h\"\n\n"
      << "namespace quorvane {\nAssetTable " << n << "() noexcept;\n}\n\n";
  if (!out.blob.empty()) {
    cpp << "__asm__(\n"
        << "    \".pushsection .rodata." << symbol << ",\\\"a\\\",@progbits\\n\"\n"
        << "    \".balign 16\\n\"\n"
        << "    \".globl " << symbol << "\\n\"\n"
        << "    \".hidden " << symbol << "\\n\"\n"
        << "    \".type " << symbol << ", @object\\n\"\n"
        << "    \"" << symbol << ":\\n\"\n"
        << "    \".incbin \\\"" << n << ".bin\\\"\\n\"\n"
        << "    \".size " << symbol << ", .-" << symbol << "\\n\"\n"
        << "    \".popsection\\n\");\n\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t " << symbol << "["
        << out.blob.size() << "];\n\n";
  }
  cpp << "namespace {\n\nusing quorvane::Displacement;\nusing quorvane::MapSlot;\n"
      << "using quorvane::PolicyHash;\nusing quorvane::PolicyTarget;\nusing quorvane::StoredFile;\n\n";

  if (!files.empty()) {
    cpp << displacements_array("file_pairs", file_place.displacements);
    cpp << "constexpr MapSlot<StoredFile> file_slots[] = {\n";
    for (std::size_t i : file_place.slot_keys) {
      cpp << "    {" << literal(files[i].key) << ", {{" << symbol << " + " << offsets[i] << ", " << streams[i].size()
          << "}, " << files[i].bytes.size() << "}},\n";
    }
    cpp << "};\n";
  }
  std::size_t script_count = 0;
  std::ostringstream shared;
  for (const auto& f : files) {
    if (!f.key.ends_with(".js")) continue;
    shared << "    {PolicyTarget::script, " << literal(script_policy_hash(f.bytes)) << "},\n";
    ++script_count;
  }
  if (script_count > 0) cpp << "constexpr PolicyHash shared_hashes[] = {\n" << shared.str() << "};\n";
  if (!page_keys.empty()) {
    // No page of the client carries inline scripts or styles, so every own list is empty.
    cpp << displacements_array("page_pairs", page_place.displacements);
    cpp << "constexpr MapSlot<std::span<const PolicyHash>> page_slots[] = {\n";
    for (std::size_t i : page_place.slot_keys) cpp << "    {" << literal(page_keys[i]) << ", {}},\n";
    cpp << "};\n";
  }
  cpp << "\n}  // namespace\n\n";

  const auto key_text = [](const SipKey& k) { return hex64(k.k0) + ", " + hex64(k.k1); };
  cpp << "quorvane::AssetTable quorvane::" << n << "() noexcept {\n  return {"
      << map_value(key_text(file_place.hash_key), "file_pairs", "file_slots", files.empty()) << ",\n          "
      << (script_count > 0 ? "shared_hashes" : "{}") << ",\n          "
      << map_value(key_text(page_place.hash_key), "page_pairs", "page_slots", page_keys.empty()) << "};\n}\n";
  out.cpp = cpp.str();
  return out;
}

void write_if_changed(const fs::path& path, std::string_view content) {
  if (fs::exists(path)) {
    const std::string old = read_file(path);
    if (old == content) return;
  }
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

}  // namespace quorvane::assetgen
