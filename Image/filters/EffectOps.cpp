#include "EffectOps.h"

#include "Parallel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace {

// Rows per parallel chunk so that a chunk holds at least ~64 K values: below
// that the threads cost more than they save.
int64_t RowsPerChunk(int64_t width) {
    return std::max<int64_t>(1, 65536 / std::max<int64_t>(1, width));
}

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
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return;
    const int64_t width = image->width;
    const float keep = 1.0f - amount;
    PixelFloats targets[766];
    for (int sum = 0; sum <= 765; ++sum)
        targets[sum] = ToFloats(ramp.target[sum]);
    ParallelRanges(image->height, RowsPerChunk(width), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            int64_t x = 0;
#if defined(__SSE2__)
            const __m128 f = _mm_set1_ps(amount), g = _mm_set1_ps(keep);
            for (; x + 4 <= width; x += 4) {
                __m128 p[4];
                Unpack4(row + x, p);
                for (int i = 0; i < 4; ++i) {
                    const SxRgbaBytes px = row[x + i];
                    // T with the pixel's alpha in lane 0.
                    const __m128 t =
                        _mm_move_ss(__m128(targets[px.red + px.green + px.blue]), p[i]);
                    p[i] = _mm_add_ps(_mm_mul_ps(p[i], g), _mm_mul_ps(t, f));
                }
                Store4(row + x, Pack4(p));
            }
#endif
            for (; x < width; ++x) {
                const SxRgbaBytes p = row[x];
                const PixelFloats pf = ToFloats(p);
                PixelFloats t = targets[p.red + p.green + p.blue];
                t[0] = pf[0]; // T takes the pixel's alpha
                row[x] = BlendedPixel(pf, t, amount, keep);
            }
        }
    });
}

#if defined(__SSE2__)
// Two pixels in 16-bit lanes: (red + green + blue) / 3 of each, truncated,
// repeated over that pixel's four lanes. For sums up to 765, the float
// quotient truncated equals the integer one, and x / 3 = (x * 43691) >> 17.
inline __m128i ThirdOfColours(__m128i px) {
    // 32-bit lanes (red, green + blue) per pixel; the pixel's sum in its low lane.
    __m128i s = _mm_madd_epi16(px, _mm_set_epi16(1, 1, 1, 0, 1, 1, 1, 0));
    s = _mm_add_epi32(s, _mm_srli_epi64(s, 32));
    __m128i q = _mm_srli_epi64(_mm_mul_epu32(s, _mm_set1_epi32(43691)), 17);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(q, 0), 0);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define KESTROVA_TONE_AVX2 1
__attribute__((target("avx2"))) inline __m256i ThirdOfColours8(__m256i px) {
    __m256i s =
        _mm256_madd_epi16(px, _mm256_set_epi16(1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0));
    s = _mm256_add_epi32(s, _mm256_srli_epi64(s, 32));
    __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(s, _mm256_set1_epi32(43691)), 17);
    // Word 0 of each pixel's 64 bits repeated over its four words.
    const __m256i repeat = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1, 0,
                                            1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9);
    return _mm256_shuffle_epi8(q, repeat);
}

