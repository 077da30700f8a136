// HDR pictures (the PQ and HLG transfers of BT.2100) brought to SDR sRGB.
//
// The code values become display light in nits: PQ's by its EOTF, HLG's by
// its inverse OETF and the OOTF of a 1000-nit display (gamma 1.2), which
// puts HLG's reference white (75 % signal) at 203 nits like PQ's. The
// brightest colour of each pixel (its largest channel) then goes through the
// BT.2390 EETF, which keeps light up to its knee as it is and rolls the rest
// off smoothly so that the picture's own peak meets the SDR peak; the SDR
// peak is BT.2408's HDR reference white, 203 nits, so graphics white and
// diffuse white come out near full scale and highlights above it keep their
// gradation instead of clipping. All three channels are scaled alike (hue and
// saturation are kept), converted from the file's primaries to sRGB's in
// linear light, clipped to the sRGB gamut and encoded with the sRGB curve.
#include "CodecInternal.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace codec {
namespace {

constexpr double kReferenceWhite = 203.0; // nits: BT.2408's HDR reference white

// BT.2100 PQ: normalised signal (0..1) to nits and back.
constexpr double kM1 = 2610.0 / 16384.0, kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0, kC2 = 2413.0 / 4096.0 * 32.0, kC3 = 2392.0 / 4096.0 * 32.0;

double PqToNits(double e) {
    const double p = std::pow(std::clamp(e, 0.0, 1.0), 1.0 / kM2);
    return 10000.0 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1.0 / kM1);
}

double NitsToPq(double nits) {
    const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * y) / (1.0 + kC3 * y), kM2);
}

// BT.2100 HLG: signal (0..1) to normalised scene light (0..1).
double HlgToScene(double e) {
    constexpr double a = 0.17883277, b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    e = std::clamp(e, 0.0, 1.0);
    return e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
}

// The BT.2390 EETF from [0, peak] nits to [0, kReferenceWhite] nits, in the
// PQ domain with black at 0.
struct Eetf {
    double sourcePq = 1.0; // the picture's peak, in PQ
    double maxLum = 1.0;   // the target peak relative to it
    double knee = 1.0;     // where the roll-off starts (relative)

    explicit Eetf(double peakNits) {
        sourcePq = NitsToPq(peakNits);
        maxLum = NitsToPq(kReferenceWhite) / sourcePq;
        knee = 1.5 * maxLum - 0.5;
    }
    double operator()(double nits) const {
        if (maxLum >= 1.0)
            return nits; // nothing above the SDR peak: kept as it is
        const double e1 = NitsToPq(nits) / sourcePq;
        if (e1 < knee)
            return nits;
        const double t = (std::min(e1, 1.0) - knee) / (1.0 - knee);
        const double t2 = t * t, t3 = t2 * t;
        const double e2 = (2.0 * t3 - 3.0 * t2 + 1.0) * knee + (t3 - 2.0 * t2 + t) * (1.0 - knee) +
                          (-2.0 * t3 + 3.0 * t2) * maxLum;
        return PqToNits(e2 * sourcePq);
    }
};

bool Rgb2Xyz(const double xy[6], const double white[2], double m[9]) {
    double p[9]; // columns: the primaries' XYZ at Y = 1
    for (int c = 0; c < 3; ++c) {
        const double x = xy[c * 2], y = xy[c * 2 + 1];
        if (y <= 0)
            return false;
        p[0 + c] = x / y;
        p[3 + c] = 1.0;
        p[6 + c] = (1.0 - x - y) / y;
    }
    if (white[1] <= 0)
        return false;
    const double w[3] = {white[0] / white[1], 1.0, (1.0 - white[0] - white[1]) / white[1]};
    // Scale each primary so that they add up to the white.
    const double det = p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) +
                       p[2] * (p[3] * p[7] - p[4] * p[6]);
    if (std::abs(det) < 1e-12)
        return false;
    double inv[9];
    inv[0] = (p[4] * p[8] - p[5] * p[7]) / det;
    inv[1] = (p[2] * p[7] - p[1] * p[8]) / det;
    inv[2] = (p[1] * p[5] - p[2] * p[4]) / det;
    inv[3] = (p[5] * p[6] - p[3] * p[8]) / det;
    inv[4] = (p[0] * p[8] - p[2] * p[6]) / det;
    inv[5] = (p[2] * p[3] - p[0] * p[5]) / det;
    inv[6] = (p[3] * p[7] - p[4] * p[6]) / det;
    inv[7] = (p[1] * p[6] - p[0] * p[7]) / det;
    inv[8] = (p[0] * p[4] - p[1] * p[3]) / det;
    for (int r = 0; r < 3; ++r) {
        const double s = inv[r * 3] * w[0] + inv[r * 3 + 1] * w[1] + inv[r * 3 + 2] * w[2];
        for (int k = 0; k < 3; ++k)
            m[k * 3 + r] = p[k * 3 + r] * s;
    }
    return true;
}

