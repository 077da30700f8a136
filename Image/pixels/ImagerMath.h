// Private to the image core: the per-pixel arithmetic shared by the buffer
// operations and the samplers, and the small wrappers that split row ranges
// across threads. Each function evaluates its formula in the written order.
#pragma once

#include "Imager.h"
#include "Parallel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imager_detail {

// Float to int by truncation toward zero, defined for every input: values
// beyond the int range saturate and NaN gives 0.
inline int TruncInt(float v) {
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v >= -2147483648.0f)
        return int(v);
    return v != v ? 0 : INT_MIN;
}

// Truncation toward zero, then clamping to 0..255 (NaN gives 0).
inline uint8_t ClampByte(float v) {
    if (!(v >= 1.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(int(v));
}
inline uint8_t ClampByte(double v) {
    if (!(v >= 1.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return uint8_t(int(v));
}

// First integer after start..bound when the bound is inclusive and compared
// in float (y = start; y <= bound; ++y), saturated to the int range.
inline int InclusiveEnd(int start, float bound) {
    if (!(bound >= float(start)))
        return start;
    float f = std::floor(bound);
    if (f >= 2147483520.0f)
        return INT_MAX;
    return int(f) + 1;
}

// First integer after start..bound when the bound is exclusive and compared
// in float (y = start; y < bound; ++y), saturated to the int range.
inline int ExclusiveEnd(int start, float bound) {
    if (!(bound > float(start)))
        return start;
    float c = std::ceil(bound);
    if (c >= 2147483520.0f)
        return INT_MAX;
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

// The same blend on all four channels at once. SSE float arithmetic is the
// scalar arithmetic lane by lane, and clamping to [0, 255] in float before
// truncating gives ClampByte's result for every input (NaN included: max
// returns its second operand), so the bytes equal BlendPixel's.
// (red + green + blue) / 3; the float and the integer division agree for
// every sum up to 765.
inline SxAlphaByte GreyOf(SxRgbaBytes p) {
    return SxAlphaByte((p.red + p.green + p.blue) / 3);
}

#if defined(__SSE2__)
inline __m128 PixelToFloats(SxRgbaBytes p) {
    uint32_t w;
    std::memcpy(&w, &p, 4);
    const __m128i z = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(w)), z);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, z));
}
// Truncated and clamped, still as floats (whole numbers 0..255).
inline __m128 TruncClampFloats(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
}
inline SxRgbaBytes FloatsToPixel(__m128 wholeNumbers) {
    __m128i i = _mm_cvttps_epi32(wholeNumbers);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    uint32_t w = uint32_t(_mm_cvtsi128_si32(i));
    SxRgbaBytes p;
    std::memcpy(&p, &w, 4);
    return p;
}
inline __m128 BlendFloats(__m128 s, __m128 o, float f) {
    return TruncClampFloats(
        _mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(1.0f - f)), _mm_mul_ps(o, _mm_set1_ps(f))));
}
inline SxRgbaBytes BlendPixelFast(SxRgbaBytes s, SxRgbaBytes o, float f) {
    return FloatsToPixel(BlendFloats(PixelToFloats(s), PixelToFloats(o), f));
}
// Whether the four pixels in `four` (as loaded from memory) are all opaque.
inline bool FourOpaque(__m128i four) {
    static_assert(offsetof(SxRgbaBytes, alpha) == 0, "alpha is the first byte of a pixel");
    const __m128i alphaBytes = _mm_set1_epi32(0xFF);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alphaBytes), alphaBytes)) ==
           0xFFFF;
}

// The greys of four pixels whose channels are in 16-bit lanes (pixels 0 and
// 1 in `p01`, 2 and 3 in `p23`, each lane 0..255), as four bytes: the channel
// sum in 16-bit lanes and the division by 3 as (sum * 43691) >> 17, which is
// exact for every sum up to 765.
inline uint32_t GreysOfFour(__m128i p01, __m128i p23) {
    const __m128i colours = _mm_set_epi16(1, 1, 1, 0, 1, 1, 1, 0); // red, green, blue, not alpha
    // (red, green + blue) of each pixel, then their sums.
    const __m128i pairs =
        _mm_packs_epi32(_mm_madd_epi16(p01, colours), _mm_madd_epi16(p23, colours));
    const __m128i sums = _mm_madd_epi16(pairs, _mm_set1_epi16(1));
    const __m128i sums16 = _mm_packs_epi32(sums, sums);
    const __m128i greys = _mm_srli_epi16(_mm_mulhi_epu16(sums16, _mm_set1_epi16(short(43691))), 1);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(greys, greys)));
}

