// Photos with transparency: their colours reach the program straight (not
// multiplied by alpha) and are converted from an embedded profile like the
// opaque pixels are, in every container that carries alpha and a profile, at
// 8 and at 16 bits a sample.
// Before the fixtures: the quantiser's headers they include declare an
// enumerator that hides the error type's name.
#include "CodecInternal.h"

#include "CodecFixtures.h"
#include "HeifFixtures.h"

#include <lcms2.h>
#include <libheif/heif.h>

#include <string>

using namespace fixtures;

namespace {

Bytes SaveProfile(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SaveProfile(p);
}

Bytes WidePrintSpace() {
    return RgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                      cmsBuildGamma(nullptr, 563.0 / 256.0));
}

Bytes PhoneDisplaySpace() {
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return RgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                      cmsBuildParametricToneCurve(nullptr, 4, srgb));
}

// A grey space of gamma 1.8: the middle levels move by up to 20 on their way
// to sRGB.
Bytes GreyGamma18() {
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE p = cmsCreateGrayProfile(&d65, curve);
    cmsFreeToneCurve(curve);
    return SaveProfile(p);
}

// Straight colours stored under `profile`, as Little CMS converts them to
// sRGB; alpha is copied.
std::unique_ptr<SxImageRgbaBytes> LcmsToSrgb(const SxImageRgbaBytes& stored, const Bytes& profile) {
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_ARGB_8, srgb, TYPE_ARGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    auto out = std::make_unique<SxImageRgbaBytes>(&stored);
    cmsDoTransform(t, stored.pixels, out->pixels, cmsUInt32Number(stored.pixelCount()));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return out;
}

