// Button, bar and icon images, drawn as anti-aliased shapes at any scale.
#pragma once

#include "Raster.h"

#include <string>
#include <vector>

namespace resgen {

// A user-interface image: file name (at 1x), its size in points, and the
// drawing function for a given scale (1 for the plain file, 2 for name@2x.png).
struct UiImage {
    std::string file;
    int width;
    int height;
    Canvas (*make)(int width, int height, float scale);
};
const std::vector<UiImage>& UiImages();

// Name of the high-density variant: "butn-add.png" -> "butn-add@2x.png",
// "butn-E1.png.png" -> "butn-E1.png@2x.png".
std::string HighDensityName(const std::string& file);

// The picker tile of a none entry: a neutral square with one diagonal stroke.
Canvas NoneTile(int size);
// The application icon: a camera aperture of kestrel-coloured blades on a worn dark tile.
Canvas AppIcon(int size);

} // namespace resgen
