#include "Blur.h"

#include "EffectOps.h"
#include "Parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Int4 Widen(SxRgbaBytes p) {
#if defined(__SSE2__)
    uint32_t word;
    std::memcpy(&word, &p, 4);
    const __m128i zero = _mm_setzero_si128();
    return Int4(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), zero), zero));
#else
    return Int4{p.alpha, p.red, p.green, p.blue};
#endif
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// One band of output rows [y0, y1) of the w x h work area, for windows whose
// sums stay below 2^24. Every sum of the running walk is then a whole number
// that a float holds exactly, whatever the order of the additions; the sums
// are kept as integers, converted to float only for the division, and give
// exactly the quotients of the float walk. So the band can start from the
// column sums just before row y0 (rows y0-r .. y0+r-1 that exist), built
// directly, with the same bytes as the walk from row 0.
void BlurBandExact(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, int w, int h,
                   int r, int y0, int y1, Int4* column) {
    const Int4 zero{0, 0, 0, 0};
    std::fill(column, column + w, zero);
    int rows = 0; // rows in the vertical window, the same for every column
    for (int y = std::max(0, y0 - r); y <= std::min(h - 1, y0 + r - 1); ++y) {
        const SxRgbaBytes* row = source->GetRowPtr(y);
        for (int c = 0; c < w; ++c)
            column[c] += Widen(row[c]);
        ++rows;
    }
    for (int y = y0; y < y1; ++y) {
        // Column sums to the window of row y: add row y+r, drop row y-r.
        const bool add = y + r < h, drop = y - r >= 0;
        const SxRgbaBytes* in = source->GetRowPtr(add ? y + r : 0);
        const SxRgbaBytes* out = source->GetRowPtr(drop ? y - r : 0);
        if (add && drop) {
            for (int c = 0; c < w; ++c)
                column[c] += Widen(in[c]) - Widen(out[c]);
        } else if (add) {
            for (int c = 0; c < w; ++c)
                column[c] += Widen(in[c]);
        } else if (drop) {
            for (int c = 0; c < w; ++c)
                column[c] -= Widen(out[c]);
        }
        rows += int(add) - int(drop);

        // Along the row: the window of x holds columns x-r+1 .. x+r.
        SxRgbaBytes* dest = destination->GetRowPtr(y);
        Int4 total = zero;
        for (int c = 0; c <= std::min(r, w - 1); ++c)
            total += column[c];
        auto emit = [&](int x, float count) {
            dest[x] = ToPixel(__builtin_convertvector(total, Float4) / count);
        };
        auto edgeCount = [&](int x) {
            return float(rows * (std::min(x + r, w - 1) - std::max(x - r + 1, 0) + 1));
        };
        // Left edge, where the window is cut short on the left (and maybe right).
        const int interiorBegin = std::min(r, w);
        const int interiorEnd = std::max(interiorBegin, w - r);
        for (int x = 0; x < interiorBegin; ++x) {
            if (x > 0 && x + r < w)
                total += column[x + r];
            emit(x, edgeCount(x));
        }
        // Interior: full 2r columns, one column in and one out per step.
        const float full = float(rows * 2 * r);
        for (int x = interiorBegin; x < interiorEnd; ++x) {
            total += column[x + r] - column[x - r];
            emit(x, full);
        }
        // Right edge: columns leave, none enter.
        for (int x = interiorEnd; x < w; ++x) {
            if (x > 0) {
                if (x + r < w)
                    total += column[x + r];
                if (x - r >= 0)
                    total -= column[x - r];
            }
            emit(x, edgeCount(x));
        }
    }
}

// The float walk as it stands, for windows too large for exact sums: the
// running sums then round, so the order of every addition is kept, and the
// whole area is one band.
void BlurFloat(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, int w, int h, int r,
               Float4* column) {
    const Float4 zero{0, 0, 0, 0};
    std::fill(column, column + w, zero);
    float columnCount = 0.0f;
    for (int y = 0; y <= std::min(h - 1, r - 1); ++y) {
        const SxRgbaBytes* row = source->GetRowPtr(y);
        for (int c = 0; c < w; ++c)
            column[c] = column[c] + ToFloats(row[c]);
        columnCount = columnCount + 1.0f;
    }
    for (int y = 0; y < h; ++y) {
        if (y + r < h) {
            const SxRgbaBytes* in = source->GetRowPtr(y + r);
            for (int c = 0; c < w; ++c)
                column[c] = column[c] + ToFloats(in[c]);
            columnCount = columnCount + 1.0f;
        }
        if (y - r >= 0) {
            const SxRgbaBytes* out = source->GetRowPtr(y - r);
            for (int c = 0; c < w; ++c)
                column[c] = column[c] - ToFloats(out[c]);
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
            if (x >= 0)
                dest[x] = ToPixel(total / count);
        }
    }
}

} // namespace

bool BoxBlur(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, float radius) {
    if (!source || !destination)
        return true;
    if (!(radius >= 1.0f)) { // below 1 (or not a number): nothing to average
        if (source != destination)
            destination->Copy(source);
        return true;
    }
    const int w = std::min(source->width, destination->width);
    const int h = std::min(source->height, destination->height);
    if (w <= 0 || h <= 0 || !source->pixels || !destination->pixels)
        return true;

    std::unique_ptr<SxImageRgbaBytes> copy;
    if (source == destination) {
        SxRgbaBytes* p = SxImageRgbaBytes::allocatePixels(source->pixelCount());
        if (!p)
            return false;
        std::memcpy(p, source->pixels, size_t(source->pixelCount()) * sizeof(SxRgbaBytes));
        copy = std::make_unique<SxImageRgbaBytes>(p, source->width, source->height);
        source = copy.get();
    }

    // (int)(radius + 0.5); radii beyond the picture behave like the picture's size.
    const float rounded = std::min(radius + 0.5f, float(std::max(w, h)) + 1.0f);
    const int r = int(rounded);

    // Exact sums: every partial sum of the walk below 2^24.
    const int64_t spanX = std::min<int64_t>(2 * int64_t(r) + 1, w);
    const int64_t spanY = std::min<int64_t>(2 * int64_t(r) + 1, h);
    const bool exact = 255 * spanX * spanY < (int64_t(1) << 24);

    // Bands of at least max(16, 4r) rows keep the cost of a band's start small.
    int bands = 1;
    if (exact) {
        const int64_t minRows = std::max<int64_t>(16, 4 * int64_t(r));
        bands = int(std::clamp<int64_t>(h / minRows, 1, std::max(1, WorkerThreads() * 2)));
    }
    static_assert(sizeof(Int4) == sizeof(Float4), "one scratch layout for both walks");
    std::unique_ptr<void, FreeDeleter> scratch(
        std::aligned_alloc(16, size_t(bands) * size_t(w) * sizeof(Int4)));
    if (!scratch)
        return false;

    if (!exact) {
        BlurFloat(source, destination, w, h, r, static_cast<Float4*>(scratch.get()));
        return true;
    }
    Int4* columns = static_cast<Int4*>(scratch.get());
    ParallelRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            const int y0 = int(int64_t(h) * b / bands);
            const int y1 = int(int64_t(h) * (b + 1) / bands);
            BlurBandExact(source, destination, w, h, r, y0, y1, columns + size_t(b) * size_t(w));
        }
    });
    return true;
}
