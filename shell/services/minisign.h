#pragma once
// minisign signature checks: Ed25519 over the BLAKE2b-512 hash of the file, the signer's key id,
// and the Ed25519 signature over the signature and its trusted comment.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::shell::services {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The compiled-in form: Base64 of the public-key document (a comment line, then the key line).
platform::Result<MinisignKey> parse_minisign_key_document(std::string_view base64_document);

// The key line alone (Base64 of "Ed", key id, public key).
platform::Result<MinisignKey> parse_minisign_key_line(std::string_view line);

// The key id as minisign prints it (upper-case hex, most significant byte first, no leading zeros).
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Checks `data` against the text of a .minisig file. Only prehashed signatures are accepted.
// On success the result holds the trusted comment.
platform::Result<std::string> verify_minisign(const MinisignKey& key, std::span<const std::uint8_t> data,
                                              std::string_view signature_file);

// The same for the file open at `fd`, read from its start in pieces.
platform::Result<std::string> verify_minisign_file(const MinisignKey& key, int fd, std::string_view signature_file);

}  // namespace quorvane::shell::services