// Linear light in the file's primaries to linear sRGB (both with D65 white,
// as BT.2020, BT.709 and Display P3 have).
bool ToSrgbMatrix(const double primaries[6], const double white[2], double m[9]) {
    static const double kSrgb[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    static const double kD65[2] = {0.3127, 0.3290};
    double from[9], to[9];
    if (!Rgb2Xyz(primaries, white, from) || !Rgb2Xyz(kSrgb, kD65, to))
        return false;
    const double det = to[0] * (to[4] * to[8] - to[5] * to[7]) -
                       to[1] * (to[3] * to[8] - to[5] * to[6]) +
                       to[2] * (to[3] * to[7] - to[4] * to[6]);
    double inv[9];
    inv[0] = (to[4] * to[8] - to[5] * to[7]) / det;
    inv[1] = (to[2] * to[7] - to[1] * to[8]) / det;
    inv[2] = (to[1] * to[5] - to[2] * to[4]) / det;
    inv[3] = (to[5] * to[6] - to[3] * to[8]) / det;
    inv[4] = (to[0] * to[8] - to[2] * to[6]) / det;
    inv[5] = (to[2] * to[3] - to[0] * to[5]) / det;
    inv[6] = (to[3] * to[7] - to[4] * to[6]) / det;
    inv[7] = (to[1] * to[6] - to[0] * to[7]) / det;
    inv[8] = (to[0] * to[4] - to[1] * to[3]) / det;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] =
                inv[r * 3] * from[c] + inv[r * 3 + 1] * from[3 + c] + inv[r * 3 + 2] * from[6 + c];
    return true;
}

// The sRGB curve from a fine table of linear light.
struct SrgbEncoder {
    static constexpr int kSteps = 1 << 16;
    std::vector<uint8_t> table;
    SrgbEncoder() : table(kSteps + 1) {
        for (int i = 0; i <= kSteps; ++i) {
            const double v = double(i) / kSteps;
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            table[size_t(i)] = uint8_t(std::clamp(std::lround(e * 255.0), 0L, 255L));
        }
    }
    uint8_t operator()(double v) const {
        return table[size_t(std::clamp(v, 0.0, 1.0) * kSteps + 0.5)];
    }
};

} // namespace

bool ToneMapHdr(const uint8_t* plane, int stride, int bits, int channels, int transfer,
                const double primaries[6], const double white[2], SxImageRgbaBytes* image) {
    if ((transfer != kTransferPq && transfer != kTransferHlg) || bits < 8 || bits > 16 ||
        (channels != 3 && channels != 4) || !image)
        return false;
    double m[9];
    if (!ToSrgbMatrix(primaries, white, m))
        return false;
    const int maxCode = (1 << bits) - 1;
    const int w = image->width, h = image->height;
    auto sample = [&](int x, int y, int c) {
        const uint8_t* p = plane + int64_t(y) * stride + (int64_t(x) * channels + c) * 2;
        return std::min(int(p[0] | p[1] << 8), maxCode);
    };
    // Display light of each code value: PQ's directly; HLG's scene light,
    // which the OOTF turns into display light per pixel.
    std::vector<double> light(size_t(maxCode) + 1);
    for (int v = 0; v <= maxCode; ++v)
        light[size_t(v)] = transfer == kTransferPq ? PqToNits(double(v) / maxCode)
                                                   : HlgToScene(double(v) / maxCode);
    constexpr double kHlgPeak = 1000.0, kHlgGamma = 1.2;
    auto display = [&](int r, int g, int b, double out[3]) {
        out[0] = light[size_t(r)];
        out[1] = light[size_t(g)];
        out[2] = light[size_t(b)];
        if (transfer == kTransferHlg) {
            const double ys = 0.2627 * out[0] + 0.6780 * out[1] + 0.0593 * out[2];
            const double scale = kHlgPeak * std::pow(std::max(ys, 0.0), kHlgGamma - 1.0);
            for (int c = 0; c < 3; ++c)
                out[c] *= scale;
        }
    };
    // The picture's own peak: the roll-off spends the SDR range on the light
    // the picture has.
    std::vector<double> rowPeaks(size_t(h), 0.0);
    ParallelRanges(h, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            double peak = 0;
            for (int x = 0; x < w; ++x) {
                double d[3];
                display(sample(x, int(y), 0), sample(x, int(y), 1), sample(x, int(y), 2), d);
                peak = std::max({peak, d[0], d[1], d[2]});
            }
            rowPeaks[size_t(y)] = peak;
        }
    });
    double peak = kReferenceWhite;
    for (double p : rowPeaks)
        peak = std::max(peak, p);
    const Eetf eetf(std::min(peak, 10000.0));
    static const SrgbEncoder encode;
    ParallelRanges(h, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* out = image->GetRowPtr(int(y));
            for (int x = 0; x < w; ++x) {
                double d[3];
                display(sample(x, int(y), 0), sample(x, int(y), 1), sample(x, int(y), 2), d);
                const double brightest = std::max({d[0], d[1], d[2]});
                const double scale =
                    brightest > 0 ? eetf(brightest) / brightest / kReferenceWhite : 0.0;
                double lin[3];
                for (int r = 0; r < 3; ++r)
                    lin[r] = (m[r * 3] * d[0] + m[r * 3 + 1] * d[1] + m[r * 3 + 2] * d[2]) * scale;
                const uint8_t alpha =
                    channels == 4 ? uint8_t((sample(x, int(y), 3) * 255 + maxCode / 2) / maxCode)
                                  : 255;
                out[x] = SxRgbaBytes::Make(alpha, encode(lin[0]), encode(lin[1]), encode(lin[2]));
            }
        }
    });
    return true;
}

} // namespace codec
