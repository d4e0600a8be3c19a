/*
 * Pins the compiled-in settings to literal values and tries the version and URL parsers on good
 * and bad input. A change to a setting therefore has to be repeated here. The policy is compared
 * as one finished text, which checks the sources, their order and the joining at once.
 */
#include "context/host_settings.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(HostSettings, PolicyIsTheEightDirectivesInOrder) {
  EXPECT_EQ(policy_text(content_security_policy("https://chat.example:8443")),
            "default-src 'self' customprotocol: asset:; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "worker-src 'self' blob:; "
            "font-src 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:8080 ws://127.0.0.1:8080 https: wss:; "
            "img-src 'self' https://chat.example:8443 asset: http://asset.localhost blob: data:; "
            "media-src 'self' blob:; "
            "style-src 'self' 'unsafe-inline';");
}

TEST(HostSettings, MainWindow) {
  WindowSettings w = main_window_settings();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  // The compiler joins adjacent literals, so the macro must expand to a string literal.
  EXPECT_EQ(w.title, "Quorvane — Test " QUORVANE_EXPECTED_VERSION);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.width, 1150.0);
  EXPECT_EQ(w.height, 760.0);
  EXPECT_EQ(w.min_width, 850.0);
  EXPECT_EQ(w.min_height, 560.0);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top);
  EXPECT_EQ(w.background_color, (Rgba{0x17, 0x19, 0x23, 0xFF}));
  EXPECT_FALSE(w.drag_drop_enabled || w.use_https_scheme || w.incognito);
  EXPECT_FALSE(w.devtools.has_value());
}

TEST(HostSettings, UpdaterAsksOneEndpointUnderReleases) {
  UpdaterSettings u = updater_settings("https://chat.example:8443", "KEY");
  EXPECT_EQ(u.endpoints, std::vector<std::string>{"https://chat.example:8443/releases/latest.json"});
  EXPECT_EQ(u.pubkey, "KEY");
  EXPECT_EQ(u.windows_install_mode, "passive");
}

TEST(HostSettings, ProductInfo) {
  ProductInfo info = product_info();
  EXPECT_EQ(info.name, "Quorvane");
  EXPECT_EQ(info.version,
            (Version{QUORVANE_EXPECTED_MAJOR, QUORVANE_EXPECTED_MINOR, QUORVANE_EXPECTED_PATCH, "", ""}));
  EXPECT_EQ(info.authors, "Quorvane");
  EXPECT_EQ(info.description, "Quorvane cross-platform P2P communication client");
  EXPECT_EQ(info.package_name, "quorvane");
}

TEST(HostSettings, VersionParsing) {
  EXPECT_EQ(parse_version("1.20.3-rc.1+b.7"), (Version{1, 20, 3, "rc.1", "b.7"}));
  // The cases cover a wrong number of parts, a leading zero, letters in place of digits, nothing
  // after "-" or "+", and a numeric part after "-" with a leading zero.
  for (const char* bad : {"", "0.2", "0.2.8.1", "01.2.3", "0.2.x", "0.2.8-", "0.2.8-01", "0.2.8+", "a.b.c"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(HostSettings, UrlParsing) {
  Url dev = dev_server_url();
  EXPECT_EQ(dev.scheme, "http");
  EXPECT_EQ(dev.host, "127.0.0.1");
  EXPECT_EQ(dev.port, 1420);
  EXPECT_EQ(dev.path, "/");
  auto v6 = parse_url("https://[::1]:8443/x");
  ASSERT_TRUE(v6);
  // The brackets stay part of the host, so host and port can be joined again without ambiguity.
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->port, 8443);
  EXPECT_EQ(v6->path, "/x");
  // In turn: no separator in the first two, an empty host, a port above 65535, a port that is not
  // digits, and an empty scheme.
  for (const char* bad : {"", "127.0.0.1:1420", "http://", "http://h:99999/", "http://h:x/", "://h/"})
    EXPECT_FALSE(parse_url(bad)) << bad;
}

}  // namespace
}  // namespace quorvane
