// Per-pixel tone operations shared by the looks: the soft threshold that
// turns a grey image into a mask of its dark areas, the one- and two-colour
// sepia toning, and the desaturating linear-light/screen contrast step.
//
// Each works in place, touches every pixel once and allocates nothing. The
// arithmetic is that of SxRgbaBytes::Blend and of the buffer accessors; the
// loops walk row pointers where every coordinate is provably inside, which
// gives the same bytes as reading and writing pixel by pixel. Rows are split
// across worker threads; no byte depends on the thread count.
#pragma once

#include "Imager.h"

#include <cstdint>

// One channel of SxRgbaBytes::Blend: s*(1-f) + o*f in float, truncated toward
// zero, clamped to 0..255. `g` is 1-f, computed once by the caller.
inline uint8_t BlendChannel(uint8_t s, uint8_t o, float f, float g) {
    float v = float(s) * g + float(o) * f;
    if (v >= 256.0f) return 255;
    return v > 0.0f ? uint8_t(int(v)) : 0; // (-1, 0) truncates to 0; NaN gives 0
}

// The same result as `self.Blend(other, f)`, in a form the compiler can inline.
inline SxRgbaBytes BlendedPixel(SxRgbaBytes self, SxRgbaBytes other, float f) {
    const float g = 1.0f - f;
    return SxRgbaBytes{BlendChannel(self.alpha, other.alpha, f, g),
                       BlendChannel(self.red, other.red, f, g),
                       BlendChannel(self.green, other.green, f, g),
                       BlendChannel(self.blue, other.blue, f, g)};
}

// Replaces every value v by 255 * (1 - u*u) with u = 1 - clamp(1 - v/range, 0, 1)
// and range = high - low: black gives 255, values at or above range give 0.
// low enters only through range. A range of 0 turns every value, black
// included, into 0 (0/0 is not a number and FMax then yields 0).
void ThresholdImageSoft(SxImageAlphaByte* image, int32_t low, int32_t high);

// Maps each pixel's brightness L = (r+g+b)/765 onto the ramp black - colour -
// white (colour at L = 0.5) and mixes that into the pixel at `amount`. The
// pixel keeps its alpha up to the rounding of the final mix; colour's alpha
// plays no part.
void Sepia(SxImageRgbaBytes* image, SxRgbaBytes colour, float amount);

// As the one-colour Sepia, but the dark half of the brightness range (channel
// sums up to 382) ramps black - dark and the light half (383 and more) ramps
// light - white.
void Sepia(SxImageRgbaBytes* image, SxRgbaBytes dark, float amount, SxRgbaBytes light);

// Per colour channel c of base and grey g of top: a doubled multiply below the
// middle (c <= 127: g*c >> 7), a doubled screen above it; the three results
// are averaged to one grey, which is mixed with the base pixel so that the
// result holds `amount` of the grey and 1 - amount of base. Alpha is base's.
//
// Covers base's width and height. A top smaller than base reads as all-zero
// pixels outside its area; destination pixels outside the destination are
// skipped rather than written out of bounds. Destination and top may be the
// same buffer (each pixel is read before it is written and no other pixel of
// the destination is read); base may be the destination too.
void LinearLightScreenMode(SxImageRgbaBytes* destination, const SxImageRgbaBytes* base,
                           const SxImageRgbaBytes* top, float amount);
