/*
 * Checks the minisign code against signatures made by the KeyPair helper with real key pairs. Each
 * fixture test starts with a fresh directory, two unrelated pairs and a small package on disk and
 * in memory. Most tests sign the package, change one thing (the data, the key, the comment or the
 * signature's form) and look for the error text of the check that should stop it, so the order of
 * checks in the verifier matters here. The last test feeds broken keys to the parsers without the
 * fixture.
 */
#include "shell/services/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

using testing_support::KeyPair;
using testing_support::read_text;
using testing_support::write_bytes;

// Turns each LF into CR LF, giving the same signature file as it would look with Windows line
// ends.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::temp_dir("minisign");
    key_ = KeyPair::make(dir_ / "a");
    other_ = KeyPair::make(dir_ / "b");
    // The zero byte in the middle shows that the data is handled by length and not as a C string.
    data_ = {'p', 'a', 'c', 'k', 'a', 'g', 'e', 0, 1, 2, 3};
    write_bytes(dir_ / "pkg", data_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  MinisignKey key(const KeyPair& pair) {
    auto parsed = parse_minisign_key_document(pair.document_base64());
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
    return parsed.value();
  }

  std::filesystem::path dir_;
  KeyPair key_, other_;
  std::vector<std::uint8_t> data_;
};

TEST_F(Minisign, AcceptsAPrehashedSignatureAndReturnsTheTrustedComment) {
  // The comment is signed as written, blanks at its end included, CR LF line ends or not.
  for (std::string comment : {"release 0.3.0", "release 0.3.0 \t"}) {
    auto sig = key_.sign(dir_ / "pkg", comment);
    for (const std::string& text : {sig, crlf(sig)}) {
      auto result = verify_minisign(key(key_), data_, text);
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), comment);
    }
  }
}

// A file is read in pieces of 1 MiB: one of several pieces checks as the bytes in memory do.
TEST_F(Minisign, ChecksAFileReadInPieces) {
  // 2.5 MiB, so the reader gets two full pieces and a half one before the end of the file.
  std::vector<std::uint8_t> bytes((5 << 20) / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + i / 4096);
  write_bytes(dir_ / "large", bytes);
  const auto sig = key_.sign(dir_ / "large", "large");
  // Opens the file anew on each call, so the second check sees the rewritten bytes.
  const auto check = [&] {
    const int fd = ::open((dir_ / "large").c_str(), O_RDONLY | O_CLOEXEC);
    auto result = verify_minisign_file(key(key_), fd, sig);
    ::close(fd);
    return result;
  };
  auto whole = check();
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole.value(), "large");
  // Offset 1.5 MiB lies in the second piece, so the flipped bit is noticed only if pieces after
  // the first reach the hash.
  bytes[(3 << 20) / 2] ^= 1;
  write_bytes(dir_ / "large", bytes);
  auto altered = check();
  ASSERT_FALSE(altered.ok());
  EXPECT_EQ(altered.error(), "signature verification failed: the package does not match its signature");
  // The signature's form and key id are fine, so the verifier gets as far as reading; the failed
  // pread on descriptor -1 must come back as its own error and not as a mismatch.
  EXPECT_EQ(verify_minisign_file(key(key_), -1, sig).error(), "cannot read the package: Bad file descriptor");
}

TEST_F(Minisign, KeyIdMatchesWhatMinisignPrints) {
  // The key file's comment row holds the id as minisign wrote it. The newline in the search makes
  // sure that the id ends there and is not just the start of a longer one.
  std::string pub = read_text(key_.pub);
  EXPECT_NE(pub.find("public key " + key_id_text(key(key_).key_id) + "\n"), std::string::npos) << pub;
  // One id in sixteen starts with a zero digit, which minisign does not print.
  const std::pair<std::array<std::uint8_t, 8>, std::string> rows[] = {
      {{0x14, 0xBB, 0x7D, 0x0C, 0x18, 0xD7, 0x56, 0xFF}, "FF56D7180C7DBB14"},
      {{0x14, 0xBB, 0x7D, 0x0C, 0x18, 0xD7, 0x56, 0x0F}, "F56D7180C7DBB14"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{}, "0"},
  };
  for (const auto& [id, text] : rows) EXPECT_EQ(key_id_text(id), text);
}