// The four-pixel steps of LinearLightScreenMode on eight pixels: every
// instruction works on two independent 128-bit halves exactly as the SSE2
// form does, so the bytes are the same. Covers pixels while x + 8 <= limit;
// returns the first pixel left for the caller.
__attribute__((target("avx2"))) int LinearLightRowAvx2(const SxRgbaBytes* topRow,
                                                       const SxRgbaBytes* baseRow,
                                                       SxRgbaBytes* destRow, int limit, float f,
                                                       float keep) {
    const __m256 fv = _mm256_set1_ps(f), kv = _mm256_set1_ps(keep);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255), middle = _mm256_set1_epi16(127);
    const __m256i alphaLanes = _mm256_set_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
    int x = 0;
    for (; x + 8 <= limit; x += 8) {
        const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topRow + x));
        const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(baseRow + x));
        __m256i halves[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i t16 =
                half ? _mm256_unpackhi_epi8(tv, zero) : _mm256_unpacklo_epi8(tv, zero);
            const __m256i c =
                half ? _mm256_unpackhi_epi8(bv, zero) : _mm256_unpacklo_epi8(bv, zero);
            const __m256i g = ThirdOfColours8(t16);
            const __m256i multiply = _mm256_srli_epi16(_mm256_mullo_epi16(g, c), 7);
            const __m256i screen = _mm256_sub_epi16(
                full,
                _mm256_srli_epi16(
                    _mm256_mullo_epi16(_mm256_sub_epi16(full, g), _mm256_sub_epi16(full, c)), 7));
            const __m256i bright = _mm256_cmpgt_epi16(c, middle);
            const __m256i r = _mm256_or_si256(_mm256_and_si256(bright, screen),
                                              _mm256_andnot_si256(bright, multiply));
            const __m256i m = ThirdOfColours8(r);
            halves[half] = _mm256_or_si256(_mm256_and_si256(alphaLanes, c),
                                           _mm256_andnot_si256(alphaLanes, m));
        }
        // Pixel i of each half: (base alpha, grey, grey, grey) mixed with base.
        __m256i ints[4];
        for (int i = 0; i < 4; ++i) {
            const __m256i h = halves[i >> 1];
            const __m256i b8 =
                i >> 1 ? _mm256_unpackhi_epi8(bv, zero) : _mm256_unpacklo_epi8(bv, zero);
            const __m256i r =
                i & 1 ? _mm256_unpackhi_epi16(h, zero) : _mm256_unpacklo_epi16(h, zero);
            const __m256i b =
                i & 1 ? _mm256_unpackhi_epi16(b8, zero) : _mm256_unpacklo_epi16(b8, zero);
            const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(r), kv),
                                           _mm256_mul_ps(_mm256_cvtepi32_ps(b), fv));
            // MAXPS gives its second operand (0) for not-a-number, as ToInts does.
            const __m256 clamped =
                _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
            ints[i] = _mm256_cvttps_epi32(clamped);
        }
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(ints[0], ints[1]),
                                                   _mm256_packs_epi32(ints[2], ints[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destRow + x), packed);
    }
    return x;
}
#endif

} // namespace

void ThresholdImageSoft(SxImageAlphaByte* image, int32_t low, int32_t high) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return;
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
            for (int64_t x = 0; x < width; ++x)
                row[x] = table[row[x]];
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

// One function on purpose: the row loop's vector and scalar paths share the
// tables and lane constants in registers, which a split into calls would cost.
void LinearLightScreenMode(SxImageRgbaBytes* destination, const SxImageRgbaBytes* base,
                           const SxImageRgbaBytes* top, float amount) {
    if (!destination || !base || !top || !destination->pixels || !base->pixels)
        return;
    const int width = std::min(base->width, destination->width);
    const int height = std::min(base->height, destination->height);
    if (width <= 0 || height <= 0)
        return;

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
                    if (value >= 256)
                        value = 255;
                } else {
                    value = 255 - (((255 - g) * (255 - c)) >> 7);
                    if (value < 0)
                        value = 0;
                }
                table.v[g][c] = uint8_t(value);
            }
        }
        return table;
    }();

    // (sum of three channels) / 3.0 in float, truncated, for every sum.
    static const auto third = [] {
        struct Table {
            uint8_t v[766];
        } table;
        for (int sum = 0; sum <= 765; ++sum)
            table.v[sum] = uint8_t(int(float(sum) / 3.0f));
        return table;
    }();

    const float f = 1.0f - amount;
    const float keep = 1.0f - f;
#if KESTROVA_TONE_AVX2
    static const bool useAvx2 = __builtin_cpu_supports("avx2");
