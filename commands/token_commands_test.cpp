/*
 * Sends the token commands through the dispatcher to an in-memory store and compares the answers
 * the page would get. The tests cover the stored token's life from first write to clearing,
 * refused arguments, and failures of the store itself.
 */
#include "commands/token_commands.h"

#include <gtest/gtest.h>

#include "commands/testing/fake_command_host.h"

namespace quorvane::commands {
namespace {

using testing::call_command;
using testing::FakeCommandHost;
using testing::rejected;
using testing::resolved;

// Takes any JSON value, so the tests can also send a null or a number where a string is expected.
nlohmann::json token(nlohmann::json value) { return {{"token", std::move(value)}}; }

TEST(SessionToken, StoreReadClear) {
  FakeCommandHost host;
  // Nothing is stored yet, and the answer is a resolved null, not a rejection.
  EXPECT_EQ(call_command(host, "session_token_read", "{}"), resolved(nullptr));
  EXPECT_EQ(call_command(host, "session_token_store", token("first")), resolved(nullptr));
  EXPECT_EQ(call_command(host, "session_token_store", token("second")), resolved(nullptr));
  // The second store replaced the first token.
  EXPECT_EQ(call_command(host, "session_token_read", "{}"), resolved("second"));
  EXPECT_EQ(call_command(host, "session_token_clear", "{}"), resolved(nullptr));
  EXPECT_EQ(call_command(host, "session_token_read", "{}"), resolved(nullptr));
  // Clearing an already empty store succeeds as well, so the page may repeat it.
  EXPECT_EQ(call_command(host, "session_token_clear", "{}"), resolved(nullptr));
}

TEST(SessionToken, RefusedTokenKeepsTheStoredOne) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "session_token_store", token("kept")), resolved(nullptr));
  EXPECT_EQ(call_command(host, "session_token_store", token(nullptr)),
            rejected("invalid args `token` for command `session_token_store`: invalid type: null, expected a string"));
  // The refusal came before the store was called, so the earlier token is still there.
  EXPECT_EQ(call_command(host, "session_token_read", "{}"), resolved("kept"));
}

// A refusal names the key and the JSON type, never the value that was sent.
TEST(SessionToken, RefusalNeverCarriesTheValue) {
  FakeCommandHost host;
  auto answer = call_command(host, "session_token_store", token(987654321));
  // An empty answer would mean the dispatcher did not know the name; it is ruled out first,
  // because answer->ok cannot be read then.
  ASSERT_TRUE(answer && !answer->ok);
  EXPECT_EQ(answer->value,
            "invalid args `token` for command `session_token_store`: invalid type: integer, expected a string");
}

TEST(SessionToken, StorageErrorsPassAsTheirOwnText) {
  FakeCommandHost host;
  // While this text is set, the store's operations fail with it.
  host.secrets.failure = "The name org.freedesktop.secrets was not provided by any .service files";
  for (const char* command : {"session_token_read", "session_token_clear"}) {
    EXPECT_EQ(call_command(host, command, "{}"), rejected(host.secrets.failure)) << command;
  }
  EXPECT_EQ(call_command(host, "session_token_store", token("t")), rejected(host.secrets.failure));
}

}  // namespace
}  // namespace quorvane::commands
