/*
 * Swaps in a context builder that records facts about the thread it runs on, then checks them and
 * the returned context once the waiting call is back.
 */
#include "host/run.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "context/web_assets.h"

namespace quorvane::host {
namespace {

TEST(ContextThread, BuildsOnAThreadOfItsOwnWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  bool other_thread = false;
  std::size_t stack = 0;
  std::string name;
  RunInputs inputs;
  inputs.build_context = [&](AssetTable table) {
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // Linux limits a thread name to 16 bytes with its terminator; "app-context" takes 12, so it
    // arrives whole.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return build_app_context(table);
  };
  AppContext context = build_context_on_thread(inputs, web_asset_table());
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, "app-context");
  EXPECT_TRUE(context.default_window_icon);
}

}  // namespace
}  // namespace quorvane::host
