// Colour profiles with Little CMS: embedded profiles converted to sRGB
// (relative colorimetric with black-point compensation), recognised sRGB
// profiles left alone, and the sRGB profile saved files carry.
//
// A photo without a profile, or with one that describes sRGB, keeps exactly
// the bytes its decoder produced: the conversion runs only for profiles that
// change some colour.
#include "CodecInternal.h"
#include "Parallel.h"

#include <emmintrin.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace codec {
namespace {

// A parsed profile, closed on scope exit.
struct Profile {
    cmsHPROFILE h = nullptr;
    explicit Profile(cmsHPROFILE p) : h(p) {}
    ~Profile() {
        if (h)
            cmsCloseProfile(h);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

struct Transform {
    cmsHTRANSFORM h = nullptr;
    explicit Transform(cmsHTRANSFORM t) : h(t) {}
    ~Transform() {
        if (h)
            cmsDeleteTransform(h);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

// Little CMS reports a broken profile through its log handler as well as by
// failing; the failure is what counts here.
void QuietLog(cmsContext, cmsUInt32Number, const char*) {}

void SilenceLittleCms() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(QuietLog); });
}

// Opens a profile, refusing one that claims more bytes than its block holds
// (the parser would trust offsets measured from a length that lies); padding
// after a profile is ignored.
// Whether a profile's colour-space field (bytes 16 to 19) is one of the
// signatures Little CMS names. Any other is a broken profile, and reading it
// through the library's enumeration would hold a value the type cannot.
bool KnownColourSpace(const std::vector<uint8_t>& icc) {
    const uint32_t field = uint32_t(icc[16]) << 24 | uint32_t(icc[17]) << 16 |
                           uint32_t(icc[18]) << 8 | uint32_t(icc[19]);
    static const uint32_t kKnown[] = {
        cmsSigXYZData,     cmsSigLabData,     cmsSigLuvData,     cmsSigYCbCrData,
        cmsSigYxyData,     cmsSigRgbData,     cmsSigGrayData,    cmsSigHsvData,
        cmsSigHlsData,     cmsSigCmykData,    cmsSigCmyData,     cmsSigMCH1Data,
        cmsSigMCH2Data,    cmsSigMCH3Data,    cmsSigMCH4Data,    cmsSigMCH5Data,
        cmsSigMCH6Data,    cmsSigMCH7Data,    cmsSigMCH8Data,    cmsSigMCH9Data,
        cmsSigMCHAData,    cmsSigMCHBData,    cmsSigMCHCData,    cmsSigMCHDData,
        cmsSigMCHEData,    cmsSigMCHFData,    cmsSigNamedData,   cmsSig1colorData,
        cmsSig2colorData,  cmsSig3colorData,  cmsSig4colorData,  cmsSig5colorData,
        cmsSig6colorData,  cmsSig7colorData,  cmsSig8colorData,  cmsSig9colorData,
        cmsSig10colorData, cmsSig11colorData, cmsSig12colorData, cmsSig13colorData,
        cmsSig14colorData, cmsSig15colorData, cmsSigLuvKData};
    return std::find(std::begin(kKnown), std::end(kKnown), field) != std::end(kKnown);
}

cmsHPROFILE OpenProfile(const std::vector<uint8_t>& icc) {
    SilenceLittleCms();
    if (icc.size() < 132)
        return nullptr;
    const uint32_t declared =
        uint32_t(icc[0]) << 24 | uint32_t(icc[1]) << 16 | uint32_t(icc[2]) << 8 | uint32_t(icc[3]);
    if (declared < 132 || declared > icc.size() || !KnownColourSpace(icc))
        return nullptr;
    return cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(declared));
}

// The colour space a profile's header records (bytes 16 to 19), as a number:
// any four bytes may stand there, and a value outside Little CMS's list of
// signatures must not be held in its enumeration. Only for a profile that
// OpenProfile opened (so at least 132 bytes).
uint32_t ColourSpaceOf(const std::vector<uint8_t>& icc) {
    return uint32_t(icc[16]) << 24 | uint32_t(icc[17]) << 16 | uint32_t(icc[18]) << 8 |
           uint32_t(icc[19]);
}

constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// A profile's bytes with a fixed creation date (Little CMS stamps the time of
// saving), so that every file saved with it, in any run, has the same bytes.
std::vector<uint8_t> ProfileBytes(cmsHPROFILE p) {
    std::vector<uint8_t> out;
    cmsUInt32Number size = 0;
    if (!p || !cmsSaveProfileToMem(p, nullptr, &size) || size < 132)
        return out;
    out.resize(size);
    if (!cmsSaveProfileToMem(p, out.data(), &size)) {
        out.clear();
        return out;
    }
    // dateTimeNumber at offset 24: year, month, day, hours, minutes, seconds.
    static const uint8_t kDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 2000-01-01
    std::copy(kDate, kDate + 12, out.begin() + 24);
    return out;
}

cmsHPROFILE NewSrgb() {
    return cmsCreate_sRGBProfile();
}

// Whether converting through the profile (ARGB to ARGB) leaves every colour
// of a grid over the cube within one level of itself: then it describes sRGB,
// whatever it calls itself, and the pixels stay exactly as decoded.
bool ActsAsSrgb(cmsHTRANSFORM argbToSrgb) {
    constexpr int kSteps = 18; // 0, 15, 30, ... 255
    std::vector<uint8_t> in, out;
    in.reserve(kSteps * kSteps * kSteps * 4);
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b)
                for (int v : {17, r * 15, g * 15, b * 15})
                    in.push_back(uint8_t(v));
    out = in;
    cmsDoTransform(argbToSrgb, in.data(), out.data(), cmsUInt32Number(in.size() / 4));
    for (size_t i = 0; i < in.size(); ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    return true;
}

// A matrix profile's conversion to sRGB evaluated directly: the source curve
// from a table, the 3 x 3 matrix between the two sets of primaries, and the
// sRGB curve from a fine table of linear light. It gives Little CMS's result
// within a level at a third of its cost; out-of-gamut colours are clipped per
// channel as the relative colorimetric intent does.
struct MatrixShaper {
    static constexpr int kSteps = 16384;
    float linear[3][256];
    float m[9];
    uint8_t encode[kSteps + 1];

