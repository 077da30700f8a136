// Sharpening.
#pragma once

#include "Imager.h"

// Unsharp mask: every colour channel moves away from a blurred copy of the
// source by `amount` times the difference (out = s + (s - b) * amount,
// truncated and clamped); alpha is the source's.
//
// The blurred copy b mixes two box blurs (see BoxBlur): one at the whole
// radius R = max(ceil(radius), 1) and one at `radius` itself, weighted
// 1 - (R - radius) towards the whole radius, so that fractional radii fall
// between two window sizes. At amount 0.65 and radius 1.0 (the preview
// sharpening) b is the 2 x 2 average of each pixel with its right, lower and
// lower-right neighbours.
//
// Source and destination may be the same buffer. The mask plays no part. The
// result covers the overlap of the two buffers; destination pixels outside it
// are left alone. Returns false when scratch memory cannot be had; destination
// is then left untouched.
bool UnsharpMask(SxImageRgbaBytes* destination, const SxImageRgbaBytes* source,
                 const SxImageRgbaBytes* mask, float amount, float radius);

inline bool UnsharpMask(SxImageRgbaBytes* destination, const SxImageRgbaBytes* source, float amount,
                        float radius) {
    return UnsharpMask(destination, source, nullptr, amount, radius);
}