TEST_F(Minisign, RefusesAlteredData) {
  auto sig = key_.sign(dir_ / "pkg", "c");
  auto altered = data_;
  // One flipped bit is enough. The key id still matches, so the refusal has to come from the
  // signature check over the hash.
  altered.back() ^= 1;
  auto result = verify_minisign(key(key_), altered, sig);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("does not match"), std::string::npos);
}

TEST_F(Minisign, RefusesTruncatedData) {
  auto sig = key_.sign(dir_ / "pkg", "c");
  std::vector<std::uint8_t> truncated(data_.begin(), data_.end() - 3);
  EXPECT_FALSE(verify_minisign(key(key_), truncated, sig).ok());
}

// The ids differ, so this ends before anything is hashed, with a message about the key and not
// about the package.
TEST_F(Minisign, RefusesAnotherKeysSignatureByKeyId) {
  auto sig = other_.sign(dir_ / "pkg", "c");
  auto result = verify_minisign(key(key_), data_, sig);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("another key"), std::string::npos);
}

TEST_F(Minisign, RefusesAnotherKeysSignatureUnderTheRightKeyId) {
  // A forged signature line that claims our key id but was made with another secret key.
  auto sig = other_.sign(dir_ / "pkg", "c");
  auto ours = key(key_);
  std::istringstream in(sig);
  std::string l0, l1, l2, l3;
  std::getline(in, l0);
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  std::vector<unsigned char> raw(74);
  size_t len = 0;
  // A null end pointer makes libsodium refuse leftover characters itself, so a return of 0 means
  // that the whole row was decoded.
  ASSERT_EQ(sodium_base642bin(raw.data(), raw.size(), l1.data(), l1.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  // Overwrites bytes 2 to 9, the key id, and leaves the algorithm and the 64 signature bytes
  // alone. The id check now passes, and only the Ed25519 check can tell the keys apart.
  std::copy(ours.key_id.begin(), ours.key_id.end(), raw.begin() + 2);
  std::string b64(sodium_base64_ENCODED_LEN(74, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), raw.data(), 74, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from libsodium counts the closing NUL, which must not end up inside the
  // row: 74 bytes make 100 characters, in a buffer of 101.
  b64.resize(std::strlen(b64.c_str()));
  auto result = verify_minisign(ours, data_, l0 + "\n" + b64 + "\n" + l2 + "\n" + l3 + "\n");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("does not match"), std::string::npos);
}

// The package and its signature are untouched, so the first check passes and only the second
// signature, over the comment, can refuse.
TEST_F(Minisign, RefusesAnAlteredTrustedComment) {
  auto sig = key_.sign(dir_ / "pkg", "release 0.3.0");
  auto at = sig.find("release 0.3.0");
  ASSERT_NE(at, std::string::npos);
  sig.replace(at, 13, "release 9.9.9");
  auto result = verify_minisign(key(key_), data_, sig);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("trusted comment"), std::string::npos);
}

TEST_F(Minisign, RefusesLegacySignatures) {
  auto sig = key_.sign(dir_ / "pkg", "c", /*legacy=*/true);
  auto result = verify_minisign(key(key_), data_, sig);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("legacy"), std::string::npos);
}

TEST_F(Minisign, RefusesMalformedSignatureFiles) {
  // The first two texts fail on the number of rows. The third has four rows with the right
  // prefixes, so it gets as far as the signature row, which is not Base64.
  for (const char* text : {"", "untrusted comment: x\n", "untrusted comment: x\n!!!\ntrusted comment: y\nAAAA\n"}) {
    EXPECT_FALSE(verify_minisign(key(key_), data_, text).ok()) << text;
  }
}

TEST(MinisignKeyDocument, RefusesBadDocuments) {
  EXPECT_FALSE(parse_minisign_key_document("").ok());
  EXPECT_FALSE(parse_minisign_key_document("not base64 at all").ok());
  // Valid Base64, but four characters hold at most three bytes, far from the 42 of a key line.
  EXPECT_FALSE(parse_minisign_key_line("RWQ=").ok());
}

}  // namespace
}  // namespace quorvane::shell::services
