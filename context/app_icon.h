#pragma once
// The application icon: embedded in the executable as raw RGBA image data and loaded into the
// context's default window icon, which the tray uses too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// RGBA pixel bytes, 4 a pixel, rows top to bottom.
struct IconImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The image data as the build embedded it; empty in a build without the icon.
struct EmbeddedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// Defined by the generated icon data of this build.
EmbeddedImage embedded_app_icon() noexcept;

// The standard icon size. No display-free system query exists here, so it is the common default
// that a missing system value falls back to, and the icon is embedded at that size.
inline constexpr std::uint32_t kStandardIconSize = 32;

struct IconLoad {
  std::optional<IconImage> icon;
  std::string error;  // why there is no icon
};

// The icon at the standard size, or why it cannot be had.
IconLoad load_icon_image(const EmbeddedImage& image);

inline constexpr std::string_view kIconWarning =
    "failed to load the default window icon from the application icon resource: ";

}  // namespace quorvane
