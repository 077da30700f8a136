#include "PhotoshopSupport.h"

#include "Blur.h"
#include "EffectOps.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A zeroed scratch buffer of w x h pixels, or null when memory is short.
std::unique_ptr<SxImageRgbaBytes> Scratch(int w, int h) {
    SxRgbaBytes* p = SxImageRgbaBytes::allocatePixels(int64_t(w) * h);
    if (!p)
        return nullptr;
    return std::make_unique<SxImageRgbaBytes>(p, w, h);
}

// One output row of the sharpening for a whole radius of 1, where the blurred
// copy Q is the average over the pixel, its right, lower and lower-right
// neighbours (those that exist). `next` is the original row below (null on the
// last row). When radius is below 1 the blur at the given radius is the source
// itself and B = S * (1 - weight) + Q * weight; otherwise B = Q.
//
// Left to right, each pixel and its right neighbour are read before the pixel
// is written, so `out` may be `cur`.
void SharpenRowWindow2(const SxRgbaBytes* cur, const SxRgbaBytes* next, SxRgbaBytes* out, int w,
                       bool mixSource, float weight, float amount) {
    int x = 0;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(weight), g = _mm_set1_ps(1.0f - weight);
    const __m128 k = _mm_set1_ps(amount);
    // The window holds 4 pixels (2 on the last row); dividing by a power of
    // two is the same as multiplying by its exact reciprocal.
    const __m128 scale = _mm_set1_ps(next ? 0.25f : 0.5f);
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(0xFF);
    for (; x + 5 <= w; x += 4) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x + 1));
        __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(c0, zero), _mm_unpacklo_epi8(c1, zero));
        __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(c0, zero), _mm_unpackhi_epi8(c1, zero));
        if (next) {
            const __m128i n0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + x));
            const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + x + 1));
            lo = _mm_add_epi16(
                lo, _mm_add_epi16(_mm_unpacklo_epi8(n0, zero), _mm_unpacklo_epi8(n1, zero)));
            hi = _mm_add_epi16(
                hi, _mm_add_epi16(_mm_unpackhi_epi8(n0, zero), _mm_unpackhi_epi8(n1, zero)));
        }
        __m128 q[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)),
                       _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)),
                       _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)),
                       _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))};
        __m128 sv[4], o[4];
        Unpack4(cur + x, sv);
        for (int i = 0; i < 4; ++i) {
            __m128 b = Truncated(_mm_mul_ps(q[i], scale)); // Q as stored in bytes
            if (mixSource)
                b = Truncated(_mm_add_ps(_mm_mul_ps(sv[i], g), _mm_mul_ps(b, f)));
            o[i] = _mm_add_ps(sv[i], _mm_mul_ps(_mm_sub_ps(sv[i], b), k));
        }
        const __m128i packed = Pack4(o);
        Store4(out + x,
               _mm_or_si128(_mm_and_si128(c0, alphaBytes), _mm_andnot_si128(alphaBytes, packed)));
    }
#endif
    for (; x < w; ++x) {
        const SxRgbaBytes s = cur[x];
        const PixelFloats sf = ToFloats(s);
        PixelFloats sum = sf;
        float count = 1.0f;
        if (x + 1 < w)
            sum += ToFloats(cur[x + 1]), count += 1.0f;
        if (next) {
            sum += ToFloats(next[x]), count += 1.0f;
            if (x + 1 < w)
                sum += ToFloats(next[x + 1]), count += 1.0f;
        }
        SxRgbaBytes b = ToPixel(sum / count);
        if (mixSource)
            b = BlendedPixel(sf, ToFloats(b), weight, 1.0f - weight);
        const PixelFloats bf = ToFloats(b);
        SxRgbaBytes o = ToPixel(sf + (sf - bf) * amount);
        o.alpha = s.alpha;
        out[x] = o;
    }
}

// The whole sharpening at whole radius 1, in one pass over bands of rows. A
// band's last row needs the original first row of the band below, which that
// band may already have overwritten when working in place: those rows are
// copied aside first. Returns false when that copy cannot be allocated.
bool SharpenWindow2(SxImageRgbaBytes* destination, const SxImageRgbaBytes* source, int w, int h,
                    bool mixSource, float weight, float amount) {
    const int bands = std::clamp(h / 8, 1, std::max(1, WorkerThreads() * 4));
    auto bandStart = [&](int64_t b) { return int(int64_t(h) * b / bands); };
    std::unique_ptr<SxRgbaBytes[]> firstRows(new (std::nothrow)
                                                 SxRgbaBytes[size_t(bands) * size_t(w)]);
    if (!firstRows)
        return false;
    for (int b = 1; b < bands; ++b)
        std::memcpy(firstRows.get() + size_t(b) * w, source->GetRowPtr(bandStart(b)),
                    size_t(w) * 4);
    ParallelRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            const int y0 = bandStart(b), y1 = bandStart(b + 1);
            for (int y = y0; y < y1; ++y) {
                const SxRgbaBytes* next = nullptr;
                if (y + 1 < h)
                    next = y + 1 == y1 ? firstRows.get() + size_t(b + 1) * w
                                       : source->GetRowPtr(y + 1);
                SharpenRowWindow2(source->GetRowPtr(y), next, destination->GetRowPtr(y), w,
                                  mixSource, weight, amount);
            }
        }
    });
    return true;
}

} // namespace

bool UnsharpMask(SxImageRgbaBytes* destination, const SxImageRgbaBytes* source,
                 const SxImageRgbaBytes* /*mask*/, float amount, float radius) {
    if (!destination || !source || !source->pixels || !destination->pixels)
        return true;
    if (std::isnan(radius))
        radius = 0.0f;
    const int w = std::min(source->width, destination->width);
    const int h = std::min(source->height, destination->height);
    if (w <= 0 || h <= 0)
        return true;

    // Nothing is written to the destination before the last, pixel-by-pixel
    // pass, which reads each source pixel before writing the same position:
    // a destination that is also the source needs no private copy.
    const float whole = std::max(std::ceil(radius), 1.0f); // R
    const float weight = 1.0f - (whole - radius);

    // R = 1 over the whole source (the preview sharpening): one fused pass.
    if (whole == 1.0f && w == source->width && h == source->height)
        return SharpenWindow2(destination, source, w, h, radius < 1.0f, weight, amount);

    std::unique_ptr<SxImageRgbaBytes> wholeBlur = Scratch(source->width, source->height); // Q
    if (!wholeBlur || !BoxBlur(source, wholeBlur.get(), whole))
        return false;

    // The blur at the given radius, over the overlap of source and destination.
    const SxImageRgbaBytes* given = source; // a radius below 1 leaves the source as it is
    std::unique_ptr<SxImageRgbaBytes> givenBlur;
    if (radius >= 1.0f) {
        // Both blurs use the same window when (int)(radius + 0.5) equals R.
        const bool sameWindow =
            std::trunc(radius + 0.5f) == whole && w == source->width && h == source->height;
        if (sameWindow) {
            given = wholeBlur.get();
        } else {
            givenBlur = Scratch(w, h);
            if (!givenBlur || !BoxBlur(source, givenBlur.get(), radius))
                return false;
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
                    for (int i = 0; i < 4; ++i)
                        b[i] = q[i]; // B = Q exactly at weight 1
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
