#include "Blur.h"

#include "Parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Channels(SxRgbaBytes p) {
    return Float4{float(p.alpha), float(p.red), float(p.green), float(p.blue)};
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// One band of output rows [y0, y1) of the w x h work area. `column` holds w
// running column sums (alpha, red, green, blue). The band starts from the sums
// the row-by-row walk holds just before row y0 (rows y0-r .. y0+r-1 that
// exist), built directly: the sums are whole numbers far below 2^24, so a
// float holds them exactly whatever the order of the additions, and a band
// start gives the same bytes as the walk from row 0.
void BlurBand(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, int w, int h, int r,
              int y0, int y1, Float4* column) {
    const Float4 zero{0, 0, 0, 0};
    std::fill(column, column + w, zero);
    float columnCount = 0.0f; // rows in the vertical window, the same for every column
    for (int y = std::max(0, y0 - r); y <= std::min(h - 1, y0 + r - 1); ++y) {
        const SxRgbaBytes* row = source->GetRowPtr(y);
        for (int c = 0; c < w; ++c) column[c] = column[c] + Channels(row[c]);
        columnCount = columnCount + 1.0f;
    }
    for (int y = y0; y < y1; ++y) {
        // Bring the column sums to the window of row y: add row y+r, drop row y-r.
        if (y + r < h) {
            const SxRgbaBytes* in = source->GetRowPtr(y + r);
            for (int c = 0; c < w; ++c) column[c] = column[c] + Channels(in[c]);
            columnCount = columnCount + 1.0f;
        }
        if (y - r >= 0) {
            const SxRgbaBytes* out = source->GetRowPtr(y - r);
            for (int c = 0; c < w; ++c) column[c] = column[c] - Channels(out[c]);
            columnCount = columnCount - 1.0f;
        }
        // Running total along the row, primed from x = -r.
        SxRgbaBytes* dest = destination->GetRowPtr(y);
        Float4 total = zero;
        float count = 0.0f;
        for (int x = -r; x < w; ++x) {
            if (x + r < w) {
                total = total + column[x + r];
                count = count + columnCount;
            }
            if (x - r >= 0) {
                total = total - column[x - r];
                count = count - columnCount;
            }
            if (x >= 0) {
                Int4 v = __builtin_convertvector(total / count, Int4);
                v = v < 0 ? 0 : v;
                v = v > 255 ? 255 : v;
                dest[x] = SxRgbaBytes{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
            }
        }
    }
}

} // namespace

bool BoxBlur(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, float radius) {
    if (!source || !destination) return true;
    if (!(radius >= 1.0f)) { // below 1 (or not a number): nothing to average
        if (source != destination) destination->Copy(source);
        return true;
    }
    const int w = std::min(source->width, destination->width);
    const int h = std::min(source->height, destination->height);
    if (w <= 0 || h <= 0 || !source->pixels || !destination->pixels) return true;

    std::unique_ptr<SxImageRgbaBytes> copy;
    if (source == destination) {
        SxRgbaBytes* p = SxImageRgbaBytes::AllocatePixels(source->PixelCount());
        if (!p) return false;
        std::memcpy(p, source->pixels, size_t(source->PixelCount()) * sizeof(SxRgbaBytes));
        copy = std::make_unique<SxImageRgbaBytes>(p, source->width, source->height);
        source = copy.get();
    }

    // (int)(radius + 0.5); radii beyond the picture behave like the picture's size.
    const float rounded = std::min(radius + 0.5f, float(std::max(w, h)) + 1.0f);
    const int r = int(rounded);

    // Bands of at least max(16, 4r) rows keep the cost of building a band's
    // start small. Exactness of the band start needs column sums below 2^24.
    int bands = 1;
    if (255 * int64_t(std::min(2 * r + 1, h)) < (int64_t(1) << 24)) {
        const int64_t minRows = std::max<int64_t>(16, 4 * int64_t(r));
        bands = int(std::clamp<int64_t>(h / minRows, 1, std::max(1, WorkerThreads() * 2)));
    }
    std::unique_ptr<Float4, FreeDeleter> scratch(
        static_cast<Float4*>(std::aligned_alloc(16, size_t(bands) * size_t(w) * sizeof(Float4))));
    if (!scratch) return false;

    ParallelRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            const int y0 = int(int64_t(h) * b / bands);
            const int y1 = int(int64_t(h) * (b + 1) / bands);
            BlurBand(source, destination, w, h, r, y0, y1, scratch.get() + size_t(b) * size_t(w));
        }
    });
    return true;
}
