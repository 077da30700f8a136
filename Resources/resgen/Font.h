// A small built-in stroke font for labels drawn by the generator: capital
// letters, digits and a little punctuation, each glyph a few polylines on a
// 4 x 6 grid, drawn with the anti-aliased stroke of Raster.h. Small letters
// are drawn as capitals.
#pragma once

#include "Raster.h"

#include <string>

namespace resgen {

// Width of the text at the given capital height, in pixels.
float TextWidth(const std::string& text, float capHeight);
// Draws text into f (max blend) with its top-left corner at (x, y).
void DrawText(Field& f, const std::string& text, float x, float y, float capHeight,
              float strokeWidth, float value = 1.0f);

} // namespace resgen
