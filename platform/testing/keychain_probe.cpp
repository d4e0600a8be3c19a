// Drives the keychain store from the command line for the keyring tests. The secret comes on
// standard input and is never printed.
//   keychain_probe store          store the text read from stdin
//   keychain_probe expect         exit 0 when the stored text equals stdin, 3 when it differs
//   keychain_probe expect-none    exit 0 when nothing is stored
//   keychain_probe clear
//   keychain_probe entries        store stdin here and another text in a second entry of the
//                                 same store, read both back and clear the second; exit 0 when
//                                 each kept its own text and the first still holds it
// A storage error prints its text on stderr and exits 2.
#include <QCoreApplication>

#include <chrono>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/keychain_secret_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 64;
  const std::string mode = argv[1];
  quorvane::platform::KeychainSecretStore store("dev.quorvane.client.test", "session-token");
  auto fail = [](const std::string& error) {
    std::cerr << "storage error: " << error << "\n";
    return 2;
  };
  if (mode == "store") {
    std::string secret(std::istreambuf_iterator<char>(std::cin), {});
    auto done = store.store(secret, std::chrono::steady_clock::now());
    return done.ok() ? 0 : fail(done.error());
  }
  if (mode == "clear") {
    auto done = store.clear(std::chrono::steady_clock::now());
    return done.ok() ? 0 : fail(done.error());
  }
  if (mode == "expect" || mode == "expect-none") {
    auto read = store.read(std::chrono::steady_clock::now());
    if (!read.ok()) return fail(read.error());
    if (mode == "expect-none") return read.value().has_value() ? 3 : 0;
    std::string expected(std::istreambuf_iterator<char>(std::cin), {});
    return read.value() == expected ? 0 : 3;
  }
  if (mode == "entries") {
    const auto now = [] { return std::chrono::steady_clock::now(); };
    std::string secret(std::istreambuf_iterator<char>(std::cin), {});
    auto other = store.entry("session-token:other");
    for (auto done : {store.store(secret, now()), other->store("other text", now())}) {
      if (!done.ok()) return fail(done.error());
    }
    auto mine = store.read(now());
    auto theirs = other->read(now());
    if (!mine.ok()) return fail(mine.error());
    if (!theirs.ok()) return fail(theirs.error());
    if (mine.value() != secret || theirs.value() != std::string("other text")) return 3;
    if (auto done = other->clear(now()); !done.ok()) return fail(done.error());
    auto gone = other->read(now());
    auto kept = store.read(now());
    if (!gone.ok() || !kept.ok()) return fail(gone.ok() ? kept.error() : gone.error());
    return !gone.value().has_value() && kept.value() == secret ? 0 : 3;
  }
  return 64;
}
