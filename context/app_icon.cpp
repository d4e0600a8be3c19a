/*
 * Copies the embedded pixels into an owned icon, or gives the reason there is none, telling an
 * absent image from one of the wrong shape.
 */
#include "context/app_icon.h"

namespace quorvane {

IconLoad load_icon_image(const EmbeddedImage& image) {
  IconLoad load;
  if (image.rgba.empty()) {
    load.error = "no application icon is embedded in this executable";
    return load;
  }
  // Only 32 by 32 with exactly 32 * 32 * 4 = 4096 bytes passes.
  if (image.width != kStandardIconSize || image.height != kStandardIconSize ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    load.error = "the embedded application icon is not a " + std::to_string(kStandardIconSize) + " by " +
                 std::to_string(kStandardIconSize) + " RGBA image";
    return load;
  }
  load.icon = IconImage{std::vector<std::uint8_t>(image.rgba.begin(), image.rgba.end()), image.width, image.height};
  return load;
}

}  // namespace quorvane
