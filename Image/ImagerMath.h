// Private to the image core: the per-pixel arithmetic shared by the buffer
// operations and the samplers, and the small wrappers that split row ranges
// across threads. Each function evaluates its formula in the written order.
#pragma once

#include "Imager.h"
#include "Parallel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace imager_detail {

// Float to int by truncation toward zero, defined for every input: values
// beyond the int range saturate and NaN gives 0.
inline int TruncInt(float v) {
    if (v >= 2147483648.0f) return INT_MAX;
    if (v >= -2147483648.0f) return int(v);
    return v != v ? 0 : INT_MIN;
}

// Truncation toward zero, then clamping to 0..255 (NaN gives 0).
inline uint8_t ClampByte(float v) {
    if (!(v >= 1.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(int(v));
}
inline uint8_t ClampByte(double v) {
    if (!(v >= 1.0)) return 0;
    if (v >= 255.0) return 255;
    return uint8_t(int(v));
}

// First integer after start..bound when the bound is inclusive and compared
// in float (y = start; y <= bound; ++y), saturated to the int range.
inline int InclusiveEnd(int start, float bound) {
    if (!(bound >= float(start))) return start;
    float f = std::floor(bound);
    if (f >= 2147483520.0f) return INT_MAX;
    return int(f) + 1;
}

// First integer after start..bound when the bound is exclusive and compared
// in float (y = start; y < bound; ++y), saturated to the int range.
inline int ExclusiveEnd(int start, float bound) {
    if (!(bound > float(start))) return start;
    float c = std::ceil(bound);
    if (c >= 2147483520.0f) return INT_MAX;
    return int(c);
}

// self*(1-f) + other*f, truncated and clamped.
inline uint8_t BlendChannel(uint8_t s, uint8_t o, float f) {
    float v = float(s) * (1.0f - f) + float(o) * f;
    return ClampByte(v);
}
inline SxRgbaBytes BlendPixel(SxRgbaBytes s, SxRgbaBytes o, float f) {
    return SxRgbaBytes{BlendChannel(s.alpha, o.alpha, f), BlendChannel(s.red, o.red, f),
                       BlendChannel(s.green, o.green, f), BlendChannel(s.blue, o.blue, f)};
}

// Straight-alpha source-over of o onto s in double precision.
inline uint8_t MergeColour(uint8_t s, uint8_t o, int ao, double k, double r) {
    double v = (double(s) * k + double(int(o) * ao)) * r + 0.5;
    return ClampByte(v);
}
inline SxRgbaBytes MergePixel(SxRgbaBytes s, SxRgbaBytes o) {
    const int as = s.alpha;
    const int ao = o.alpha;
    const double A = as + double((255 - as) * ao) / 255.0;
    if (A == 0.0) return SxRgbaBytes{0, 0, 0, 0}; // both transparent: no colour to keep
    const double k = A - ao;
    const double r = 1.0 / A;
    return SxRgbaBytes{uint8_t(int(A)), MergeColour(s.red, o.red, ao, k, r),
                       MergeColour(s.green, o.green, ao, k, r), MergeColour(s.blue, o.blue, ao, k, r)};
}

// Merge of colour with its alpha replaced by trunc(m * k), k = colour alpha / 255.
// The two short cuts give exactly the bytes of the full formula: coverage 0
// over a pixel with alpha leaves it as it is, full coverage yields the colour.
inline SxRgbaBytes MergeMasked(SxRgbaBytes d, SxRgbaBytes colour, SxAlphaByte m, float k) {
    const int ea = int(float(m) * k);
    if (ea == 0 && d.alpha != 0) return d;
    colour.alpha = uint8_t(ea);
    if (ea == 255) return colour;
    return MergePixel(d, colour);
}

// (red + green + blue) / 3; the float and the integer division agree for
// every sum up to 765.
inline SxAlphaByte GreyOf(SxRgbaBytes p) { return SxAlphaByte((p.red + p.green + p.blue) / 3); }

// Work below this many pixels runs on the calling thread.
constexpr int64_t kParallelPixels = 65536;

// body(begin, end) over [0, count) items of one pixel each.
template <class Body>
void RunRanges(int64_t count, Body&& body) {
    if (count <= 0) return;
    if (count < kParallelPixels || WorkerThreads() <= 1) {
        body(int64_t(0), count);
        return;
    }
    ParallelRanges(count, 16384, [&](int64_t b, int64_t e) { body(b, e); });
}

// body(begin, end) over [0, rows) rows of pixelsPerRow pixels each.
template <class Body>
void RunRows(int64_t rows, int64_t pixelsPerRow, Body&& body) {
    if (rows <= 0) return;
    pixelsPerRow = std::max<int64_t>(1, pixelsPerRow);
    if (rows * pixelsPerRow < kParallelPixels || WorkerThreads() <= 1) {
        body(int64_t(0), rows);
        return;
    }
    ParallelRanges(rows, std::max<int64_t>(1, 8192 / pixelsPerRow),
                   [&](int64_t b, int64_t e) { body(b, e); });
}

} // namespace imager_detail