// GreyOf(pixels[i]) for i in [0, count), four pixels a step.
inline void GreysOfRow(SxAlphaByte* out, const SxRgbaBytes* pixels, int64_t count) {
    const __m128i z = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const uint32_t greys = GreysOfFour(_mm_unpacklo_epi8(four, z), _mm_unpackhi_epi8(four, z));
        std::memcpy(out + i, &greys, 4);
    }
    for (; i < count; ++i)
        out[i] = GreyOf(pixels[i]);
}

// GreyOf(BlendPixelFast(top[j], bottom[j], f)) for j in [0, cols), four
// pixels a step: the blend's float operations lane by lane, then GreysOfFour.
inline void GreyOfBlendedRow(SxAlphaByte* out, const SxRgbaBytes* top, const SxRgbaBytes* bottom,
                             int cols, float f) {
    const __m128 wTop = _mm_set1_ps(1.0f - f), wBottom = _mm_set1_ps(f);
    const __m128 zero = _mm_setzero_ps(), most = _mm_set1_ps(255.0f);
    const __m128i z = _mm_setzero_si128();
    auto blend = [&](__m128i t, __m128i b) {
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(t), wTop),
                              _mm_mul_ps(_mm_cvtepi32_ps(b), wBottom));
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), most));
    };
    int j = 0;
    for (; j + 4 <= cols; j += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + j));
        const __m128i tLow = _mm_unpacklo_epi8(t, z), tHigh = _mm_unpackhi_epi8(t, z);
        const __m128i bLow = _mm_unpacklo_epi8(b, z), bHigh = _mm_unpackhi_epi8(b, z);
        // Each pixel's four channels as whole numbers 0..255, pixels 0 and 1
        // then 2 and 3 in 16-bit lanes.
        const __m128i p01 =
            _mm_packs_epi32(blend(_mm_unpacklo_epi16(tLow, z), _mm_unpacklo_epi16(bLow, z)),
                            blend(_mm_unpackhi_epi16(tLow, z), _mm_unpackhi_epi16(bLow, z)));
        const __m128i p23 =
            _mm_packs_epi32(blend(_mm_unpacklo_epi16(tHigh, z), _mm_unpacklo_epi16(bHigh, z)),
                            blend(_mm_unpackhi_epi16(tHigh, z), _mm_unpackhi_epi16(bHigh, z)));
        const uint32_t four = GreysOfFour(p01, p23);
        std::memcpy(out + j, &four, 4);
    }
    for (; j < cols; ++j)
        out[j] = GreyOf(BlendPixelFast(top[j], bottom[j], f));
}
// The RGBA bilinear's three truncating blends.
inline SxRgbaBytes Blend3Fast(SxRgbaBytes p00, SxRgbaBytes p10, SxRgbaBytes p01, SxRgbaBytes p11,
                              float fx, float fy) {
    __m128 top = BlendFloats(PixelToFloats(p00), PixelToFloats(p10), fx);
    __m128 bottom = BlendFloats(PixelToFloats(p01), PixelToFloats(p11), fx);
    return FloatsToPixel(BlendFloats(top, bottom, fy));
}
#else
inline SxRgbaBytes BlendPixelFast(SxRgbaBytes s, SxRgbaBytes o, float f) {
    return BlendPixel(s, o, f);
}
inline SxRgbaBytes Blend3Fast(SxRgbaBytes p00, SxRgbaBytes p10, SxRgbaBytes p01, SxRgbaBytes p11,
                              float fx, float fy) {
    return BlendPixel(BlendPixel(p00, p10, fx), BlendPixel(p01, p11, fx), fy);
}
inline void GreyOfBlendedRow(SxAlphaByte* out, const SxRgbaBytes* top, const SxRgbaBytes* bottom,
                             int cols, float f) {
    for (int j = 0; j < cols; ++j)
        out[j] = GreyOf(BlendPixel(top[j], bottom[j], f));
}
inline void GreysOfRow(SxAlphaByte* out, const SxRgbaBytes* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        out[i] = GreyOf(pixels[i]);
}
#endif

