#include "EffectOps.h"

#include "Parallel.h"

#include <algorithm>

namespace {

// Rows per parallel chunk so that a chunk holds at least ~64 K values: below
// that the threads cost more than they save.
int64_t RowsPerChunk(int64_t width) { return std::max<int64_t>(1, 65536 / std::max<int64_t>(1, width)); }

// The toning target T (before its alpha is set) for every channel sum 0..765.
// T depends only on the sum and the colours, so it is computed once per sum
// with exactly the per-pixel arithmetic.
struct SepiaRamp {
    SxRgbaBytes target[766];
};

void BuildRamp(SepiaRamp& ramp, SxRgbaBytes dark, SxRgbaBytes light) {
    for (int sum = 0; sum <= 765; ++sum) {
        const float L = float(sum) / 765.0f;
        SxRgbaBytes T;
        float w;
        if (L <= 0.5f) {
            T = SxRgbaBytes{255, 0, 0, 0};
            w = L + L;
        } else {
            T = SxRgbaBytes{255, 255, 255, 255};
            w = (L - 0.5f) * (-2.0f) + 1.0f;
        }
        // The one-colour form passes the same colour twice; L = 0.5 never occurs.
        const SxRgbaBytes colour = L < 0.5f ? dark : light;
        ramp.target[sum] = BlendedPixel(T, colour, w);
    }
}

void ApplyRamp(SxImageRgbaBytes* image, const SepiaRamp& ramp, float amount) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return;
    const int64_t width = image->width;
    const float keep = 1.0f - amount;
    ParallelRanges(image->height, RowsPerChunk(width), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            for (int64_t x = 0; x < width; ++x) {
                const SxRgbaBytes p = row[x];
                SxRgbaBytes t = ramp.target[p.red + p.green + p.blue];
                t.alpha = p.alpha;
                row[x] = SxRgbaBytes{BlendChannel(p.alpha, t.alpha, amount, keep),
                                     BlendChannel(p.red, t.red, amount, keep),
                                     BlendChannel(p.green, t.green, amount, keep),
                                     BlendChannel(p.blue, t.blue, amount, keep)};
            }
        }
    });
}

} // namespace

void ThresholdImageSoft(SxImageAlphaByte* image, int32_t low, int32_t high) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return;
    // 64-bit difference: extreme arguments must not overflow before the conversion.
    const float range = float(int64_t(high) - int64_t(low));
    // The mask value depends only on v: one table of the 256 results.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        float t = 1.0f - float(v) / range;
        t = FMin(FMax(t, 0.0f), 1.0f);
        const float u = 1.0f - t;
        const float out = (1.0f - u * u) * 255.0f;
        table[v] = out >= 256.0f ? 255 : out > 0.0f ? uint8_t(int(out)) : 0;
    }
    const int64_t width = image->width;
    ParallelRanges(image->height, RowsPerChunk(width), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            SxAlphaByte* row = image->GetRowPtr(int(y));
            for (int64_t x = 0; x < width; ++x) row[x] = table[row[x]];
        }
    });
}

void Sepia(SxImageRgbaBytes* image, SxRgbaBytes colour, float amount) {
    SepiaRamp ramp;
    BuildRamp(ramp, colour, colour);
    ApplyRamp(image, ramp, amount);
}

void Sepia(SxImageRgbaBytes* image, SxRgbaBytes dark, float amount, SxRgbaBytes light) {
    SepiaRamp ramp;
    BuildRamp(ramp, dark, light);
    ApplyRamp(image, ramp, amount);
}

void LinearLightScreenMode(SxImageRgbaBytes* destination, const SxImageRgbaBytes* base,
                           const SxImageRgbaBytes* top, float amount) {
    if (!destination || !base || !top || !destination->pixels || !base->pixels) return;
    const int width = std::min(base->width, destination->width);
    const int height = std::min(base->height, destination->height);
    if (width <= 0 || height <= 0) return;

    // blendValue[g][c]: the per-channel multiply/screen result for top grey g
    // and base channel c.
    static const auto blendValue = [] {
        struct Table {
            uint8_t v[256][256];
        } table;
        for (int g = 0; g < 256; ++g) {
            for (int c = 0; c < 256; ++c) {
                int value;
                if (c <= 127) { // c / 255.0 < 0.5
                    value = (g * c) >> 7;
                    if (value >= 256) value = 255;
                } else {
                    value = 255 - (((255 - g) * (255 - c)) >> 7);
                    if (value < 0) value = 0;
                }
                table.v[g][c] = uint8_t(value);
            }
        }
        return table;
    }();

    const float f = 1.0f - amount;
    const float keep = 1.0f - f;
    ParallelRanges(height, RowsPerChunk(width), [&](int64_t y0, int64_t y1) {
        for (int64_t yy = y0; yy < y1; ++yy) {
            const int y = int(yy);
            const SxRgbaBytes* baseRow = base->GetRowPtr(y);
            SxRgbaBytes* destRow = destination->GetRowPtr(y);
            const SxRgbaBytes* topRow = y < top->height && top->pixels ? top->GetRowPtr(y) : nullptr;
            const int topWidth = topRow ? std::min(top->width, width) : 0;
            for (int x = 0; x < width; ++x) {
                // Read both pixels before the write: top may be the destination.
                SxRgbaBytes t{0, 0, 0, 0};
                if (x < topWidth) t = topRow[x];
                const SxRgbaBytes b = baseRow[x];
                const int g = int(float(t.red + t.green + t.blue) / 3.0f);
                const uint8_t* lane = blendValue.v[g];
                const int m = int(float(lane[b.red] + lane[b.green] + lane[b.blue]) / 3.0f);
                const uint8_t grey = uint8_t(m);
                destRow[x] = SxRgbaBytes{BlendChannel(b.alpha, b.alpha, f, keep),
                                         BlendChannel(grey, b.red, f, keep),
                                         BlendChannel(grey, b.green, f, keep),
                                         BlendChannel(grey, b.blue, f, keep)};
            }
        }
    });
}