    void apply(SxRgbaBytes& p) const {
        const float r = linear[0][p.red], g = linear[1][p.green], b = linear[2][p.blue];
        p.red = Encode(m[0] * r + m[1] * g + m[2] * b);
        p.green = Encode(m[3] * r + m[4] * g + m[5] * b);
        p.blue = Encode(m[6] * r + m[7] * g + m[8] * b);
    }
    uint8_t Encode(float v) const {
        // Clamped without branches (and a NaN to 0): min and max instructions.
        const float clamped = std::min(1.0f, std::max(0.0f, v));
        return encode[int(clamped * float(kSteps) + 0.5f)];
    }

    // Apply's products m[3k + c] * linear[c][v] for every value v of input
    // channel c, laid out as the (red, green, blue, 0) outputs they go to, so
    // that a pixel's three sums are two register adds in Apply's order.
    alignas(16) float column[3][256][4];
    void makeColumns() {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) {
                for (int k = 0; k < 3; ++k)
                    column[c][v][k] = m[k * 3 + c] * linear[c][v];
                column[c][v][3] = 0.0f;
            }
    }

    // Apply to every pixel of a row: the same float operations on all three
    // channels at once (maxps and minps clamp as std::max and std::min do,
    // NaN included), so the bytes are Apply's.
    void applyRow(SxRgbaBytes* row, int w) const {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 steps = _mm_set1_ps(float(kSteps)), half = _mm_set1_ps(0.5f);
        for (int x = 0; x < w; ++x) {
            SxRgbaBytes& p = row[x];
            const __m128 sum = _mm_add_ps(
                _mm_add_ps(_mm_load_ps(column[0][p.red]), _mm_load_ps(column[1][p.green])),
                _mm_load_ps(column[2][p.blue]));
            const __m128 clamped = _mm_min_ps(_mm_max_ps(sum, zero), one);
            const __m128i index = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, steps), half));
            p = SxRgbaBytes::Make(p.alpha, encode[_mm_cvtsi128_si32(index)],
                                  encode[_mm_extract_epi16(index, 2)],
                                  encode[_mm_extract_epi16(index, 4)]);
        }
    }
};

