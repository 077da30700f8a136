// Per-pixel tone operations shared by the looks: the soft threshold that
// turns a grey image into a mask of its dark areas, the one- and two-colour
// sepia toning, and the desaturating linear-light/screen contrast step.
//
// Each works in place, touches every pixel once and allocates nothing. The
// arithmetic is that of SxRgbaBytes::Blend and of the buffer accessors; the
// loops walk row pointers where every coordinate is provably inside, which
// gives the same bytes as reading and writing pixel by pixel. Rows are split
// across worker threads; no byte depends on the thread count.
#pragma once

#include "Imager.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One channel of SxRgbaBytes::Blend: s*(1-f) + o*f in float, truncated toward
// zero, clamped to 0..255. `g` is 1-f, computed once by the caller.
inline uint8_t BlendChannel(uint8_t s, uint8_t o, float f, float g) {
    float v = float(s) * g + float(o) * f;
    if (v >= 256.0f)
        return 255;
    return v > 0.0f ? uint8_t(int(v)) : 0; // (-1, 0) truncates to 0; NaN gives 0
}

// The same result as `self.Blend(other, f)`, in a form the compiler can inline.
inline SxRgbaBytes BlendedPixel(SxRgbaBytes self, SxRgbaBytes other, float f) {
    const float g = 1.0f - f;
    return SxRgbaBytes{
        BlendChannel(self.alpha, other.alpha, f, g), BlendChannel(self.red, other.red, f, g),
        BlendChannel(self.green, other.green, f, g), BlendChannel(self.blue, other.blue, f, g)};
}

// The same arithmetic on the four channels (alpha, red, green, blue) of a
// pixel at once. Lane by lane these are the scalar float operations above, in
// the same order, so they give the same bytes.
typedef float PixelFloats __attribute__((vector_size(16)));
typedef int32_t PixelInts __attribute__((vector_size(16)));
typedef uint8_t PixelBytes __attribute__((vector_size(4)));

#if defined(__SSE2__)
inline PixelFloats ToFloats(SxRgbaBytes p) {
    uint32_t word;
    __builtin_memcpy(&word, &p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), zero), zero);
    return PixelFloats(_mm_cvtepi32_ps(v));
}

// Truncation toward zero and clamping to 0..255 (not-a-number gives 0).
// Clamping before truncating is the same: (255, 256) truncates to 255 and
// (-1, 0) to 0. MAXPS returns its second operand for not-a-number.
inline __m128i ToInts(PixelFloats v) {
    const __m128 c = _mm_min_ps(_mm_max_ps(__m128(v), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(c);
}
inline SxRgbaBytes ToPixel(PixelFloats v) {
    const __m128i i = ToInts(v);
    const uint32_t word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
    SxRgbaBytes p;
    __builtin_memcpy(&p, &word, 4);
    return p;
}
#else
inline PixelFloats ToFloats(SxRgbaBytes p) {
    PixelBytes b;
    __builtin_memcpy(&b, &p, 4);
    return __builtin_convertvector(b, PixelFloats);
}

// Truncation toward zero and clamping to 0..255 (not-a-number gives 0).
// Clamping before truncating is the same: (255, 256) truncates to 255 and
// (-1, 0) to 0.
inline SxRgbaBytes ToPixel(PixelFloats v) {
    const PixelFloats zero{0.0f, 0.0f, 0.0f, 0.0f};
    const PixelFloats top{255.0f, 255.0f, 255.0f, 255.0f};
    v = v > zero ? v : zero;
    v = v < top ? v : top;
    const PixelBytes b = __builtin_convertvector(__builtin_convertvector(v, PixelInts), PixelBytes);
    SxRgbaBytes p;
    __builtin_memcpy(&p, &b, 4);
    return p;
}
#endif

#if defined(__SSE2__)
// Four pixels at once: 16 bytes to four vectors of floats (one per pixel, lanes
// alpha, red, green, blue) and back with the same clamping and truncation.
inline void Unpack4(const SxRgbaBytes* src, __m128 out[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}
inline __m128i Pack4(const __m128 in[4]) {
    const __m128i a = _mm_packs_epi32(ToInts(PixelFloats(in[0])), ToInts(PixelFloats(in[1])));
    const __m128i b = _mm_packs_epi32(ToInts(PixelFloats(in[2])), ToInts(PixelFloats(in[3])));
    return _mm_packus_epi16(a, b);
}
inline void Store4(SxRgbaBytes* dst, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}
// A byte pixel's value as float after the clamping and truncation to bytes.
inline __m128 Truncated(__m128 v) {
    return _mm_cvtepi32_ps(ToInts(PixelFloats(v)));
}
#endif

// self*(1-f) + other*f on all four channels; g is 1-f.
inline SxRgbaBytes BlendedPixel(PixelFloats self, PixelFloats other, float f, float g) {
    return ToPixel(self * g + other * f);
}

// Replaces every value v by 255 * (1 - u*u) with u = 1 - clamp(1 - v/range, 0, 1)
// and range = high - low: black gives 255, values at or above range give 0.
// low enters only through range. A range of 0 turns every value, black
// included, into 0 (0/0 is not a number and FMax then yields 0).
void ThresholdImageSoft(SxImageAlphaByte* image, int32_t low, int32_t high);

// Maps each pixel's brightness L = (r+g+b)/765 onto the ramp black - colour -
// white (colour at L = 0.5) and mixes that into the pixel at `amount`. The
// pixel keeps its alpha up to the rounding of the final mix; colour's alpha
// plays no part.
void Sepia(SxImageRgbaBytes* image, SxRgbaBytes colour, float amount);

// As the one-colour Sepia, but the dark half of the brightness range (channel
// sums up to 382) ramps black - dark and the light half (383 and more) ramps
// light - white.
void Sepia(SxImageRgbaBytes* image, SxRgbaBytes dark, float amount, SxRgbaBytes light);

// Per colour channel c of base and grey g of top: a doubled multiply below the
// middle (c <= 127: g*c >> 7), a doubled screen above it; the three results
// are averaged to one grey, which is mixed with the base pixel so that the
// result holds `amount` of the grey and 1 - amount of base. Alpha is base's.
//
// Covers base's width and height. A top smaller than base reads as all-zero
// pixels outside its area; destination pixels outside the destination are
// skipped rather than written out of bounds. Destination and top may be the
// same buffer (each pixel is read before it is written and no other pixel of
// the destination is read); base may be the destination too.
void LinearLightScreenMode(SxImageRgbaBytes* destination, const SxImageRgbaBytes* base,
                           const SxImageRgbaBytes* top, float amount);
