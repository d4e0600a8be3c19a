/*
 * Checks that a launch decodes to the bytes it was encoded from, and that damaged messages give
 * nothing.
 */
#include "shell/instance_message.h"

#include <gtest/gtest.h>

namespace quorvane::shell {
namespace {

TEST(LaunchMessage, RoundTripsRawBytes) {
  // The explicit length keeps the zero byte and the x after it.
  LaunchRequest launch{{"/usr/bin/quorvane", "--background", std::string("\xff\xfe\0x", 4), ""}, "/home/u"};
  auto back = decode_launch(encode_launch(launch));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, launch.args);
  EXPECT_EQ(back->cwd, launch.cwd);
}

TEST(LaunchMessage, RejectsDamagedMessages) {
  std::string good = encode_launch({{"a", "b"}, "/"});
  EXPECT_FALSE(decode_launch(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(decode_launch(good + "x"));
  EXPECT_FALSE(decode_launch("XXXX" + good.substr(4)));
  std::string huge_count = good;
  // Bytes 4 and 5 are the low half of the count, which becomes 65535 with 15 bytes following.
  huge_count[4] = '\xff';
  huge_count[5] = '\xff';
  EXPECT_FALSE(decode_launch(huge_count));
  EXPECT_FALSE(decode_launch(""));
}

}  // namespace
}  // namespace quorvane::shell
