// Histogram of a render: how many pixels have each value of red, green, blue
// and luminance, and how many are clipped in the shadows or the highlights.
//
// Only pixels that show (alpha above 0) are counted; their colour is the
// straight colour stored. Luminance is the Rec. 709 weighting of the stored
// (gamma-encoded) values, in integers: (54 R + 183 G + 19 B + 128) / 256, so
// grey stays grey (54 + 183 + 19 = 256). A pixel is clipped in the shadows
// when one of its channels is 0, in the highlights when one is 255; a pixel
// may be both (pure red).
#pragma once

#include "Imager.h"

#include <array>
#include <cstdint>
#include <memory>

struct RenderHistogram {
    enum Channel { Red = 0, Green = 1, Blue = 2, Luminance = 3 };
    std::array<std::array<int64_t, 256>, 4> counts{};
    int64_t pixels = 0; // the pixels counted
    int64_t clippedShadows = 0;
    int64_t clippedHighlights = 0;

    // Shares of the pixels counted, 0 when none were.
    double shadowShare() const { return pixels ? double(clippedShadows) / double(pixels) : 0.0; }
    double highlightShare() const {
        return pixels ? double(clippedHighlights) / double(pixels) : 0.0;
    }
};

uint8_t LuminanceOf(SxRgbaBytes p);
bool IsShadowClipped(SxRgbaBytes p);
bool IsHighlightClipped(SxRgbaBytes p);

RenderHistogram ComputeHistogram(const SxImageRgbaBytes& picture);

// A copy of the picture with its clipped pixels marked: highlights in red,
// shadows in blue (a pixel clipped at both ends shows as highlight), every
// other pixel as it was. Null when the memory cannot be had.
std::unique_ptr<SxImageRgbaBytes> MarkClipping(const SxImageRgbaBytes& picture);