bool Colorants(cmsHPROFILE p, double out[9]) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[c]));
        if (!xyz)
            return false;
        out[0 + c] = xyz->X;
        out[3 + c] = xyz->Y;
        out[6 + c] = xyz->Z;
    }
    return true;
}

bool Invert3(const double a[9], double out[9]) {
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    if (std::abs(det) < 1e-9)
        return false;
    out[0] = (a[4] * a[8] - a[5] * a[7]) / det;
    out[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    out[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    out[3] = (a[5] * a[6] - a[3] * a[8]) / det;
    out[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    out[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    out[6] = (a[3] * a[7] - a[4] * a[6]) / det;
    out[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    out[8] = (a[0] * a[4] - a[1] * a[3]) / det;
    return true;
}

// Null unless the profile is a plain matrix profile (no lookup tables, which
// Little CMS would prefer) whose curves start at black, so that black-point
// compensation has nothing to do.
std::unique_ptr<MatrixShaper> MakeMatrixShaper(cmsHPROFILE source, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(source) || cmsIsTag(source, cmsSigAToB0Tag) ||
        cmsIsTag(source, cmsSigAToB1Tag) || cmsIsTag(source, cmsSigAToB2Tag) ||
        cmsIsTag(source, cmsSigDToB0Tag) || cmsIsTag(source, cmsSigDToB1Tag))
        return nullptr;
    double from[9], to[9], toInverse[9];
    if (!Colorants(source, from) || !Colorants(srgb, to) || !Invert3(to, toInverse))
        return nullptr;
    auto fast = std::make_unique<MatrixShaper>();
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
        if (!curve)
            return nullptr;
        for (int i = 0; i < 256; ++i)
            fast->linear[c][i] = cmsEvalToneCurveFloat(curve, cmsFloat32Number(i / 255.0));
        if (std::abs(fast->linear[c][0]) > 1e-6f)
            return nullptr;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            fast->m[r * 3 + c] =
                float(toInverse[r * 3 + 0] * from[0 + c] + toInverse[r * 3 + 1] * from[3 + c] +
                      toInverse[r * 3 + 2] * from[6 + c]);
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    cmsToneCurve* reverse = srgbCurve ? cmsReverseToneCurve(srgbCurve) : nullptr;
    if (!reverse)
        return nullptr;
    for (int i = 0; i <= MatrixShaper::kSteps; ++i) {
        const float v = cmsEvalToneCurveFloat(reverse, float(i) / float(MatrixShaper::kSteps));
        fast->encode[i] = uint8_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255));
    }
    cmsFreeToneCurve(reverse);
    fast->makeColumns();
    return fast;
}

// The conversion an RGB profile calls for, made once for the last profile
// seen: a batch from one camera, or a photo opened again, reuses it.
struct RgbConversion {
    std::vector<uint8_t> icc;
    std::unique_ptr<MatrixShaper> fast;   // for matrix profiles
    std::unique_ptr<Transform> transform; // for the others
    bool srgb = false;                    // no conversion needed
    bool failed = false;
};

// ActsAsSrgb for the direct evaluation.
bool ActsAsSrgb(const MatrixShaper& fast) {
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                SxRgbaBytes p = SxRgbaBytes::Make(255, uint8_t(r), uint8_t(g), uint8_t(b));
                fast.apply(p);
                if (std::abs(p.red - r) > 1 || std::abs(p.green - g) > 1 ||
                    std::abs(p.blue - b) > 1)
                    return false;
            }
    return true;
}

std::shared_ptr<const RgbConversion> ConversionFor(const std::vector<uint8_t>& icc,
                                                   cmsHPROFILE source) {
    static std::mutex lock;
    static std::shared_ptr<const RgbConversion> last;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (last && last->icc == icc)
            return last;
    }
    auto made = std::make_shared<RgbConversion>();
    made->icc = icc;
    Profile srgb(NewSrgb());
    made->fast = MakeMatrixShaper(source, srgb.h);
    if (made->fast) {
        made->srgb = ActsAsSrgb(*made->fast);
    } else {
        // ARGB in place: the transform writes the colour bytes only, so alpha
        // stays as it is without the slower copying of extra channels.
        made->transform = std::make_unique<Transform>(cmsCreateTransform(
            source, TYPE_ARGB_8, srgb.h, TYPE_ARGB_8, INTENT_RELATIVE_COLORIMETRIC, kFlags));
        made->failed = !made->transform->h;
        made->srgb = !made->failed && ActsAsSrgb(made->transform->h);
    }
    std::lock_guard<std::mutex> hold(lock);
    last = made;
    return made;
}

