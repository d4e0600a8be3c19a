/*
 * Decodes minisign public keys and checks signature files, with libsodium doing the Base64,
 * hashing and Ed25519 work. Both verify functions share one routine and differ in the callback
 * that yields the hash, from memory or from a descriptor. That routine splits the signature file
 * into its four rows, compares algorithm and key id, asks for the hash, then checks the package
 * signature and last the signature over the trusted comment. The comment is returned only when
 * both hold; failures come back as results with an error text.
 */
#include "shell/services/minisign.h"

#include <sodium.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace quorvane::shell::services {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

// sodium_init gives 0 on the first success, 1 when the library is already set up and -1 on
// failure. The static runs it once, even with several threads, and keeps the outcome for the life
// of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict decoding: no characters are skipped, and the whole text must be used up. Empty text gives
// an empty vector, not nullopt, so callers check the length as well.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  // Room for every full group of four characters plus one spare group: 56 characters give 45 bytes
  // of space for the 42 of a key line.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // When an end pointer is passed, libsodium stops at the first foreign character and still
  // reports success, so the end must be compared with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Meant for the Base64 rows only; the trusted comment must not pass through here, since its
// trailing blanks are signed.
std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Lines without their CR LF or LF ends; blanks at a line's end stay, as a trusted comment is
// signed with them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // Without a final newline this lands one past the size, which ends the loop. Blank rows at the
    // end are dropped afterwards, while those in the middle stay and count towards the callers'
    // row checks.
    start = nl + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  std::string out;
  char buf[3];
  // minisign stores the id little-endian and prints it as one 64-bit number, without leading
  // zeros.
  for (int i = 7; i >= 0; --i) {
    std::snprintf(buf, sizeof buf, "%02X", key_id[static_cast<std::size_t>(i)]);
    out += buf;
  }
  // An id of all zero bytes has no other digit to start from and prints as a single "0".
  const auto first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

platform::Result<MinisignKey> parse_minisign_key_line(std::string_view line) {
  if (!sodium_ready()) return platform::Result<MinisignKey>::failure("libsodium could not start");
  auto bytes = base64(trim_line(line));
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the public key. The length is
  // tested first, so the indexing and the copies below stay within the buffer.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return platform::Result<MinisignKey>::failure("invalid minisign public key");
  }
  MinisignKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.public_key.data(), bytes->data() + 10, 32);
  return platform::Result<MinisignKey>::success(key);
}

platform::Result<MinisignKey> parse_minisign_key_document(std::string_view base64_document) {
  if (!sodium_ready()) return platform::Result<MinisignKey>::failure("libsodium could not start");
  auto doc = base64(trim_line(base64_document));
  if (!doc) return platform::Result<MinisignKey>::failure("invalid minisign public key: not Base64");
  // The rows are views into this string, so it has to outlive their use below.
  std::string text(doc->begin(), doc->end());
  auto rows = lines(text);
  if (rows.size() != 2 || rows[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix) {
    return platform::Result<MinisignKey>::failure(
        "invalid minisign public key: expected a comment line and a key line");
  }
  return parse_minisign_key_line(rows[1]);
}

namespace {

using Hash = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

// The checks of a signature file against the BLAKE2b-512 hash of the signed bytes, which
// `hash` gives once the signature is known to be one of this key's (or an error text).
platform::Result<std::string> verify_with(const MinisignKey& key, std::string_view signature_file,
                                          const std::function<platform::Result<Hash>()>& hash) {
  using R = platform::Result<std::string>;
  if (!sodium_ready()) return R::failure("libsodium could not start");
  auto rows = lines(signature_file);
  // Only the prefix of the first row is checked, as neither signature covers the untrusted
  // comment.
  if (rows.size() != 4 || rows[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      rows[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return R::failure("malformed signature: expected the four lines of a minisign signature");
  }
  auto sig = base64(trim_line(rows[1]));
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!sig || sig->size() != 74) return R::failure("malformed signature: bad signature line");
  // Lower-case "Ed" marks a signature over the raw file, upper-case "ED" one over its hash. The
  // legacy kind gets its own message before the general refusal.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    return R::failure("unsupported signature: legacy minisign signatures without prehash are not accepted");
  }
  if ((*sig)[0] != 'E' || (*sig)[1] != 'D') return R::failure("unsupported signature algorithm");
  std::array<std::uint8_t, 8> id{};
  std::memcpy(id.data(), sig->data() + 2, 8);
  if (id != key.key_id) {
    return R::failure("signature made with another key: key id " + key_id_text(id) + ", expected " +
                      key_id_text(key.key_id));
  }
  const std::uint8_t* signature = sig->data() + 10;

  // Hashing comes after the checks on form and key id, so a malformed signature or one from
  // another key is refused without reading the package.
  auto digest = hash();
  if (!digest.ok()) return R::failure(digest.error());
  if (crypto_sign_verify_detached(signature, digest.value().data(), digest.value().size(), key.public_key.data()) !=
      0) {
    return R::failure("signature verification failed: the package does not match its signature");
  }

  std::string_view trusted = rows[2].substr(kTrustedPrefix.size());
  auto global = base64(trim_line(rows[3]));
  // The verify call reads 64 bytes whatever the vector holds, so the size must be settled before
  // it.
  if (!global || global->size() != crypto_sign_BYTES) {
    return R::failure("malformed signature: bad trusted comment signature");
  }
  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // prefix. This ties the comment to this package signature, so it cannot be moved to another.
  std::vector<std::uint8_t> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(), key.public_key.data()) != 0) {
    return R::failure("signature verification failed: the trusted comment was altered");
  }
  return R::success(std::string(trusted));
}

}  // namespace

platform::Result<std::string> verify_minisign(const MinisignKey& key, std::span<const std::uint8_t> data,
                                              std::string_view signature_file) {
  return verify_with(key, signature_file, [&] {
    // The output size is part of BLAKE2b's parameters, so both verify functions must ask for the
    // full 64 bytes to get the same hash.
    Hash hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return platform::Result<Hash>::success(hash);
  });
}

platform::Result<std::string> verify_minisign_file(const MinisignKey& key, int fd, std::string_view signature_file) {
  return verify_with(key, signature_file, [fd] {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> piece(1 << 20);
    for (off_t at = 0;;) {
      // pread takes its own offset, so the descriptor's position is neither used nor moved. A
      // short read simply advances by what came, and an interrupted one is repeated at the same
      // offset. The descriptor stays open for the caller.
      const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        return platform::Result<Hash>::failure(std::string("cannot read the package: ") + std::strerror(errno));
      if (n == 0) break;
      crypto_generichash_update(&state, piece.data(), std::size_t(n));
      at += n;
    }
    Hash hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return platform::Result<Hash>::success(hash);
  });
}

}  // namespace quorvane::shell::services