// Straight-alpha source-over of o onto s in double precision. A >= ao, so
// k >= 0 and every colour lies in [0.5, 255.5]: truncation needs only the
// upper bound. With A = 0 (both transparent) r is 0 and the colours are 0.
inline uint8_t MergeColour(uint8_t s, uint8_t o, int ao, double k, double r) {
    double v = (double(s) * k + double(int(o) * ao)) * r + 0.5;
    return uint8_t(std::min(int(v), 255));
}
// A = as + ((255 - as) * ao) / 255.0 and r = 1 / A depend on the two alphas
// only; they are computed once per pair, with the same double arithmetic,
// so that the per-pixel work has no division.
struct MergeAlphaEntry {
    double A;
    double r;
};
struct MergeAlphaTable {
    MergeAlphaEntry e[256 * 256];
    MergeAlphaTable() {
        for (int as = 0; as < 256; ++as)
            for (int ao = 0; ao < 256; ++ao) {
                const double A = as + double((255 - as) * ao) / 255.0;
                e[as * 256 + ao] = MergeAlphaEntry{A, A > 0.0 ? 1.0 / A : 0.0};
            }
    }
};
inline const MergeAlphaTable& GetMergeAlphaTable() {
    static const MergeAlphaTable* table = new MergeAlphaTable();
    return *table;
}

inline SxRgbaBytes MergePixel(SxRgbaBytes s, SxRgbaBytes o, const MergeAlphaTable& t) {
    const int ao = o.alpha;
    const MergeAlphaEntry m = t.e[s.alpha * 256 + ao];
    const double k = m.A - ao;
    return SxRgbaBytes{uint8_t(int(m.A)), MergeColour(s.red, o.red, ao, k, m.r),
                       MergeColour(s.green, o.green, ao, k, m.r),
                       MergeColour(s.blue, o.blue, ao, k, m.r)};
}
// The plain form, for single pixels: the same arithmetic without the table.
inline SxRgbaBytes MergePixel(SxRgbaBytes s, SxRgbaBytes o) {
    const int as = s.alpha;
    const int ao = o.alpha;
    const double A = as + double((255 - as) * ao) / 255.0;
    const double k = A - ao;
    const double r = A > 0.0 ? 1.0 / A : 0.0;
    return SxRgbaBytes{uint8_t(int(A)), MergeColour(s.red, o.red, ao, k, r),
                       MergeColour(s.green, o.green, ao, k, r),
                       MergeColour(s.blue, o.blue, ao, k, r)};
}

// Merge of colour with its alpha replaced by trunc(m * k), k = colour alpha / 255.
// The two short cuts give exactly the bytes of the full formula: coverage 0
// over a pixel with alpha leaves it as it is, full coverage yields the colour.
inline SxRgbaBytes MergeMasked(SxRgbaBytes d, SxRgbaBytes colour, SxAlphaByte m, float k,
                               const MergeAlphaTable& table) {
    const int ea = int(float(m) * k);
    if (ea == 0 && d.alpha != 0)
        return d;
    colour.alpha = uint8_t(ea);
    if (ea == 255)
        return colour;
    return MergePixel(d, colour, table);
}

// Work below this many pixels runs on the calling thread.
constexpr int64_t kParallelPixels = 65536;

// body(begin, end) over [0, count) items of one pixel each.
template <class Body> void RunRanges(int64_t count, Body&& body) {
    if (count <= 0)
        return;
    if (count < kParallelPixels || WorkerThreads() <= 1) {
        body(int64_t(0), count);
        return;
    }
    ParallelRanges(count, 16384, [&](int64_t b, int64_t e) { body(b, e); });
}

// body(begin, end) over [0, rows) rows of pixelsPerRow pixels each.
template <class Body> void RunRows(int64_t rows, int64_t pixelsPerRow, Body&& body) {
    if (rows <= 0)
        return;
    pixelsPerRow = std::max<int64_t>(1, pixelsPerRow);
    if (rows * pixelsPerRow < kParallelPixels || WorkerThreads() <= 1) {
        body(int64_t(0), rows);
        return;
    }
    ParallelRanges(rows, std::max<int64_t>(1, 8192 / pixelsPerRow),
                   [&](int64_t b, int64_t e) { body(b, e); });
}

} // namespace imager_detail