// Converts one row in place (colour bytes only). The decoders hand over
// straight colours, so a translucent pixel converts exactly as the opaque
// pixel of its colour does.
void ConvertRow(SxRgbaBytes* row, int w, const RgbConversion& conversion) {
    if (conversion.fast) {
        conversion.fast->applyRow(row, w);
    } else {
        cmsDoTransform(conversion.transform->h, row, row, cmsUInt32Number(w));
    }
}

void ConvertRows(SxImageRgbaBytes* image, int begin, int end, const RgbConversion& conversion) {
    for (int y = begin; y < end; ++y)
        ConvertRow(image->GetRowPtr(y), image->width, conversion);
}

// The RGB conversion `extras` call for, or null with a reason when there is
// none to run (no profile, an sRGB one, one that cannot be used: `warning`
// says which of the last).
std::shared_ptr<const RgbConversion> RgbConversionOf(const DecodeExtras& extras,
                                                     std::string* warning) {
    if (extras.icc.empty())
        return nullptr;
    Profile source(OpenProfile(extras.icc));
    if (!source.h) {
        *warning = "colour profile ignored (it cannot be read)";
        return nullptr;
    }
    if (ColourSpaceOf(extras.icc) != cmsSigRgbData)
        return nullptr;
    if (extras.colours == SourceColours::Cmyk) {
        // The decoder made RGB of the file's inks without a profile of them.
        *warning = "colour profile ignored (an RGB profile on a CMYK photo)";
        return nullptr;
    }
    // A matrix profile whose colourants are zero (or make no three distinct
    // colours) would turn every pixel black.
    double colourants[9], inverse[9];
    if (cmsIsMatrixShaper(source.h) && Colorants(source.h, colourants) &&
        !Invert3(colourants, inverse)) {
        *warning = "colour profile ignored (its colourants are zero)";
        return nullptr;
    }
    std::shared_ptr<const RgbConversion> conversion = ConversionFor(extras.icc, source.h);
    if (conversion->failed) {
        *warning = "colour profile ignored (its conversion cannot be made)";
        return nullptr;
    }
    return conversion->srgb ? nullptr : conversion;
}

void NaiveCmyk(SxImageRgbaBytes* image, bool inverted) {
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y)
            CmykRowToArgb(reinterpret_cast<uint8_t*>(image->GetRowPtr(int(y))), image->width,
                          inverted);
    });
}

