/*
 * Gives tests real minisign files to check against. KeyPair::make() has the command-line tool
 * write a key pair, sign() writes a signature beside a file and returns its text, and
 * document_base64() encodes the whole public-key file. The tool runs through the shell, so paths
 * and comments pass through shell_quote() first, and a failed command throws.
 */
#pragma once
// Test support: key pairs and signatures made by Debian's minisign at test time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sodium.h>

namespace quorvane::shell::services::testing_support {

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: a'b becomes 'a'\''b'.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::filesystem::path temp_dir(const std::string& name) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-" + name + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string base64(const std::string& text) {
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the closing NUL, which is dropped here: 3 bytes of text need 5
  // characters of room and leave a string of 4.
  out.resize(out.size() - 1);
  return out;
}

struct KeyPair {
  std::filesystem::path pub, sec;

  static KeyPair make(const std::filesystem::path& stem) {
    KeyPair k{stem.string() + ".pub", stem.string() + ".key"};
    // With -W the secret key has no password, so nothing waits for input; -f overwrites an earlier
    // pair at the same stem.
    run("minisign -G -W -f -p " + shell_quote(k.pub.string()) + " -s " + shell_quote(k.sec.string()));
    return k;
  }
  // The compiled-in form of the public key.
  std::string document_base64() const { return base64(read_text(pub)); }
  // The text of the signature file for `file`.
  std::string sign(const std::filesystem::path& file, const std::string& trusted, bool legacy = false) const {
    auto sig = file.string() + ".minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quote(sec.string()) + " -m " +
        shell_quote(file.string()) + " -x " + shell_quote(sig) + " -t " + shell_quote(trusted));
    return read_text(sig);
  }
};

}  // namespace quorvane::shell::services::testing_support
