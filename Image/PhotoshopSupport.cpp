#include "PhotoshopSupport.h"

#include "Blur.h"
#include "EffectOps.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A zeroed scratch buffer of w x h pixels, or null when memory is short.
std::unique_ptr<SxImageRgbaBytes> Scratch(int w, int h) {
    SxRgbaBytes* p = SxImageRgbaBytes::AllocatePixels(int64_t(w) * h);
    if (!p) return nullptr;
    return std::make_unique<SxImageRgbaBytes>(p, w, h);
}

} // namespace

bool UnsharpMask(SxImageRgbaBytes* destination, const SxImageRgbaBytes* source,
                 const SxImageRgbaBytes* /*mask*/, float amount, float radius) {
    if (!destination || !source || !source->pixels || !destination->pixels) return true;
    if (std::isnan(radius)) radius = 0.0f;
    const int w = std::min(source->width, destination->width);
    const int h = std::min(source->height, destination->height);
    if (w <= 0 || h <= 0) return true;

    // Nothing is written to the destination before the last, pixel-by-pixel
    // pass, which reads each source pixel before writing the same position:
    // a destination that is also the source needs no private copy.
    const float whole = std::max(std::ceil(radius), 1.0f); // R
    const float weight = 1.0f - (whole - radius);

    std::unique_ptr<SxImageRgbaBytes> wholeBlur = Scratch(source->width, source->height); // Q
    if (!wholeBlur || !BoxBlur(source, wholeBlur.get(), whole)) return false;

    // The blur at the given radius, over the overlap of source and destination.
    const SxImageRgbaBytes* given = source; // a radius below 1 leaves the source as it is
    std::unique_ptr<SxImageRgbaBytes> givenBlur;
    if (radius >= 1.0f) {
        // Both blurs use the same window when (int)(radius + 0.5) equals R.
        const bool sameWindow = std::trunc(radius + 0.5f) == whole && w == source->width &&
                                h == source->height;
        if (sameWindow) {
            given = wholeBlur.get();
        } else {
            givenBlur = Scratch(w, h);
            if (!givenBlur || !BoxBlur(source, givenBlur.get(), radius)) return false;
            given = givenBlur.get();
        }
    }

    const SxImageRgbaBytes* q = wholeBlur.get();
    // At weight 1 the mix is Q itself: p * 0 + q * 1 is exactly q.
    const bool wholeOnly = weight == 1.0f;
    ParallelRanges(h, std::max(1, 32768 / w), [&](int64_t y0, int64_t y1) {
        for (int y = int(y0); y < int(y1); ++y) {
            const SxRgbaBytes* sRow = source->GetRowPtr(y);
            const SxRgbaBytes* pRow = given->GetRowPtr(y);
            const SxRgbaBytes* qRow = q->GetRowPtr(y);
            SxRgbaBytes* dRow = destination->GetRowPtr(y);
            int x = 0;
#if defined(__SSE2__)
            // Four pixels at a time; the same operations lane by lane.
            const __m128 f = _mm_set1_ps(weight), g = _mm_set1_ps(1.0f - weight);
            const __m128 k = _mm_set1_ps(amount);
            const __m128i alphaBytes = _mm_set1_epi32(0xFF);
            for (; x + 4 <= w; x += 4) {
                __m128 s[4], b[4], q[4];
                Unpack4(sRow + x, s);
                Unpack4(qRow + x, q);
                if (wholeOnly) {
                    for (int i = 0; i < 4; ++i) b[i] = q[i]; // B = Q exactly at weight 1
                } else {
                    Unpack4(pRow + x, b);
                    for (int i = 0; i < 4; ++i)
                        b[i] = Truncated(_mm_add_ps(_mm_mul_ps(b[i], g), _mm_mul_ps(q[i], f)));
                }
                __m128 o[4];
                for (int i = 0; i < 4; ++i)
                    o[i] = _mm_add_ps(s[i], _mm_mul_ps(_mm_sub_ps(s[i], b[i]), k));
                const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sRow + x));
                const __m128i out = Pack4(o);
                Store4(dRow + x, _mm_or_si128(_mm_and_si128(src, alphaBytes),
                                              _mm_andnot_si128(alphaBytes, out)));
            }
#endif
            for (; x < w; ++x) {
                const SxRgbaBytes s = sRow[x];
                const PixelFloats sf = ToFloats(s);
                // B, truncated to bytes as the buffer blend stores it.
                const PixelFloats bf = ToFloats(
                    BlendedPixel(ToFloats(pRow[x]), ToFloats(qRow[x]), weight, 1.0f - weight));
                SxRgbaBytes out = ToPixel(sf + (sf - bf) * amount);
                out.alpha = s.alpha;
                dRow[x] = out;
            }
        }
    });
    return true;
}