// CMYK is converted through the profile's own tables, unoptimised: a
// precalculated grid of four inks (even the high-resolution one) puts
// saturated colours near the gamut's edge up to 16 levels off, and the
// exact conversion costs about a quarter of a second a megapixel on one core.
void ConvertCmyk(SxImageRgbaBytes* image, DecodeExtras* extras) {
    Profile cmyk(OpenProfile(extras->icc));
    Profile srgb(NewSrgb());
    Transform t(cmyk.h && srgb.h
                    ? cmsCreateTransform(
                          cmyk.h, extras->cmykInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.h,
                          TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, kFlags | cmsFLAGS_NOOPTIMIZE)
                    : nullptr);
    extras->rawCmyk = false;
    if (!t.h) {
        extras->warnings.push_back("colour profile ignored (its CMYK conversion cannot be made)");
        NaiveCmyk(image, extras->cmykInverted);
        return;
    }
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        std::vector<uint8_t> rgb(size_t(image->width) * 3);
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            cmsDoTransform(t.h, row, rgb.data(), cmsUInt32Number(image->width));
            for (int x = 0; x < image->width; ++x)
                row[x] = SxRgbaBytes::Make(255, rgb[size_t(x) * 3], rgb[size_t(x) * 3 + 1],
                                           rgb[size_t(x) * 3 + 2]);
        }
    });
}

// A grey profile maps each level to one sRGB grey; the decoders expanded grey
// to equal red, green and blue, so one table serves every channel.
bool ConvertGrey(SxImageRgbaBytes* image, cmsHPROFILE grey) {
    Profile srgb(NewSrgb());
    // Unoptimised: the 256 entries are made once, and the optimised form of a
    // steep curve (linear light) loses up to ten levels in the shadows.
    Transform t(cmsCreateTransform(grey, TYPE_GRAY_8, srgb.h, TYPE_RGB_8,
                                   INTENT_RELATIVE_COLORIMETRIC, kFlags | cmsFLAGS_NOOPTIMIZE));
    if (!t.h)
        return false;
    std::array<uint8_t, 256> levels;
    std::array<uint8_t, 256 * 3> rgb;
    for (int i = 0; i < 256; ++i)
        levels[size_t(i)] = uint8_t(i);
    cmsDoTransform(t.h, levels.data(), rgb.data(), 256);
    bool identity = true;
    std::array<uint8_t, 256> table;
    for (int i = 0; i < 256; ++i) {
        table[size_t(i)] = rgb[size_t(i) * 3 + 1];
        identity = identity && std::abs(int(table[size_t(i)]) - i) <= 1;
    }
    if (identity)
        return true;
    SxRgbaBytes* px = image->pixels;
    ParallelRanges(image->pixelCount(), 1 << 16, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            SxRgbaBytes& p = px[i]; // straight colours: alpha plays no part
            p.red = table[p.red];
            p.green = table[p.green];
            p.blue = table[p.blue];
        }
    });
    return true;
}

} // namespace

bool IsUsableCmykProfile(const std::vector<uint8_t>& icc) {
    Profile p(OpenProfile(icc));
    return p.h && ColourSpaceOf(icc) == cmsSigCmykData;
}

void ConvertToSrgb(SxImageRgbaBytes* image, DecodeExtras* extras) {
    if (!image || !image->pixels)
        return;
    if (extras->rawCmyk) {
        ConvertCmyk(image, extras);
        return;
    }
    if (extras->icc.empty())
        return;
    Profile source(OpenProfile(extras->icc));
    if (!source.h) {
        extras->warnings.push_back("colour profile ignored (it cannot be read)");
        return;
    }
    const uint32_t space = ColourSpaceOf(extras->icc);
    if (space == cmsSigGrayData) {
        if (extras->colours == SourceColours::Rgb || extras->colours == SourceColours::Cmyk) {
            extras->warnings.push_back(
                std::string("colour profile ignored (a grey profile on ") +
                (extras->colours == SourceColours::Rgb ? "an RGB" : "a CMYK") + " photo)");
            return;
        }
        if (!ConvertGrey(image, source.h))
            extras->warnings.push_back("colour profile ignored (its conversion cannot be made)");
        return;
    }
    if (space != cmsSigRgbData) {
        extras->warnings.push_back("colour profile ignored (it does not describe RGB colours)");
        return;
    }
    std::string warning;
    const std::shared_ptr<const RgbConversion> conversion = RgbConversionOf(*extras, &warning);
    if (!warning.empty())
        extras->warnings.push_back(warning);
    if (!conversion)
        return;
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        ConvertRows(image, int(begin), int(end), *conversion);
    });
}