#endif
    ParallelRanges(height, RowsPerChunk(width), [&](int64_t y0, int64_t y1) {
        for (int64_t yy = y0; yy < y1; ++yy) {
            const int y = int(yy);
            const SxRgbaBytes* baseRow = base->GetRowPtr(y);
            SxRgbaBytes* destRow = destination->GetRowPtr(y);
            const SxRgbaBytes* topRow =
                y < top->height && top->pixels ? top->GetRowPtr(y) : nullptr;
            const int topWidth = topRow ? std::min(top->width, width) : 0;
            int x = 0;
#if KESTROVA_TONE_AVX2
            if (useAvx2 && topRow)
                x = LinearLightRowAvx2(topRow, baseRow, destRow, topWidth, f, keep);
#endif
#if defined(__SSE2__)
            const __m128 fv = _mm_set1_ps(f), kv = _mm_set1_ps(keep);
            const __m128i zero = _mm_setzero_si128();
            const __m128i full = _mm_set1_epi16(255), middle = _mm_set1_epi16(127);
            const __m128i alphaLanes = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
            for (; x + 4 <= width; x += 4) {
                // All reads of the four pixels come before the store.
                __m128i tv;
                if (x + 4 <= topWidth) {
                    tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(topRow + x));
                } else {
                    alignas(16) SxRgbaBytes t[4] = {};
                    for (int i = 0; i < 4; ++i)
                        if (x + i < topWidth)
                            t[i] = topRow[x + i];
                    tv = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
                }
                const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baseRow + x));
                __m128i halves[2];
                for (int half = 0; half < 2; ++half) {
                    // Two pixels in 16-bit lanes (alpha, red, green, blue each).
                    const __m128i t16 =
                        half ? _mm_unpackhi_epi8(tv, zero) : _mm_unpacklo_epi8(tv, zero);
                    const __m128i c =
                        half ? _mm_unpackhi_epi8(bv, zero) : _mm_unpacklo_epi8(bv, zero);
                    const __m128i g = ThirdOfColours(t16);
                    // c <= 127: (g*c) >> 7, at most 253; otherwise
                    // 255 - (((255-g)*(255-c)) >> 7), at least 2: neither limit is reached.
                    const __m128i multiply = _mm_srli_epi16(_mm_mullo_epi16(g, c), 7);
                    const __m128i screen =
                        _mm_sub_epi16(full, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, g),
                                                                           _mm_sub_epi16(full, c)),
                                                           7));
                    const __m128i bright = _mm_cmpgt_epi16(c, middle);
                    const __m128i r = _mm_or_si128(_mm_and_si128(bright, screen),
                                                   _mm_andnot_si128(bright, multiply));
                    const __m128i m = ThirdOfColours(r);
                    halves[half] =
                        _mm_or_si128(_mm_and_si128(alphaLanes, c), _mm_andnot_si128(alphaLanes, m));
                }
                __m128 b[4], o[4];
                Unpack4(baseRow + x, b);
                for (int i = 0; i < 4; ++i) {
                    const __m128i lanes = (i & 1) ? _mm_unpackhi_epi16(halves[i >> 1], zero)
                                                  : _mm_unpacklo_epi16(halves[i >> 1], zero);
                    const __m128 r = _mm_cvtepi32_ps(lanes); // (base alpha, grey, grey, grey)
                    o[i] = _mm_add_ps(_mm_mul_ps(r, kv), _mm_mul_ps(b[i], fv));
                }
                Store4(destRow + x, Pack4(o));
            }
#endif
            for (; x < width; ++x) {
                // Read both pixels before the write: top may be the destination.
                SxRgbaBytes t{0, 0, 0, 0};
                if (x < topWidth)
                    t = topRow[x];
                const SxRgbaBytes b = baseRow[x];
                // The per-channel multiply or screen, from the table.
                const uint8_t* lane = blendValue.v[third.v[t.red + t.green + t.blue]];
                const float m = float(third.v[lane[b.red] + lane[b.green] + lane[b.blue]]);
                const PixelFloats bf = ToFloats(b);
                const PixelFloats grey{bf[0], m, m, m}; // alpha is base's
                destRow[x] = BlendedPixel(grey, bf, f, keep);
            }
        }
    });
}
