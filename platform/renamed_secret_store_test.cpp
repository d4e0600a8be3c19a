/*
 * Checks the move from a former name to a current one from both sides. A RenamedSecretStore owns
 * its entries, but each entry only refers to a memory store the test holds, so the test can read
 * that store directly after a call through the wrapper. Two wrappers over one former store act as
 * two homes on one keyring. The memory stores are declared before the wrappers, so they outlive
 * the entries that refer to them.
 */
#include "platform/renamed_secret_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/memory_secret_store.h"

namespace quorvane::platform {
namespace {

// One named entry of a keyring that several stores reach; its store can be made to fail alone.
class Entry : public SecretStore {
 public:
  // Only store heeds refuse_store; read and clear still reach the memory store, so a move can fail
  // at its storing step alone.
  explicit Entry(MemorySecretStore& kept, bool refuse_store = false) : kept_(kept), refuse_store_(refuse_store) {}
  ~Entry() override { wait_for_holds(); }
  Status store(std::string_view secret, Clock::time_point asked) override {
    return refuse_store_ ? Status::failure("The keyring is read-only") : kept_.store(secret, asked);
  }
  Result<std::optional<std::string>> read(Clock::time_point asked) override { return kept_.read(asked); }
  Status clear(Clock::time_point asked) override { return kept_.clear(asked); }

 private:
  MemorySecretStore& kept_;
  bool refuse_store_;
};

SecretStore::Clock::time_point now() { return SecretStore::Clock::now(); }

std::optional<std::string> read(SecretStore& store) {
  auto answer = store.read(now());
  // An ASSERT returns without a value, so it cannot stand in this function; a failed read is
  // recorded and then reads as nothing.
  EXPECT_TRUE(answer.ok());
  return answer.ok() ? answer.value() : std::nullopt;
}

// The keyring of one desktop: the former name and one current name per home.
struct Keyring {
  MemorySecretStore former;
  MemorySecretStore first_home;
  MemorySecretStore second_home;

  // The class cannot be copied, so the returned temporary is built directly in the caller's
  // variable.
  RenamedSecretStore home(MemorySecretStore& current, bool refuse_store = false) {
    return RenamedSecretStore(std::make_unique<Entry>(current, refuse_store), std::make_unique<Entry>(former));
  }
};

TEST(RenamedSecretStore, TheFormerNamesSecretGoesToTheFirstHomeThatFindsNothingOnce) {
  Keyring keyring;
  ASSERT_TRUE(keyring.former.store("old-token", now()).ok());
  RenamedSecretStore first = keyring.home(keyring.first_home);
  RenamedSecretStore second = keyring.home(keyring.second_home);
  EXPECT_EQ(read(first), "old-token");
  EXPECT_EQ(read(keyring.first_home), "old-token");
  EXPECT_EQ(read(keyring.former), std::nullopt);
  // The first home's read cleared the shared former entry, so nothing is left to move here.
  EXPECT_EQ(read(second), std::nullopt);
  EXPECT_EQ(read(first), "old-token");
}

TEST(RenamedSecretStore, TwoHomesKeepTwoSecretsAndStoreAndClearLeaveTheFormerNameAlone) {
  Keyring keyring;
  ASSERT_TRUE(keyring.former.store("old-token", now()).ok());
  RenamedSecretStore first = keyring.home(keyring.first_home);
  RenamedSecretStore second = keyring.home(keyring.second_home);
  ASSERT_TRUE(first.store("first-token", now()).ok());
  ASSERT_TRUE(second.store("second-token", now()).ok());
  EXPECT_EQ(read(first), "first-token");
  EXPECT_EQ(read(second), "second-token");
  ASSERT_TRUE(second.clear(now()).ok());
  EXPECT_EQ(read(first), "first-token");
  // The second home is not read after its clear, since that read would find its current name empty
  // and move old-token.
  EXPECT_EQ(read(keyring.former), "old-token");
}

TEST(RenamedSecretStore, AMoveThatCannotStoreAnswersTheSecretAndLeavesItUnderTheFormerName) {
  Keyring keyring;
  ASSERT_TRUE(keyring.former.store("old-token", now()).ok());
  RenamedSecretStore first = keyring.home(keyring.first_home, true);
  EXPECT_EQ(read(first), "old-token");
  EXPECT_EQ(read(keyring.former), "old-token");
}

TEST(RenamedSecretStore, TheCurrentNamesFailuresAreTheAnswerAndTheFormerNamesReadAsNothing) {
  MemorySecretStore current;
  current.failure = "The keyring is locked";
  MemorySecretStore former;
  RenamedSecretStore locked(std::make_unique<Entry>(current), std::make_unique<Entry>(former));
  EXPECT_EQ(locked.read(now()).error(), "The keyring is locked");
  EXPECT_EQ(locked.store("t", now()).error(), "The keyring is locked");
  EXPECT_EQ(locked.clear(now()).error(), "The keyring is locked");

  MemorySecretStore working;
  MemorySecretStore broken;
  broken.failure = "The former entry cannot be read";
  RenamedSecretStore store(std::make_unique<Entry>(working), std::make_unique<Entry>(broken));
  // The helper also expects ok, so the former entry's error must not come through.
  EXPECT_EQ(read(store), std::nullopt);
}

}  // namespace
}  // namespace quorvane::platform
