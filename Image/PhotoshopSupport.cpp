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

inline uint8_t Sharpened(uint8_t s, uint8_t b, float amount) {
    const float v = float(s) + float(int(s) - int(b)) * amount;
    if (v >= 256.0f) return 255;
    return v > 0.0f ? uint8_t(int(v)) : 0;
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
    ParallelRanges(h, std::max(1, 32768 / w), [&](int64_t y0, int64_t y1) {
        for (int y = int(y0); y < int(y1); ++y) {
            const SxRgbaBytes* sRow = source->GetRowPtr(y);
            const SxRgbaBytes* pRow = given->GetRowPtr(y);
            const SxRgbaBytes* qRow = q->GetRowPtr(y);
            SxRgbaBytes* dRow = destination->GetRowPtr(y);
            for (int x = 0; x < w; ++x) {
                const SxRgbaBytes s = sRow[x];
                const SxRgbaBytes b = BlendedPixel(pRow[x], qRow[x], weight);
                dRow[x] = SxRgbaBytes{s.alpha, Sharpened(s.red, b.red, amount),
                                      Sharpened(s.green, b.green, amount),
                                      Sharpened(s.blue, b.blue, amount)};
            }
        }
    });
    return true;
}