// The same from 16-bit samples v * 257, evaluated without lcms's 8-bit
// shortcuts: what a decoder converting from the 16 bits should come to.
std::unique_ptr<SxImageRgbaBytes> LcmsToSrgbFrom16(const SxImageRgbaBytes& stored,
                                                   const Bytes& profile) {
    std::vector<uint16_t> wide;
    for (int64_t i = 0; i < stored.pixelCount(); ++i) {
        const SxRgbaBytes p = stored.pixels[i];
        for (uint8_t v : {p.alpha, p.red, p.green, p.blue})
            wide.push_back(uint16_t(v * 257));
    }
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(
        source, TYPE_ARGB_16, srgb, TYPE_ARGB_8, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    auto out = std::make_unique<SxImageRgbaBytes>(&stored);
    cmsDoTransform(t, wide.data(), out->pixels, cmsUInt32Number(stored.pixelCount()));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return out;
}

// Opaque, half-transparent, nearly clear and clear pixels of saturated and
// dark colours, 16 pixels a side each so that lossy HEIF keeps their middles.
constexpr int kSide = 16;
const SxRgbaBytes kPixels[] = {
    SxRgbaBytes::Make(128, 85, 150, 151), SxRgbaBytes::Make(255, 85, 150, 151),
    SxRgbaBytes::Make(200, 230, 40, 30),  SxRgbaBytes::Make(64, 20, 90, 220),
    SxRgbaBytes::Make(255, 200, 120, 60), SxRgbaBytes::Make(0, 0, 0, 0),
};
constexpr int kCount = int(std::size(kPixels));

std::unique_ptr<SxImageRgbaBytes> Patches() {
    auto img = std::make_unique<SxImageRgbaBytes>(kCount * kSide, kSide);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
            img->PutPixel(kPixels[x / kSide], x, y);
    return img;
}

// 8 or 16 bits a sample (v * 257, big-endian as PNG stores it).
Bytes PngOf(const SxImageRgbaBytes& img, const Bytes& icc, int depth = 8) {
    PngLayout s;
    s.width = img.width;
    s.height = img.height;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.depth = depth;
    for (int64_t i = 0; i < img.pixelCount(); ++i) {
        const SxRgbaBytes p = img.pixels[i];
        for (uint8_t v : {p.red, p.green, p.blue, p.alpha}) {
            s.rows.push_back(v);
            if (depth == 16)
                s.rows.push_back(v);
        }
    }
    s.icc = icc;
    return MakePng(s);
}

// Straight (unassociated) alpha, 8 or 16 bits a sample (v * 257, native
// order, as libtiff writes it).
Bytes TiffOf(const SxImageRgbaBytes& img, const Bytes& icc, const std::string& path, int bits) {
    TiffPage p;
    p.width = img.width;
    p.height = img.height;
    p.samples = 4;
    p.bits = bits;
    p.extra = EXTRASAMPLE_UNASSALPHA;
    for (int64_t i = 0; i < img.pixelCount(); ++i) {
        const SxRgbaBytes q = img.pixels[i];
        for (uint8_t v : {q.red, q.green, q.blue, q.alpha}) {
            if (bits == 8) {
                p.data.push_back(v);
                continue;
            }
            const uint16_t wide = uint16_t(v * 257);
            p.data.resize(p.data.size() + 2);
            std::memcpy(&p.data[p.data.size() - 2], &wide, 2);
        }
    }
    p.icc = icc;
    return MakeTiff(path, {p}) ? ReadFile(path) : Bytes{};
}

// A Photoshop file's merged picture holds its translucent colours matted with
// white (c * a + 255 * (255 - a), over 255), which its readers undo; the
// quantiser library's own writer does not matte, so the fixture is matted here.
std::unique_ptr<SxImageRgbaBytes> MattedWithWhite(const SxImageRgbaBytes& img) {
    auto out = std::make_unique<SxImageRgbaBytes>(&img);
    for (int64_t i = 0; i < out->pixelCount(); ++i) {
        SxRgbaBytes& p = out->pixels[i];
        auto matte = [a = p.alpha](uint8_t c) {
            return uint8_t((c * a + 255 * (255 - a) + 127) / 255);
        };
        if (p.alpha != 0)
            p = SxRgbaBytes::Make(p.alpha, matte(p.red), matte(p.green), matte(p.blue));
    }
    return out;
}

Bytes MagickOf(const SxImageRgbaBytes& img, const Bytes& icc, const char* format) {
    EnsureMagickWandStarted();
    ClassicLocaleForTools classic;
    MagickWand* wand = NewMagickWand();
    Bytes out;
    if (MagickConstituteImage(wand, size_t(img.width), size_t(img.height), "ARGB", CharPixel,
                              img.pixels) &&
        MagickSetImageFormat(wand, format) &&
        MagickSetImageProfile(wand, "icc", icc.data(), icc.size())) {
        if (std::strcmp(format, "WEBP") == 0)
            MagickSetOption(wand, "webp:lossless", "true");
        size_t length = 0;
        unsigned char* blob = MagickGetImageBlob(wand, &length);
        if (blob) {
            out.assign(blob, blob + length);
            MagickRelinquishMemory(blob);
        }
    }
    DestroyMagickWand(wand);
    return out;
}

// The straight numbers the quantiser library reads from a file (for a
// Photoshop file, its matting undone: 8-bit matting keeps a translucent
// colour only to about a level).
std::unique_ptr<SxImageRgbaBytes> MagickNumbers(const Bytes& file) {
    ClassicLocaleForTools classic;
    MagickWand* wand = NewMagickWand();
    std::unique_ptr<SxImageRgbaBytes> out;
    if (MagickReadImageBlob(wand, file.data(), file.size())) {
        MagickSetFirstIterator(wand);
        out = std::make_unique<SxImageRgbaBytes>(int(MagickGetImageWidth(wand)),
                                                 int(MagickGetImageHeight(wand)));
        if (!MagickExportImagePixels(wand, 0, 0, size_t(out->width), size_t(out->height), "ARGB",
                                     CharPixel, out->pixels))
            out.reset();
    }
    DestroyMagickWand(wand);
    return out;
}

// What a HEIF file stores once decoded by libheif alone (lossy coding moves
// the numbers a little), straight alpha.
std::unique_ptr<SxImageRgbaBytes> HeifNumbers(const Bytes& file) {
    heif_context* ctx = heif_context_alloc();
    std::unique_ptr<SxImageRgbaBytes> out;
    heif_image_handle* handle = nullptr;
    heif_image* pic = nullptr;
    if (heif_context_read_from_memory_without_copy(ctx, file.data(), file.size(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &pic, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                .code == heif_error_Ok) {
        const int w = heif_image_get_width(pic, heif_channel_interleaved);
        const int h = heif_image_get_height(pic, heif_channel_interleaved);
        int stride = 0;
        const uint8_t* plane =
            heif_image_get_plane_readonly(pic, heif_channel_interleaved, &stride);
        out = std::make_unique<SxImageRgbaBytes>(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* q = plane + y * stride + x * 4;
                out->PutPixel(SxRgbaBytes::Make(q[3], q[0], q[1], q[2]), x, y);
            }
    }
    if (pic)
        heif_image_release(pic);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(ctx);
    return out;
}

// The largest colour difference between the decode and the reference at the
// middle of each patch that is not clear, and the largest alpha difference.
struct Difference {
    int colour = 0;
    int alpha = 0;
};
Difference AtPatchMiddles(const SxImageRgbaBytes& got, const SxImageRgbaBytes& want) {
    Difference d;
    for (int i = 0; i < kCount; ++i) {
        const int x = i * kSide + kSide / 2, y = kSide / 2;
        const SxRgbaBytes g = got.GetPixel(x, y), w = want.GetPixel(x, y);
        d.alpha = std::max(d.alpha, std::abs(g.alpha - w.alpha));
        if (w.alpha == 0)
            continue;
        d.colour = std::max({d.colour, std::abs(g.red - w.red), std::abs(g.green - w.green),
                             std::abs(g.blue - w.blue)});
    }
    return d;
}

class Transparency : public ScratchTest {};

TEST_F(Transparency, TranslucentPixelsOfATaggedPhotoConvertLikeOpaqueOnes) {
    const auto stored = Patches();
    for (const Bytes& icc : {WidePrintSpace(), PhoneDisplaySpace()}) {
        const auto reference8 = LcmsToSrgb(*stored, icc);
        struct Container {
            const char* name;
            Bytes file;
            std::unique_ptr<SxImageRgbaBytes> numbers; // as the file stores them
            int tolerance;
            std::unique_ptr<SxImageRgbaBytes> wanted = nullptr; // else lcms on the numbers
        };
        const Bytes heif = MakeHeif(*stored, heif_compression_HEVC, 1, {}, icc, true);
        const Bytes psd = MagickOf(*MattedWithWhite(*stored), icc, "PSD");
        Container containers[] = {
            {"png", PngOf(*stored, icc), nullptr, 2},
            {"tiff", TiffOf(*stored, icc, Path("t.tif"), 8), nullptr, 2},
            // Converted from their 16 bits by the decoder itself, whose table
            // strays by up to 5 levels near the gamut's edge, on the opaque
            // pixels alike (checked below).
            {"16-bit png", PngOf(*stored, icc, 16), nullptr, 6, LcmsToSrgbFrom16(*stored, icc)},
            {"16-bit tiff", TiffOf(*stored, icc, Path("t16.tif"), 16), nullptr, 6,
             LcmsToSrgbFrom16(*stored, icc)},
            {"webp", MagickOf(*stored, icc, "WEBP"), nullptr, 2},
            {"psd", psd, MagickNumbers(psd), 2},
            {"heic", heif, HeifNumbers(heif), 2},
        };
        for (const Container& c : containers) {
            SCOPED_TRACE(c.name);
            ASSERT_FALSE(c.file.empty());
            const auto want = c.numbers ? LcmsToSrgb(*c.numbers, icc) : nullptr;
            const SxImageRgbaBytes& reference = c.wanted ? *c.wanted : want ? *want : *reference8;
            ImageStatus status;
            auto got = DecodeImageBytes(c.file.data(), c.file.size(), c.name, &status);
            ASSERT_TRUE(got) << status.message;
            EXPECT_TRUE(status.warnings.empty());
            const Difference d = AtPatchMiddles(*got, reference);
            EXPECT_LE(d.colour, c.tolerance);
            EXPECT_LE(d.alpha, c.numbers ? 2 : 0);
            // Where the colour reaches the conversion exactly (not through
            // Photoshop's matting), the half-transparent pixel comes out as
            // the opaque one beside it.
            if (std::string(c.name) != "psd") {
                SxRgbaBytes half = got->GetPixel(kSide / 2, 0);
                const SxRgbaBytes opaque = got->GetPixel(kSide * 3 / 2, 0);
                EXPECT_NEAR(half.alpha, 128, c.numbers ? 2 : 0);
                half.alpha = 255;
                EXPECT_EQ(half, opaque);
            }
        }
    }
}

TEST_F(Transparency, GreyWithAlphaConvertsEveryLevelThroughItsProfile) {
    const Bytes icc = GreyGamma18();
    // Levels 0..255 at four alphas, as grey + alpha samples.
    const uint8_t alphas[] = {255, 200, 128, 30};
    PngLayout s;
    s.width = 256;
    s.height = int(std::size(alphas));
    s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    for (uint8_t a : alphas)
        for (int g = 0; g < 256; ++g)
            s.rows.insert(s.rows.end(), {uint8_t(g), a});
    s.icc = icc;
    const Bytes file = MakePng(s);

    cmsHPROFILE grey = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(grey, TYPE_GRAY_8, srgb, TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    uint8_t levels[256], rgb[256 * 3];
    for (int g = 0; g < 256; ++g)
        levels[g] = uint8_t(g);
    cmsDoTransform(t, levels, rgb, 256);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(grey);

    ImageStatus status;
    auto got = DecodeImageBytes(file.data(), file.size(), "grey.png", &status);
    ASSERT_TRUE(got) << status.message;
    int moved = 0;
    for (int g = 0; g < 256; ++g)
        moved = std::max(moved, std::abs(int(rgb[g * 3 + 1]) - g));
    ASSERT_GE(moved, 15) << "the profile must move the levels for the test to see anything";
    for (int row = 0; row < s.height; ++row) {
        int worst = 0;
        for (int g = 0; g < 256; ++g) {
            SxRgbaBytes p = got->GetPixel(g, row);
            ASSERT_EQ(p.alpha, alphas[row]);
            for (int c : {p.red, p.green, p.blue})
                worst = std::max(worst, std::abs(c - int(rgb[g * 3 + 1])));
            // Converted exactly as the opaque pixel of its level.
            p.alpha = 255;
            ASSERT_EQ(p, got->GetPixel(g, 0)) << "level " << g << ", alpha " << int(alphas[row]);
        }
        EXPECT_LE(worst, 2) << "alpha " << int(alphas[row]);
    }
}

} // namespace