// ---------------------------------------------------------------------------
// Converting rows while a decoder makes the next ones

struct RowConverter::Shared {
    SxImageRgbaBytes* image = nullptr;
    std::shared_ptr<const RgbConversion> conversion;
    RowFeed* feed = nullptr; // told of converted rows, when given
    std::mutex lock;
    std::condition_variable more;
    int ready = 0;         // rows the decoder has finished
    int done = 0;          // rows converted
    bool finished = false; // the decoder is done: the rest is converted by finish()
    bool stop = false;     // give up (the decode failed)
};

// Rows the converting thread takes at a time: once the decoder is done, it
// hands over the rest after at most this many.
constexpr int kConvertRows = 32;

std::unique_ptr<RowConverter> RowConverter::start(SxImageRgbaBytes* image, DecodeExtras* extras,
                                                  RowFeed* feed) {
    if (!image || !image->pixels || extras->rawCmyk)
        return nullptr;
    std::string warning; // reported by the conversion after the decode
    std::shared_ptr<const RgbConversion> conversion = RgbConversionOf(*extras, &warning);
    if (!conversion)
        return nullptr;
    auto converter = std::unique_ptr<RowConverter>(new RowConverter);
    converter->m_extras = extras;
    converter->m_shared = std::make_shared<Shared>();
    converter->m_shared->image = image;
    converter->m_shared->conversion = std::move(conversion);
    converter->m_shared->feed = feed;
    converter->m_worker = std::thread([shared = converter->m_shared] {
        for (;;) {
            int from, upTo;
            {
                std::unique_lock<std::mutex> hold(shared->lock);
                shared->more.wait(hold, [&] {
                    return shared->stop || shared->finished || shared->ready > shared->done;
                });
                if (shared->stop || shared->finished)
                    return;
                from = shared->done;
                upTo = std::min(shared->ready, from + kConvertRows);
            }
            ConvertRows(shared->image, from, upTo, *shared->conversion);
            {
                std::lock_guard<std::mutex> hold(shared->lock);
                shared->done = upTo;
            }
            if (shared->feed)
                shared->feed->advance(upTo);
        }
    });
    return converter;
}

void RowConverter::rowsReady(int rows) {
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->ready = rows;
    }
    m_shared->more.notify_one();
}

void RowConverter::finish() {
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->finished = true;
    }
    m_shared->more.notify_one();
    if (m_worker.joinable())
        m_worker.join();
    // The rows the thread had not reached yet, on all cores: when it fell
    // behind the decoder, what is left does not wait for one thread.
    Shared& s = *m_shared;
    const int from = s.done;
    ParallelRanges(s.image->height - from, 16, [&](int64_t begin, int64_t end) {
        ConvertRows(s.image, from + int(begin), from + int(end), *s.conversion);
    });
    s.done = s.image->height;
    if (s.feed)
        s.feed->advance(s.done);
    // Converted: the step after the decode has nothing left to do.
    m_extras->icc.clear();
}

RowConverter::~RowConverter() {
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> hold(m_shared->lock);
            m_shared->stop = true;
        }
        m_shared->more.notify_one();
        m_worker.join();
    }
}

