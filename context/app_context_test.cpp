/*
 * Checks a built context against the values this build is expected to carry, then the ways the
 * icon can turn out. Tests of the configuration use the one-argument build and so depend on
 * whether an icon is embedded. The missing and damaged cases pass their own image and a string
 * stream, which makes the warning readable without capturing standard error.
 */
#include "context/app_context.h"

#include <sstream>

#include <gtest/gtest.h>

#include "context/build_config.h"

namespace quorvane {
namespace {

TEST(AppContext, CarriesTheCompiledInConfiguration) {
  // Capture has to start before the build, because this overload writes its warning straight to
  // standard error.
  testing::internal::CaptureStderr();
  AppContext context = build_app_context(AssetTable{});
  // A build without the icon warns, once; with it the build says nothing.
  const bool has_icon = !embedded_app_icon().rgba.empty();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            has_icon ? "" : "warning: " + std::string(kIconWarning) + "no application icon is embedded in this executable\n");
  EXPECT_EQ(context.default_window_icon.has_value(), has_icon);

  const HostSettings& s = context.settings;
  EXPECT_EQ(s.product_name, "Quorvane");
  EXPECT_EQ(s.version, QUORVANE_EXPECTED_VERSION);
  EXPECT_EQ(s.identifier, "dev.quorvane.client");
  ASSERT_EQ(s.windows.size(), 1u);
  EXPECT_EQ(s.windows[0].label, "main");
  EXPECT_EQ(s.csp.size(), 8u);
  EXPECT_EQ(s.dev_url.port, 1420);
  EXPECT_EQ(s.frontend_dist, "../dist");
  EXPECT_EQ(s.bundle_icons.size(), 3u);
  EXPECT_EQ(s.updater.pubkey, build::kUpdaterPubkey);
  EXPECT_EQ(context.product_info.version,
            (Version{QUORVANE_EXPECTED_MAJOR, QUORVANE_EXPECTED_MINOR, QUORVANE_EXPECTED_PATCH, "", ""}));
  ASSERT_TRUE(context.assets);
  // An empty table still gives a source; it just finds no key.
  EXPECT_EQ(context.assets->decode_file("/index.html"), std::nullopt);
  ASSERT_TRUE(context.authority);
  EXPECT_EQ(context.authority->catalogue().size(), 16u);
  EXPECT_EQ(context.authority->grants().allowed.size(), 128u);
}

TEST(AppContext, OneServerOriginFeedsPolicyUpdaterAndOpener) {
  AppContext context = build_app_context(AssetTable{});
  const std::string origin(build::kServerOrigin);
  // The directive is picked by position, so its name is asserted first: a reordered policy stops
  // here instead of comparing another directive's sources.
  const auto& img = context.settings.csp[5];
  ASSERT_EQ(img.name, "img-src");
  EXPECT_EQ(img.sources[1], origin);
  EXPECT_EQ(context.settings.updater.endpoints, std::vector<std::string>{origin + "/releases/latest.json"});
  EXPECT_EQ(context.authority->grants().command_scopes.at(1).allow[0]["url"], origin + "/releases/*");
}

TEST(AppContext, DefaultWindowIconIsTheEmbeddedImage) {
  EmbeddedImage embedded = embedded_app_icon();
  if (embedded.rgba.empty()) GTEST_SKIP() << "built without the application icon";
  AppContext context = build_app_context(AssetTable{});
  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  ASSERT_EQ(context.default_window_icon->rgba.size(), 32u * 32u * 4u);
  // Transparent corner, opaque middle.
  EXPECT_EQ(context.default_window_icon->rgba[3], 0);
  // Row 16, column 16 starts at byte (16 * 32 + 16) * 4 = 2112, and its alpha is 3 further on, at
  // 2115.
  EXPECT_EQ(context.default_window_icon->rgba[(16 * 32 + 16) * 4 + 3], 0xFF);
}

TEST(AppContext, MissingIconWarnsAndLeavesNoIcon) {
  std::ostringstream log;
  AppContext context = build_app_context(AssetTable{}, EmbeddedImage{}, log);
  EXPECT_FALSE(context.default_window_icon);
  EXPECT_EQ(log.str(),
            "warning: failed to load the default window icon from the application icon resource: "
            "no application icon is embedded in this executable\n");
  // The authority is made after the icon step, so having one shows that the build went on past the
  // warning.
  EXPECT_TRUE(context.authority);
}

TEST(AppContext, DamagedIconWarns) {
  const std::uint8_t bytes[16] = {};
  std::ostringstream log;
  // The 16 bytes do match 2 * 2 * 4, so this image is refused for its dimensions and not for its
  // byte count.
  AppContext context = build_app_context(AssetTable{}, EmbeddedImage{2, 2, bytes}, log);
  EXPECT_FALSE(context.default_window_icon);
  EXPECT_NE(log.str().find("not a 32 by 32 RGBA image"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
