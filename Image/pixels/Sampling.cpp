// Sampling at fractional positions, point and rectangle blits, resizing.
//
// The samplers are inline functions over (pixels, width, height) so that the
// blits call them per destination pixel without a member call. The blits
// compute the source position of every destination column once per blit (it
// depends on the column only, with exactly the per-pixel formula) and of every
// row once per row, then hand destination rows to RunRows.
#include "Imager.h"
#include "ImagerMath.h"
#include "Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace imager_detail;

namespace {

constexpr SxRgbaBytes kZeroPixel{0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Kernels

// Cubic convolution kernel with parameter -0.5.
inline float CubicWeight(float t) {
    float a = std::fabs(t);
    if (a < 1.0f)
        return 1.5f * a * a * a - 2.5f * a * a + 1.0f;
    return -0.5f * a * a * a + 2.5f * a * a - 4.0f * a + 2.0f;
}

inline int ClampIndex(int64_t i, int n) {
    return int(std::min<int64_t>(std::max<int64_t>(i, 0), n - 1));
}

// The clamped 4 x 4 neighbourhood of (trunc(x), trunc(y)) and the fractions.
struct Neighbourhood {
    int cols[4];
    int rows[4];
    float fx;
    float fy;
};
inline Neighbourhood MakeNeighbourhood(int w, int h, float x, float y) {
    Neighbourhood n;
    int tx = TruncInt(x);
    int ty = TruncInt(y);
    for (int i = 0; i < 4; ++i) {
        n.cols[i] = ClampIndex(int64_t(tx) - 1 + i, w);
        n.rows[i] = ClampIndex(int64_t(ty) - 1 + i, h);
    }
    n.fx = x - float(tx);
    n.fy = y - float(ty);
    return n;
}

// Sum over rows of (vertical weight * sum over columns of (horizontal weight * sample)) + 0.5.
inline uint8_t BicubicValue(const float s[4][4], const float wx[4], const float wy[4]) {
    float sum = 0.0f;
    for (int r = 0; r < 4; ++r) {
        float row = 0.0f;
        for (int c = 0; c < 4; ++c)
            row += wx[c] * s[r][c];
        sum += wy[r] * row;
    }
    return ClampByte(sum + 0.5f);
}

inline uint8_t C2Value(const float s[4][4], float fx, float fy) {
    float v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = C2Interpolate(fx, s[r][0], s[r][1], s[r][2], s[r][3]);
    return ClampByte(C2Interpolate(fy, v[0], v[1], v[2], v[3]) + 0.5f);
}

inline void CubicWeights(float f, float w[4]) {
    w[0] = CubicWeight(f + 1.0f);
    w[1] = CubicWeight(f);
    w[2] = CubicWeight(1.0f - f);
    w[3] = CubicWeight(2.0f - f);
}

// ---------------------------------------------------------------------------
// RGBA samplers

struct RgbaView {
    const SxRgbaBytes* p;
    int w;
    int h;
    SxRgbaBytes at(int x, int y) const { return p[x + int64_t(y) * w]; }
};

// Flat index trunc(width * y + x); positions outside the buffer read as zero.
inline SxRgbaBytes RgbaNearestFlat(const RgbaView& v, float x, float y) {
    int64_t i = TruncInt(float(v.w) * y + x);
    if (i < 0 || i >= int64_t(v.w) * v.h)
        return kZeroPixel;
    return v.p[i];
}

// The bilinear taps of position p along an axis of n samples: i0 = trunc(p)
// clamped into the buffer, its neighbour i1 (i0 itself at the last index),
// the fraction f = p - i0 and the 8-bit weight trunc(f * 256). Both
// samplers use these, and the blits compute them once per column and once
// per row. Clamping x0 changes nothing for x in [0, width - 1] and keeps
// any other x from reading outside the buffer; the 8-bit weight is bounded
// so that far positions cannot overflow the integer products.
struct BilinearTaps {
    int i0, i1;
    float f;
    int w8;
};
inline BilinearTaps MakeTaps(float p, int n) {
    BilinearTaps t;
    t.i0 = IMin(IMax(TruncInt(p), 0), n - 1);
    t.i1 = t.i0 < n - 1 ? t.i0 + 1 : t.i0;
    t.f = p - float(t.i0);
    t.w8 = IMin(IMax(TruncInt(t.f * 256.0f), -65536), 65536);
    return t;
}
std::vector<BilinearTaps> MakeTapsList(const std::vector<float>& positions, int n) {
    std::vector<BilinearTaps> out(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        out[i] = MakeTaps(positions[i], n);
    return out;
}

// Three truncating blends: top row at fx, bottom row at fx, then between them at fy.
inline SxRgbaBytes RgbaBilinearAt(const SxRgbaBytes* r0, const SxRgbaBytes* r1,
                                  const BilinearTaps& tx, float fy) {
    return Blend3Fast(r0[tx.i0], r0[tx.i1], r1[tx.i0], r1[tx.i1], tx.f, fy);
}
inline SxRgbaBytes RgbaBilinear(const RgbaView& v, float x, float y) {
    const BilinearTaps tx = MakeTaps(x, v.w), ty = MakeTaps(y, v.h);
    return RgbaBilinearAt(v.p + int64_t(ty.i0) * v.w, v.p + int64_t(ty.i1) * v.w, tx, ty.f);
}

// Loads the neighbourhood channel by channel: s[channel][row][col].
inline void LoadRgba(const RgbaView& v, const Neighbourhood& n, float s[4][4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            SxRgbaBytes p = v.at(n.cols[c], n.rows[r]);
            s[0][r][c] = float(p.alpha);
            s[1][r][c] = float(p.red);
            s[2][r][c] = float(p.green);
            s[3][r][c] = float(p.blue);
        }
}

inline SxRgbaBytes RgbaBicubic(const RgbaView& v, float x, float y) {
    Neighbourhood n = MakeNeighbourhood(v.w, v.h, x, y);
    float s[4][4][4];
    LoadRgba(v, n, s);
    float wx[4], wy[4];
    CubicWeights(n.fx, wx);
    CubicWeights(n.fy, wy);
    return SxRgbaBytes{BicubicValue(s[0], wx, wy), BicubicValue(s[1], wx, wy),
                       BicubicValue(s[2], wx, wy), BicubicValue(s[3], wx, wy)};
}

inline SxRgbaBytes RgbaC2(const RgbaView& v, float x, float y) {
    Neighbourhood n = MakeNeighbourhood(v.w, v.h, x, y);
    float s[4][4][4];
    LoadRgba(v, n, s);
    return SxRgbaBytes{C2Value(s[0], n.fx, n.fy), C2Value(s[1], n.fx, n.fy),
                       C2Value(s[2], n.fx, n.fy), C2Value(s[3], n.fx, n.fy)};
}

inline SxRgbaBytes RgbaSample(const RgbaView& v, float x, float y, int type) {
    switch (type) {
    case ScResizeNearest:
        return RgbaNearestFlat(v, x, y);
    case ScResizeBilinear:
        return RgbaBilinear(v, x, y);
    case ScResizeBicubic:
        return RgbaBicubic(v, x, y);
    default:
        return RgbaC2(v, x, y);
    }
}

// ---------------------------------------------------------------------------
// Single-channel samplers

struct GreyView {
    const SxAlphaByte* p;
    int w;
    int h;
    int at(int x, int y) const { return p[x + int64_t(y) * w]; }
};

inline SxAlphaByte GreyNearestFlat(const GreyView& v, float x, float y) {
    int64_t i = TruncInt(float(v.w) * y + x);
    if (i < 0 || i >= int64_t(v.w) * v.h)
        return 0;
    return v.p[i];
}

// Bilinear in 8-bit fixed point with rounding (unlike the RGBA bilinear).
inline SxAlphaByte GreyBilinearAt(const SxAlphaByte* r0, const SxAlphaByte* r1,
                                  const BilinearTaps& tx, int wy) {
    const int wx = tx.w8;
    const int top = ((r0[tx.i1] * wx + r0[tx.i0] * (256 - wx) + 127) >> 8) & 0xFF;
    const int bottom = ((r1[tx.i1] * wx + r1[tx.i0] * (256 - wx) + 127) >> 8) & 0xFF;
    return SxAlphaByte((bottom * wy + top * (256 - wy) + 127) >> 8);
}
inline SxAlphaByte GreyBilinear(const GreyView& v, float x, float y) {
    const BilinearTaps tx = MakeTaps(x, v.w), ty = MakeTaps(y, v.h);
    return GreyBilinearAt(v.p + int64_t(ty.i0) * v.w, v.p + int64_t(ty.i1) * v.w, tx, ty.w8);
}

inline SxAlphaByte GreyBicubic(const GreyView& v, float x, float y) {
    Neighbourhood n = MakeNeighbourhood(v.w, v.h, x, y);
    SxAlphaByte scratch[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            scratch[r * 4 + c] = SxAlphaByte(v.at(n.cols[c], n.rows[r]));
    float s[4][4];
    for (int i = 0; i < 16; ++i)
        s[i / 4][i % 4] = float(scratch[i]);
    float wx[4], wy[4];
    CubicWeights(n.fx, wx);
    CubicWeights(n.fy, wy);
    return BicubicValue(s, wx, wy);
}

inline SxAlphaByte GreySample(const GreyView& v, float x, float y, int type) {
    switch (type) {
    case ScResizeNearest:
        return GreyNearestFlat(v, x, y);
    case ScResizeBilinear:
        return GreyBilinear(v, x, y);
    default:
        return GreyBicubic(v, x, y);
    }
}

// ---------------------------------------------------------------------------
// Geometry of the rectangle blits

// The destination region of a scaled blit, both ends inclusive, clipped to self.
struct Region {
    int xs, xe, ys, ye;
    bool empty() const { return xe < xs || ye < ys; }
    int cols() const { return xe - xs + 1; }
    int rows() const { return ye - ys + 1; }
};
inline Region ClipRegion(const SxRect& d, int w, int h) {
    return Region{IMax(TruncInt(d.left), 0), IMin(TruncInt(d.right), w - 1),
                  IMax(TruncInt(d.top), 0), IMin(TruncInt(d.bottom), h - 1)};
}

// Source positions of the sampling blits: sLo + (i - dLo) * (sHi - sLo) * k.
inline float SamplePos(int i, float sLo, float sHi, float dLo, float k) {
    return sLo + (float(i) - dLo) * (sHi - sLo) * k;
}
std::vector<float> SamplePositions(int first, int last, float sLo, float sHi, float dLo, float k) {
    std::vector<float> out(size_t(last - first + 1));
    for (int i = first; i <= last; ++i)
        out[size_t(i - first)] = SamplePos(i, sLo, sHi, dLo, k);
    return out;
}

// The columns' source positions and bilinear taps of a sampling blit. A
// look's banded pass blits the same textures over every band with the same
// columns, so each thread keeps the last few it made and hands them out
// again for the same arguments (compared bit for bit).
struct ColumnSampling {
    std::vector<float> positions;
    std::vector<BilinearTaps> taps;
};
std::shared_ptr<const ColumnSampling> ColumnSamplingOf(int first, int last, float sLo, float sHi,
                                                       float dLo, float k, int sourceWidth) {
    struct Entry {
        std::array<uint32_t, 7> key;
        std::shared_ptr<const ColumnSampling> columns;
    };
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    const std::array<uint32_t, 7> key{
        uint32_t(first), uint32_t(last),       bits(sLo), bits(sHi), bits(dLo),
        bits(k),         uint32_t(sourceWidth)};
    constexpr size_t kKept = 4; // two textures and a border, and one more
    thread_local std::vector<Entry> kept;
    for (const Entry& e : kept)
        if (e.key == key)
            return e.columns;
    auto made = std::make_shared<ColumnSampling>();
    made->positions = SamplePositions(first, last, sLo, sHi, dLo, k);
    made->taps = MakeTapsList(made->positions, sourceWidth);
    if (kept.size() == kKept)
        kept.erase(kept.begin());
    kept.push_back(Entry{key, made});
    return made;
}

// Source indices of the nearest blit: trunc(sLo + (i - dLo) * (sHi - sLo) / n).
inline int NearestIndex(int i, float sLo, float sHi, float dLo, float n) {
    return TruncInt(sLo + (float(i) - dLo) * (sHi - sLo) / n);
}
std::vector<int> NearestIndices(int first, int last, float sLo, float sHi, float dLo, float n) {
    std::vector<int> out(size_t(last - first + 1));
    for (int i = first; i <= last; ++i)
        out[size_t(i - first)] = NearestIndex(i, sLo, sHi, dLo, n);
    return out;
}

// The area-average boxes along one axis: for destination index i the source
// indices lo..hi-1 inside the source, and count, the number of positions in
// the box including those outside the source (which count as zero).
struct Boxes {
    std::vector<int> lo, hi;
    std::vector<int64_t> count;
    int64_t maxCount = 0;
};
Boxes MakeBoxes(int first, int last, float sLo, float sHi, float dLo, float k, int srcN) {
    Boxes b;
    size_t n = size_t(last - first + 1);
    b.lo.resize(n);
    b.hi.resize(n);
    b.count.resize(n);
    for (int i = first; i <= last; ++i) {
        float f0 = sLo + (float(i) - dLo) * (sHi - sLo) * k;
        float f1 = sLo + (float(i + 1) - dLo) * (sHi - sLo) * k;
        if (!(f1 > f0))
            f1 = f0 + 1.0f;
        f1 = FMin(f1, float(srcN));
        int a = TruncInt(f0);
        // Integers sx with a <= sx < f1 (compared in float): a .. ceil(f1) - 1.
        int e = ExclusiveEnd(a, f1);
        size_t j = size_t(i - first);
        b.count[j] = std::max<int64_t>(0, int64_t(e) - a);
        b.lo[j] = IMin(IMax(a, 0), srcN);
        b.hi[j] = IMax(IMin(e, srcN), b.lo[j]);
        b.maxCount = std::max(b.maxCount, b.count[j]);
    }
    return b;
}

// Area average of a byte image with C interleaved channels into the region
// of dst. Each channel is summed over the box and multiplied by 1/n in float.
// When no box can reach 2^24 the float sums are exact integers, so they are
// accumulated as integers (any order gives the same bytes); otherwise every
// box is summed in float in row-major order.
template <int C>
void AreaAverage(uint8_t* dst, int dstW, const uint8_t* src, int srcW, int srcH, const Region& g,
                 SxRect s, SxRect d) {
    const float kx = 1.0f / (d.right - d.left);
    const float ky = 1.0f / (d.bottom - d.top);
    if (!std::isfinite(kx) || !std::isfinite(ky))
        return;
    const Boxes bx = MakeBoxes(g.xs, g.xe, s.left, s.right, d.left, kx, srcW);
    const Boxes by = MakeBoxes(g.ys, g.ye, s.top, s.bottom, d.top, ky, srcH);
    const int cols = g.cols();
    const bool exact = bx.maxCount * by.maxCount * 255 <= (int64_t(1) << 24);

    auto store = [](uint8_t* out, const float* sum, int64_t n) {
        if (n <= 0) { // an empty box (it lies past the source): all zero
            for (int c = 0; c < C; ++c)
                out[c] = 0;
            return;
        }
        const float inv = 1.0f / float(n);
        for (int c = 0; c < C; ++c)
            out[c] = ClampByte(sum[c] * inv);
    };

    RunRows(g.rows(), int64_t(cols) * int64_t(std::max<int64_t>(1, by.maxCount)),
            [&](int64_t b, int64_t e) {
                std::vector<uint32_t> acc(exact ? size_t(cols) * C : 0);
                for (int64_t r = b; r < e; ++r) {
                    const int y = g.ys + int(r);
                    uint8_t* out = dst + (int64_t(y) * dstW + g.xs) * C;
                    const int ylo = by.lo[size_t(r)], yhi = by.hi[size_t(r)];
                    const int64_t ny = by.count[size_t(r)];
                    if (exact) {
                        std::fill(acc.begin(), acc.end(), 0u);
                        for (int sy = ylo; sy < yhi; ++sy) {
                            const uint8_t* row = src + int64_t(sy) * srcW * C;
                            uint32_t* a = acc.data();
                            for (int j = 0; j < cols; ++j, a += C) {
                                const uint8_t* p = row + int64_t(bx.lo[size_t(j)]) * C;
                                const uint8_t* pe = row + int64_t(bx.hi[size_t(j)]) * C;
#if defined(__SSE2__)
                                if constexpr (C == 4) {
                                    // Four 32-bit channel sums in one register.
                                    const __m128i z = _mm_setzero_si128();
                                    __m128i t =
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
                                    for (; p < pe; p += 4) {
                                        int32_t w;
                                        std::memcpy(&w, p, 4);
                                        __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(w), z);
                                        t = _mm_add_epi32(t, _mm_unpacklo_epi16(v, z));
                                    }
                                    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), t);
                                    continue;
                                }
#endif
                                uint32_t t[C] = {};
                                for (; p < pe; p += C)
                                    for (int c = 0; c < C; ++c)
                                        t[c] += p[c];
                                for (int c = 0; c < C; ++c)
                                    a[c] += t[c];
                            }
                        }
                        for (int j = 0; j < cols; ++j) {
                            float sum[C];
                            for (int c = 0; c < C; ++c)
                                sum[c] = float(acc[size_t(j) * C + c]);
                            store(out + int64_t(j) * C, sum, ny * bx.count[size_t(j)]);
                        }
                    } else {
                        for (int j = 0; j < cols; ++j) {
                            float sum[C] = {};
                            for (int sy = ylo; sy < yhi; ++sy) {
                                const uint8_t* row = src + int64_t(sy) * srcW * C;
                                for (int sx = bx.lo[size_t(j)]; sx < bx.hi[size_t(j)]; ++sx)
                                    for (int c = 0; c < C; ++c)
                                        sum[c] += float(row[int64_t(sx) * C + c]);
                            }
                            store(out + int64_t(j) * C, sum, ny * bx.count[size_t(j)]);
                        }
                    }
                }
            });
}

// Area average of the unrounded greys of an RGBA source, summed in float in
// row-major order over each box.
void GreyAreaAverage(SxAlphaByte* dst, int dstW, const SxRgbaBytes* src, int srcW, int srcH,
                     const Region& g, SxRect s, SxRect d) {
    const float kx = 1.0f / (d.right - d.left);
    const float ky = 1.0f / (d.bottom - d.top);
    if (!std::isfinite(kx) || !std::isfinite(ky))
        return;
    const Boxes bx = MakeBoxes(g.xs, g.xe, s.left, s.right, d.left, kx, srcW);
    const Boxes by = MakeBoxes(g.ys, g.ye, s.top, s.bottom, d.top, ky, srcH);
    const int cols = g.cols();
    RunRows(g.rows(), int64_t(cols) * std::max<int64_t>(1, by.maxCount), [&](int64_t b, int64_t e) {
        for (int64_t r = b; r < e; ++r) {
            SxAlphaByte* out = dst + int64_t(g.ys + int(r)) * dstW + g.xs;
            for (int j = 0; j < cols; ++j) {
                int64_t n = by.count[size_t(r)] * bx.count[size_t(j)];
                if (n <= 0) {
                    out[j] = 0;
                    continue;
                }
                float sum = 0.0f;
                for (int sy = by.lo[size_t(r)]; sy < by.hi[size_t(r)]; ++sy) {
                    const SxRgbaBytes* row = src + int64_t(sy) * srcW;
                    for (int sx = bx.lo[size_t(j)]; sx < bx.hi[size_t(j)]; ++sx) {
                        SxRgbaBytes p = row[sx];
                        sum += float(p.red + p.green + p.blue) / 3.0f;
                    }
                }
                out[j] = ClampByte(sum * (1.0f / float(n)));
            }
        }
    });
}

// Copies rectangle r of src (inclusive right and bottom) to the point, with the
// offsets (dx, dy) already computed; returns false when the region is the
// whole source at the origin of an equal-sized destination (a block copy).
template <class T>
bool PointBlit(T* dst, int dstW, int dstH, const T* src, int srcW, int srcH, int px, int py, int dx,
               int dy, SxRect r) {
    int64_t xs = std::max<int64_t>({px, 0, dx});
    int64_t xe = std::min<int64_t>(
        {TruncInt(float(dx) + r.right), int64_t(dstW) - 1, int64_t(dx) + srcW - 1});
    int64_t ys = std::max<int64_t>({py, 0, dy});
    int64_t ye = std::min<int64_t>(
        {TruncInt(float(dy) + r.bottom), int64_t(dstH) - 1, int64_t(dy) + srcH - 1});
    if (srcW == dstW && srcH == dstH && px == 0 && py == 0 && xs == 0 && ys == 0 &&
        xe == srcW - 1 && ye == srcH - 1)
        return false;
    if (xe < xs || ye < ys)
        return true;
    const size_t bytes = size_t(xe - xs + 1) * sizeof(T);
    RunRows(ye - ys + 1, xe - xs + 1, [&](int64_t b, int64_t e) {
        for (int64_t y = ys + b; y < ys + e; ++y)
            std::memcpy(dst + y * dstW + xs, src + (y - dy) * srcW + (xs - dx), bytes);
    });
    return true;
}

// The skeleton every scaled blit shares: clip the destination rectangle,
// work out the source position of every column once and of every row once
// per row, and hand rows to the sampler of the pixel types at hand. A
// sampler provides
//   Out                          the destination pixel type
//   kHasC2                       whether ScResizeC2 draws (else nothing is drawn)
//   nearestRow(out, sx, cols, sy)          from source indices
//   bilinearRow(out, taps, cols, rowTaps)  from the bilinear taps
//   bicubicRow(out, mx, cols, my) / c2Row  from source positions
//   average(dst, dstW, region, s, d)       the area average of the region
template <class Sampler>
void ScaledBlit(typename Sampler::Out* dst, int dstW, int dstH, SxRect s, SxRect d,
                ScImageResizeType type, const Sampler& k) {
    using Out = typename Sampler::Out;
    const int dw = TruncInt(d.right - d.left), dh = TruncInt(d.bottom - d.top);
    const Region g = ClipRegion(d, dstW, dstH);
    if (g.empty())
        return;
    const int cols = g.cols();

    switch (type) {
    case ScResizeNearest: {
        const float nx = float(IMax(dw, 1)), ny = float(IMax(dh, 1));
        const std::vector<int> sx = NearestIndices(g.xs, g.xe, s.left, s.right, d.left, nx);
        RunRows(g.rows(), cols, [&](int64_t b, int64_t e) {
            const Sampler local = k; // a private copy: no store can alias it
            for (int64_t r = b; r < e; ++r) {
                const int y = g.ys + int(r);
                const int sy = NearestIndex(y, s.top, s.bottom, d.top, ny);
                local.nearestRow(dst + int64_t(y) * dstW + g.xs, sx.data(), cols, sy);
            }
        });
        return;
    }
    case ScResizeC2:
        if constexpr (!Sampler::kHasC2)
            return;
        [[fallthrough]];
    case ScResizeBilinear:
    case ScResizeBicubic: {
        const float kx = 1.0f / float(IMax(dw, 1)), ky = 1.0f / float(IMax(dh, 1));
        const std::shared_ptr<const ColumnSampling> columns =
            ColumnSamplingOf(g.xs, g.xe, s.left, s.right, d.left, kx, k.sourceWidth());
        const std::vector<float>& mx = columns->positions;
        const std::vector<BilinearTaps>& tx = columns->taps;
        const int srcH = k.sourceHeight();
        RunRows(g.rows(), cols, [&, dst, dstW, cols, srcH](int64_t b, int64_t e) {
            const BilinearTaps* taps = tx.data();
            const Sampler local = k;
            for (int64_t r = b; r < e; ++r) {
                const int y = g.ys + int(r);
                const float my = SamplePos(y, s.top, s.bottom, d.top, ky);
                Out* out = dst + int64_t(y) * dstW + g.xs;
                if (type == ScResizeBilinear)
                    local.bilinearRow(out, taps, cols, MakeTaps(my, srcH));
                else if (type == ScResizeBicubic)
                    local.bicubicRow(out, mx.data(), cols, my);
                else if constexpr (Sampler::kHasC2)
                    local.c2Row(out, mx.data(), cols, my);
            }
        });
        return;
    }
    case ScResizeAverage:
        k.average(dst, dstW, g, s, d);
        return;
    default:
        return; // ScResizeAuto and unknown types draw nothing
    }
}

// RGBA into RGBA.
struct RgbaSampler {
    using Out = SxRgbaBytes;
    static constexpr bool kHasC2 = true;
    RgbaView src;
    int sourceWidth() const { return src.w; }
    int sourceHeight() const { return src.h; }
    void nearestRow(SxRgbaBytes* out, const int* sx, int cols, int sy) const {
        if (sy < 0 || sy >= src.h) {
            std::fill(out, out + cols, kZeroPixel);
            return;
        }
        for (int j = 0; j < cols; ++j) {
            const int x = sx[j];
            out[j] = x >= 0 && x < src.w ? src.at(x, sy) : kZeroPixel;
        }
    }
    void bilinearRow(SxRgbaBytes* out, const BilinearTaps* taps, int cols,
                     const BilinearTaps& ty) const {
        const SxRgbaBytes* r0 = src.p + int64_t(ty.i0) * src.w;
        const SxRgbaBytes* r1 = src.p + int64_t(ty.i1) * src.w;
        for (int j = 0; j < cols; ++j)
            out[j] = RgbaBilinearAt(r0, r1, taps[j], ty.f);
    }
    void bicubicRow(SxRgbaBytes* out, const float* mx, int cols, float my) const {
        for (int j = 0; j < cols; ++j)
            out[j] = RgbaBicubic(src, mx[j], my);
    }
    void c2Row(SxRgbaBytes* out, const float* mx, int cols, float my) const {
        for (int j = 0; j < cols; ++j)
            out[j] = RgbaC2(src, mx[j], my);
    }
    void average(SxRgbaBytes* dst, int dstW, const Region& g, SxRect s, SxRect d) const {
        AreaAverage<4>(reinterpret_cast<uint8_t*>(dst), dstW,
                       reinterpret_cast<const uint8_t*>(src.p), src.w, src.h, g, s, d);
    }
};

// One channel into one channel; positions outside the source read as 0
// rather than outside memory.
struct GreySampler {
    using Out = SxAlphaByte;
    static constexpr bool kHasC2 = false;
    GreyView src;
    int sourceWidth() const { return src.w; }
    int sourceHeight() const { return src.h; }
    void nearestRow(SxAlphaByte* out, const int* sx, int cols, int sy) const {
        for (int j = 0; j < cols; ++j) {
            const int x = sx[j];
            out[j] = x >= 0 && x < src.w && sy >= 0 && sy < src.h ? SxAlphaByte(src.at(x, sy)) : 0;
        }
    }
    void bilinearRow(SxAlphaByte* out, const BilinearTaps* taps, int cols,
                     const BilinearTaps& ty) const {
        const SxAlphaByte* r0 = src.p + int64_t(ty.i0) * src.w;
        const SxAlphaByte* r1 = src.p + int64_t(ty.i1) * src.w;
        const int wy = ty.w8;
        for (int j = 0; j < cols; ++j)
            out[j] = GreyBilinearAt(r0, r1, taps[j], wy);
    }
    void bicubicRow(SxAlphaByte* out, const float* mx, int cols, float my) const {
        for (int j = 0; j < cols; ++j)
            out[j] = GreyBicubic(src, mx[j], my);
    }
    void average(SxAlphaByte* dst, int dstW, const Region& g, SxRect s, SxRect d) const {
        AreaAverage<1>(dst, dstW, src.p, src.w, src.h, g, s, d);
    }
};

// RGBA into its greys: each sample of the RGBA source, then its grey.
struct RgbaToGreySampler {
    using Out = SxAlphaByte;
    static constexpr bool kHasC2 = false;
    const SxImageRgbaBytes* image;
    RgbaView src;
    int sourceWidth() const { return src.w; }
    int sourceHeight() const { return src.h; }
    void nearestRow(SxAlphaByte* out, const int* sx, int cols, int sy) const {
        for (int j = 0; j < cols; ++j)
            out[j] = GreyOf(image->GetPixel(sx[j], sy));
    }
    void bilinearRow(SxAlphaByte* out, const BilinearTaps* taps, int cols,
                     const BilinearTaps& ty) const {
        const SxRgbaBytes* r0 = src.p + int64_t(ty.i0) * src.w;
        const SxRgbaBytes* r1 = src.p + int64_t(ty.i1) * src.w;
        for (int j = 0; j < cols; ++j)
            out[j] = GreyOf(RgbaBilinearAt(r0, r1, taps[j], ty.f));
    }
    void bicubicRow(SxAlphaByte* out, const float* mx, int cols, float my) const {
        for (int j = 0; j < cols; ++j)
            out[j] = GreyOf(RgbaBicubic(src, mx[j], my));
    }
    void average(SxAlphaByte* dst, int dstW, const Region& g, SxRect s, SxRect d) const {
        GreyAreaAverage(dst, dstW, src.p, src.w, src.h, g, s, d);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Public samplers

float C2Interpolate(float t, float p0, float p1, float p2, float p3) {
    float s = (3.0f - 2.0f * t) * (t * t);
    float a = p0 + (t + 1.0f) * 0.5f * (p2 - p0) + (1.0f - t * t * t) * (p1 - 0.5f * (p0 + p2));
    float u = 1.0f - t;
    float b = p1 + 0.5f * t * (p3 - p1) + (1.0f - u * u * u) * (p2 - 0.5f * (p1 + p3));
    return (1.0f - s) * a + s * b;
}

SxRgbaBytes SxImageRgbaBytes::GetInterpolatedPixel(float x, float y, ScImageResizeType type) const {
    if (!pixels || width <= 0 || height <= 0)
        return kZeroPixel;
    return RgbaSample(RgbaView{pixels, width, height}, x, y, type);
}

SxAlphaByte SxImageAlphaByte::GetInterpolatedPixel(float x, float y, ScImageResizeType type) const {
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    return GreySample(GreyView{pixels, width, height}, x, y, type);
}

// ---------------------------------------------------------------------------
// RGBA blits

void SxImageRgbaBytes::Blit(const SxImageRgbaBytes* source, SxRect r, SxPoint p) {
    if (!source || !source->pixels || !pixels)
        return;
    if (source == this) { // overlapping rows: work from a private copy
        SxImageRgbaBytes copy(this);
        if (copy.pixels)
            Blit(&copy, r, p);
        return;
    }
    const int px = TruncInt(p.x);
    const int py = TruncInt(p.y);
    const int dx = TruncInt(float(px) - r.left);
    const int dy = TruncInt(float(py) - r.top);
    if (!PointBlit(pixels, width, height, source->pixels, source->width, source->height, px, py, dx,
                   dy, r))
        Copy(source);
}

void SxImageRgbaBytes::Blit(const SxImageRgbaBytes* source, SxRect s, SxRect d,
                            ScImageResizeType type) {
    if (!source || !source->pixels || !pixels)
        return;
    if (source == this) {
        SxImageRgbaBytes copy(this);
        if (copy.pixels)
            Blit(&copy, s, d, type);
        return;
    }
    const int sw = TruncInt(s.right - s.left), sh = TruncInt(s.bottom - s.top);
    const int dw = TruncInt(d.right - d.left), dh = TruncInt(d.bottom - d.top);
    if (sw == dw && sh == dh) {
        Blit(source, SxRect{s.left, s.top, s.left + float(sw), s.top + float(sh)},
             SxPoint{d.left, d.top});
        return;
    }
    ScaledBlit(pixels, width, height, s, d, type,
               RgbaSampler{RgbaView{source->pixels, source->width, source->height}});
}

void SxImageRgbaBytes::Resize(int32_t newWidth, int32_t newHeight, ScImageResizeType type) {
    // The new pixels are made in a buffer of their own, then taken over.
    SxImageRgbaBytes fresh(newWidth, newHeight);
    if (type == ScResizeAuto) {
        if (newWidth < width)
            type = ScResizeBilinear;
        else if (newWidth > width)
            type = ScResizeAverage;
    }
    if (fresh.pixels)
        fresh.Blit(this, SxRect{0, 0, float(width), float(height)},
                   SxRect{0, 0, float(newWidth), float(newHeight)}, type);
    if (ownsPixels)
        freePixels(pixels);
    // A size that could not be allocated leaves an empty buffer (null pixels).
    pixels = fresh.pixels;
    width = fresh.width;
    height = fresh.height;
    ownsPixels = true;
    fresh.pixels = nullptr;
    fresh.ownsPixels = false;
}

// ---------------------------------------------------------------------------
// Single-channel blits

void SxImageAlphaByte::Blit(const SxImageAlphaByte* source, SxRect r, SxPoint p) {
    if (!source || !source->pixels || !pixels)
        return;
    if (source == this) {
        SxImageAlphaByte copy(width, height);
        if (!copy.pixels)
            return;
        copy.Copy(this);
        Blit(&copy, r, p);
        return;
    }
    // Unlike the RGBA form the offsets come from the untruncated point.
    const int px = TruncInt(p.x);
    const int py = TruncInt(p.y);
    const int dx = TruncInt(p.x - r.left);
    const int dy = TruncInt(p.y - r.top);
    if (!PointBlit(pixels, width, height, source->pixels, source->width, source->height, px, py, dx,
                   dy, r))
        Copy(source);
}

void SxImageAlphaByte::Blit(const SxImageAlphaByte* source, SxRect s, SxRect d,
                            ScImageResizeType type) {
    if (!source || !source->pixels || !pixels)
        return;
    if (source == this) {
        SxImageAlphaByte copy(width, height);
        if (!copy.pixels)
            return;
        copy.Copy(this);
        Blit(&copy, s, d, type);
        return;
    }
    const int sw = TruncInt(s.right - s.left), sh = TruncInt(s.bottom - s.top);
    const int dw = TruncInt(d.right - d.left), dh = TruncInt(d.bottom - d.top);
    if (sw == dw && sh == dh) {
        Blit(source, SxRect{s.left, s.top, s.left + float(sw), s.top + float(sh)},
             SxPoint{d.left, d.top});
        return;
    }
    ScaledBlit(pixels, width, height, s, d, type,
               GreySampler{GreyView{source->pixels, source->width, source->height}});
}

void SxImageAlphaByte::Blit(const SxImageRgbaBytes* source, SxRect s, SxRect d,
                            ScImageResizeType type) {
    if (!source || !source->pixels || !pixels)
        return;
    const int sw = TruncInt(s.right - s.left), sh = TruncInt(s.bottom - s.top);
    const int dw = TruncInt(d.right - d.left), dh = TruncInt(d.bottom - d.top);
    const RgbaView src{source->pixels, source->width, source->height};
    if (sw == dw && sh == dh) {
        // Converted in place: right and bottom exclusive, the destination
        // position unused. Clipped to self; outside the source reads as 0.
        const int y0 = IMax(TruncInt(s.top), 0), x0 = IMax(TruncInt(s.left), 0);
        const int y1 = IMin(ExclusiveEnd(TruncInt(s.top), s.bottom), height);
        const int x1 = IMin(ExclusiveEnd(TruncInt(s.left), s.right), width);
        if (x1 <= x0 || y1 <= y0)
            return;
        RunRows(y1 - y0, x1 - x0, [&](int64_t b, int64_t e) {
            for (int64_t y = y0 + b; y < y0 + e; ++y) {
                SxAlphaByte* out = GetRowPtr(int(y));
                for (int x = x0; x < x1; ++x)
                    out[x] = GreyOf(source->GetPixel(x, int(y)));
            }
        });
        return;
    }
    // An enlarged texture's bilinear is three truncating blends: along the row
    // in the source rows above and below, then between the two. The first two
    // depend on the source row alone, so each source row's is made once and
    // kept while the next destination rows use it (two to three rows from
    // each). Everything else (a shrunk texture uses every source row once)
    // takes the shared blit.
    if (type == ScResizeBilinear && float(src.h) < d.bottom - d.top) {
        const Region g = ClipRegion(d, width, height);
        if (g.empty())
            return;
        const int cols = g.cols();
        const float kx = 1.0f / float(IMax(dw, 1)), ky = 1.0f / float(IMax(dh, 1));
        const std::shared_ptr<const ColumnSampling> columns =
            ColumnSamplingOf(g.xs, g.xe, s.left, s.right, d.left, kx, src.w);
        const std::vector<BilinearTaps>& tx = columns->taps;
        SxAlphaByte* const dst = pixels;
        const int dstW = width;
        RunRows(g.rows(), cols, [&, dst, dstW, src, cols](int64_t b, int64_t e) {
            const BilinearTaps* taps = tx.data();
            std::vector<SxRgbaBytes> along[2];
            int alongRow[2] = {-1, -1};
            auto alongRowOf = [&](int sy, int keep) -> const SxRgbaBytes* {
                for (int k = 0; k < 2; ++k)
                    if (alongRow[k] == sy)
                        return along[k].data();
                const int k = alongRow[0] == keep ? 1 : 0;
                along[k].resize(size_t(cols));
                const SxRgbaBytes* p = src.p + int64_t(sy) * src.w;
                for (int j = 0; j < cols; ++j)
                    along[k][size_t(j)] = BlendPixelFast(p[taps[j].i0], p[taps[j].i1], taps[j].f);
                alongRow[k] = sy;
                return along[k].data();
            };
            for (int64_t r = b; r < e; ++r) {
                const int y = g.ys + int(r);
                const float my = SamplePos(y, s.top, s.bottom, d.top, ky);
                SxAlphaByte* out = dst + int64_t(y) * dstW + g.xs;
                const BilinearTaps ty = MakeTaps(my, src.h);
                const SxRgbaBytes* top = alongRowOf(ty.i0, ty.i1);
                const SxRgbaBytes* bottom = alongRowOf(ty.i1, ty.i0);
                GreyOfBlendedRow(out, top, bottom, cols, ty.f);
            }
        });
        return;
    }
    ScaledBlit(pixels, width, height, s, d, type, RgbaToGreySampler{source, src});
}