std::vector<uint8_t> MakeRgbProfile(const double primaries[6], const double white[2],
                                    bool srgbCurve) {
    SilenceLittleCms();
    cmsCIExyY wp{white[0], white[1], 1.0};
    cmsCIExyYTRIPLE prim{{primaries[0], primaries[1], 1.0},
                         {primaries[2], primaries[3], 1.0},
                         {primaries[4], primaries[5], 1.0}};
    // The sRGB curve as IEC 61966-2-1 parametric type 4, else gamma 2.2.
    const cmsFloat64Number srgbParams[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = srgbCurve ? cmsBuildParametricToneCurve(nullptr, 4, srgbParams)
                                    : cmsBuildGamma(nullptr, 2.2);
    std::vector<uint8_t> out;
    if (!curve)
        return out;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile p(cmsCreateRGBProfile(&wp, &prim, curves));
    cmsFreeToneCurve(curve);
    return ProfileBytes(p.h);
}

struct Rgb16Converter::Transform16 {
    cmsHTRANSFORM h = nullptr;
    ~Transform16() {
        if (h)
            cmsDeleteTransform(h);
    }
};

std::unique_ptr<Rgb16Converter> Rgb16Converter::Make(const std::vector<uint8_t>& icc,
                                                     int channels) {
    if (icc.empty() || (channels != 3 && channels != 4))
        return nullptr;
    DecodeExtras probe;
    probe.icc = icc;
    std::string warning; // the 8-bit path that follows reports it
    if (!RgbConversionOf(probe, &warning))
        return nullptr;
    Profile source(OpenProfile(icc));
    Profile srgb(NewSrgb());
    auto converter = std::unique_ptr<Rgb16Converter>(new Rgb16Converter);
    converter->m_channels = channels;
    converter->m_transform = std::make_unique<Transform16>();
    converter->m_transform->h =
        cmsCreateTransform(source.h, channels == 4 ? TYPE_RGBA_16 : TYPE_RGB_16, srgb.h, TYPE_RGB_8,
                           INTENT_RELATIVE_COLORIMETRIC, kFlags | cmsFLAGS_HIGHRESPRECALC);
    if (!converter->m_transform->h)
        return nullptr;
    return converter;
}

Rgb16Converter::~Rgb16Converter() = default;

void Rgb16Converter::row(const uint16_t* samples, int width, SxRgbaBytes* out) const {
    std::vector<uint8_t> rgb(size_t(width) * 3);
    cmsDoTransform(m_transform->h, samples, rgb.data(), cmsUInt32Number(width));
    for (int x = 0; x < width; ++x) {
        const uint8_t alpha =
            m_channels == 4 ? uint8_t((unsigned(samples[size_t(x) * 4 + 3]) * 255 + 32767) / 65535)
                            : 255;
        out[x] = SxRgbaBytes::Make(alpha, rgb[size_t(x) * 3], rgb[size_t(x) * 3 + 1],
                                   rgb[size_t(x) * 3 + 2]);
    }
}

const std::vector<uint8_t>& CameraWideRgbProfile() {
    static const std::vector<uint8_t> bytes = [] {
        SilenceLittleCms();
        const cmsCIExyY white{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
        std::vector<uint8_t> out;
        if (!curve)
            return out;
        cmsToneCurve* curves[3] = {curve, curve, curve};
        Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
        cmsFreeToneCurve(curve);
        if (p.h) {
            cmsMLU* name = cmsMLUalloc(nullptr, 1);
            cmsMLUsetASCII(name, "en", "US", "Wide-gamut camera RGB");
            cmsWriteTag(p.h, cmsSigProfileDescriptionTag, name);
            cmsMLUfree(name);
        }
        return ProfileBytes(p.h);
    }();
    return bytes;
}

bool EvaluateMatrixProfile(const std::vector<uint8_t>& icc, SxRgbaBytes* pixels, int count,
                           bool asRows) {
    Profile source(OpenProfile(icc));
    Profile srgb(NewSrgb());
    if (!source.h)
        return false;
    const std::unique_ptr<MatrixShaper> fast = MakeMatrixShaper(source.h, srgb.h);
    if (!fast)
        return false;
    if (asRows) {
        fast->applyRow(pixels, count);
    } else {
        for (int i = 0; i < count; ++i)
            fast->apply(pixels[i]);
    }
    return true;
}

const std::vector<uint8_t>& SrgbProfile() {
    static const std::vector<uint8_t> bytes = [] {
        Profile p(NewSrgb());
        return ProfileBytes(p.h);
    }();
    return bytes;
}

} // namespace codec
