/*
 * Works out what a generated table should hold without using the host's own decoder, so that tests
 * can compare the two. files_below reads the sources under table-style keys, brotli_cli_decode
 * unpacks a stored stream in a separate process, and without_crlf followed by sha256_source gives
 * the policy hash expected for a script.
 */
#pragma once
// Helpers for the tests of generated asset tables: the source files and the standard decoder.
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "context/asset_table.h"

namespace quorvane::asset_testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `root` by its table key.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // A file at root/fonts/OFL.txt gets the key "/fonts/OFL.txt", with forward slashes on every
    // platform.
    if (e.is_regular_file()) files["/" + e.path().lexically_relative(root).generic_string()] = read_file(e.path());
  }
  return files;
}

// Decodes with Debian's standard decoder, the command-line brotli.
inline std::string brotli_cli_decode(StoredBytes stream) {
  namespace fs = std::filesystem;
  // The process id keeps parallel test processes apart; calls within one process share the path
  // and must not overlap.
  const fs::path path = fs::temp_directory_path() / ("quorvane-assets-" + std::to_string(::getpid()) + ".br");
  {
    // The inner scope closes the stream, and so flushes it, before brotli opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  std::string decoded;
  FILE* pipe = ::popen(("brotli -d -c '" + path.string() + "'").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run brotli";
    return decoded;
  }
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) decoded.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << "brotli -d failed";
  fs::remove(path);
  return decoded;
}

inline std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length includes the terminating zero, which the string built from b64 relies on.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

inline std::string without_crlf(std::string_view bytes) {
  std::string lf;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped: "a\r\r\nb" becomes "a\r\nb", and a lone or final
    // CR stays.
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) lf.push_back(bytes[i]);
  }
  return lf;
}

}  // namespace quorvane::asset_testing
