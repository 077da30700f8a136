// Photos as cameras and phones write them: the recorded orientation, embedded
// colour profiles, metadata carried into saved files, HEIC and AVIF input.
// Before the fixtures: the quantiser's headers they include declare an
// enumerator that hides the error type's name.
#include "CodecInternal.h"
#include "Streaming.h"

#include "CodecFixtures.h"
#include "HeifFixtures.h"
#include "MetadataFixtures.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <libheif/heif.h>

#include <cstring>
#include <random>

using namespace fixtures;

namespace {

// ---------------------------------------------------------------------------
// Pictures

// Flat blocks of clearly different colours, 16 pixels a side, so that JPEG
// and HEIF keep each block's colour within a few levels and any wrong turn
// or flip shows as a block of another colour.
std::unique_ptr<SxImageRgbaBytes> Blocks(int columns, int rows) {
    static const uint8_t kColours[][3] = {{230, 30, 30},   {30, 200, 40},  {40, 50, 220},
                                          {240, 230, 40},  {30, 220, 230}, {220, 40, 210},
                                          {250, 250, 250}, {20, 20, 20},   {128, 128, 128},
                                          {240, 140, 20},  {120, 40, 160}, {90, 160, 90}};
    auto img = std::make_unique<SxImageRgbaBytes>(columns * 16, rows * 16);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            const uint8_t* c = kColours[(y / 16 * columns + x / 16) % 12];
            img->PutPixel(SxRgbaBytes::Make(255, c[0], c[1], c[2]), x, y);
        }
    return img;
}

// Largest channel difference at the centre of every 16-pixel block: lossy
// codecs blur the edges between blocks, never their middles.
int CentreDifference(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    if (a.width != b.width || a.height != b.height)
        return 999;
    int worst = 0;
    for (int y = 8; y < a.height; y += 16)
        for (int x = 8; x < a.width; x += 16) {
            const SxRgbaBytes p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            for (int d : {p.red - q.red, p.green - q.green, p.blue - q.blue})
                worst = std::max(worst, std::abs(d));
        }
    return worst;
}

// The stored pixels of an upright picture for an EXIF orientation, built from
// the tag's own definition: which side of the picture the stored first row
// and first column show.
std::unique_ptr<SxImageRgbaBytes> StoredFor(const SxImageRgbaBytes& upright, int o) {
    const int W = upright.width, H = upright.height;
    const bool turned = o >= 5;
    auto stored = std::make_unique<SxImageRgbaBytes>(turned ? H : W, turned ? W : H);
    for (int sy = 0; sy < stored->height; ++sy)
        for (int sx = 0; sx < stored->width; ++sx) {
            int ux = sx, uy = sy;
            switch (o) {
            case 2:
                ux = W - 1 - sx;
                break; // row 0 top, column 0 right
            case 3:
                ux = W - 1 - sx;
                uy = H - 1 - sy;
                break; // bottom, right
            case 4:
                uy = H - 1 - sy;
                break; // bottom, left
            case 5:
                ux = sy;
                uy = sx;
                break; // left, top
            case 6:
                ux = W - 1 - sy;
                uy = sx;
                break; // right, top
            case 7:
                ux = W - 1 - sy;
                uy = H - 1 - sx;
                break; // right, bottom
            case 8:
                ux = sy;
                uy = H - 1 - sx;
                break; // left, bottom
            default:
                break;
            }
            stored->PutPixel(upright.GetPixel(ux, uy), sx, sy);
        }
    return stored;
}

Bytes RgbRows(const SxImageRgbaBytes& img) {
    Bytes rows;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const SxRgbaBytes p = img.GetPixel(x, y);
            rows.insert(rows.end(), {p.red, p.green, p.blue});
        }
    return rows;
}

// EXIF in TIFF layout holding only an orientation tag.
Bytes ExifWithOrientation(int orientation, bool bigEndian = false) {
    Bytes b;
    auto put16 = [&](unsigned v) {
        if (bigEndian)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto put32 = [&](uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    b = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    put32(8);
    put16(1);
    put16(0x0112);
    put16(3);
    put32(1);
    put16(unsigned(orientation));
    put16(0);
    put32(0);
    return b;
}

Bytes App1(const Bytes& exif) {
    Bytes b(6 + exif.size());
    std::memcpy(b.data(), "Exif\0\0", 6);
    std::copy(exif.begin(), exif.end(), b.begin() + 6);
    return b;
}

Bytes PngOf(const SxImageRgbaBytes& img, const Bytes& exif = {}, const Bytes& icc = {}) {
    PngLayout s;
    s.width = img.width;
    s.height = img.height;
    s.rows = RgbRows(img);
    s.exif = exif;
    s.icc = icc;
    return MakePng(s);
}

Bytes JpegOf(const SxImageRgbaBytes& img, const Bytes& app1 = {}, const Bytes& icc = {}) {
    JpegLayout s;
    s.width = img.width;
    s.height = img.height;
    s.quality = 100;
    s.data = RgbRows(img);
    s.app1 = app1;
    s.icc = icc;
    return MakeJpeg(s);
}

Bytes TiffOf(const SxImageRgbaBytes& img, int orientation = 0, const Bytes& icc = {}) {
    char tmpl[] = "/tmp/kestrova-photo-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0)
        return {};
    ::close(fd);
    TiffPage p;
    p.width = img.width;
    p.height = img.height;
    p.data = RgbRows(img);
    p.orientation = orientation;
    p.icc = icc;
    Bytes out = MakeTiff(tmpl, {p}) ? ReadFile(tmpl) : Bytes{};
    ::unlink(tmpl);
    return out;
}

std::unique_ptr<SxImageRgbaBytes> Decode(const Bytes& b, const std::string& name,
                                         ImageStatus* status = nullptr) {
    ImageStatus own;
    auto img = DecodeImageBytes(b.data(), b.size(), name, status ? status : &own);
    EXPECT_TRUE(img) << (status ? status : &own)->message;
    return img;
}

class Photos : public ScratchTest {
  protected:
    void TearDown() override {
        GetImageLoadOptions().applyOrientation = true;
        GetImageLoadOptions().maxPixels = 400'000'000;
        ScratchTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// Orientation

TEST_F(Photos, EveryOrientationOfEveryFormatDecodesToTheSameUprightPicture) {
    const auto upright = Blocks(4, 3);
    struct Format {
        const char* name;
        std::function<Bytes(const SxImageRgbaBytes&, int)> make;
        bool lossy;
    };
    const Format formats[] = {
        {"png (eXIf)",
         [](const SxImageRgbaBytes& s, int o) { return PngOf(s, ExifWithOrientation(o)); }, false},
        {"tiff (tag)", [](const SxImageRgbaBytes& s, int o) { return TiffOf(s, o); }, false},
        {"jpeg (APP1, little-endian)",
         [](const SxImageRgbaBytes& s, int o) { return JpegOf(s, App1(ExifWithOrientation(o))); },
         true},
        {"jpeg (APP1, big-endian)",
         [](const SxImageRgbaBytes& s, int o) {
             return JpegOf(s, App1(ExifWithOrientation(o, true)));
         },
         true},
    };
    for (const Format& f : formats)
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(std::string(f.name) + ", orientation " + std::to_string(o));
            const auto stored = StoredFor(*upright, o);
            const Bytes file = f.make(*stored, o);
            auto img = Decode(file, "turned");
            ASSERT_TRUE(img);
            if (f.lossy) {
                EXPECT_LE(CentreDifference(*img, *upright), 4);
            } else {
                EXPECT_EQ(MaxDifference(*img, *upright), 0);
            }
        }
}

TEST_F(Photos, WebpExifOrientationIsApplied) {
    const auto upright = Blocks(3, 2);
    auto stored = StoredFor(*upright, 6);
    EnsureMagickWandStarted();
    ClassicLocaleForTools classic;
    MagickWand* wand = NewMagickWand();
    ASSERT_TRUE(MagickConstituteImage(wand, size_t(stored->width), size_t(stored->height), "ARGB",
                                      CharPixel, stored->pixels));
    MagickSetImageFormat(wand, "WEBP");
    MagickSetOption(wand, "webp:lossless", "true");
    const Bytes exif = App1(ExifWithOrientation(6));
    ASSERT_TRUE(MagickSetImageProfile(wand, "exif", exif.data(), exif.size()));
    // The writer rewrites the profile's orientation from the image's own.
    MagickSetImageOrientation(wand, RightTopOrientation);
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand, &length);
    ASSERT_TRUE(blob);
    const Bytes file(blob, blob + length);
    MagickRelinquishMemory(blob);
    DestroyMagickWand(wand);
    auto img = Decode(file, "turned.webp");
    ASSERT_TRUE(img);
    EXPECT_EQ(MaxDifference(*img, *upright), 0);
}

TEST_F(Photos, TurnedOffOrientationGivesTheStoredPixels) {
    const auto stored = StoredFor(*Blocks(4, 3), 6);
    GetImageLoadOptions().applyOrientation = false;
    for (const Bytes& file : {PngOf(*stored, ExifWithOrientation(6)), TiffOf(*stored, 6)}) {
        auto img = Decode(file, "stored");
        ASSERT_TRUE(img);
        EXPECT_EQ(MaxDifference(*img, *stored), 0);
    }
}

TEST_F(Photos, DamagedExifLeavesThePictureAsStored) {
    const auto pic = Blocks(2, 2);
    Bytes valueOutOfRange = ExifWithOrientation(9);
    Bytes zero = ExifWithOrientation(0);
    Bytes offsetPastEnd = ExifWithOrientation(6);
    offsetPastEnd[4] = 0xF0; // the first directory "starts" past the data
    Bytes countTooLarge = ExifWithOrientation(6);
    countTooLarge[8] = 0xFF; // 65535 entries in 26 bytes
    countTooLarge[9] = 0xFF;
    countTooLarge.resize(14); // and the tag's own entry cut short
    Bytes wrongType = ExifWithOrientation(6);
    wrongType[12] = 4; // LONG
    const Bytes cases[] = {valueOutOfRange, zero,      offsetPastEnd,
                           countTooLarge,   wrongType, Bytes{'I', 'I', 42}};
    for (const Bytes& exif : cases) {
        ImageStatus status;
        auto fromPng = Decode(PngOf(*pic, exif), "odd-exif.png", &status);
        ASSERT_TRUE(fromPng);
        EXPECT_EQ(MaxDifference(*fromPng, *pic), 0);
        auto fromJpeg = Decode(JpegOf(*pic, App1(exif)), "odd-exif.jpg", &status);
        ASSERT_TRUE(fromJpeg);
        EXPECT_EQ(fromJpeg->width, pic->width);
    }
}

// ---------------------------------------------------------------------------
// Colour profiles

Bytes SaveProfile(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

Bytes MatrixProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name) {
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", name);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsFreeToneCurve(curve);
    return SaveProfile(p);
}

cmsToneCurve* SrgbCurve() {
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

Bytes AdobeRgb() {
    return MatrixProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                         cmsBuildGamma(nullptr, 563.0 / 256.0), "Wide print space");
}

Bytes DisplayP3() {
    return MatrixProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, SrgbCurve(),
                         "Phone display space");
}

// sRGB described by its primaries and curve under a name that says nothing.
Bytes SrgbUnderAnotherName() {
    return MatrixProfile({{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, SrgbCurve(),
                         "Camera default");
}

// The picture's sRGB colours expressed in `profile`.
std::unique_ptr<SxImageRgbaBytes> ConvertedTo(const SxImageRgbaBytes& img, const Bytes& profile) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE target = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_ARGB_8, target, TYPE_ARGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    auto out = std::make_unique<SxImageRgbaBytes>(&img);
    cmsDoTransform(t, img.pixels, out->pixels, cmsUInt32Number(img.pixelCount()));
    cmsDeleteTransform(t);
    cmsCloseProfile(target);
    cmsCloseProfile(srgb);
    return out;
}

// What the stored numbers stand for in sRGB, converted one pixel at a time
// without Little CMS's 8-bit shortcuts (relative colorimetric, black-point
// compensation).
std::unique_ptr<SxImageRgbaBytes> ExactlyToSrgb(const SxImageRgbaBytes& img, const Bytes& profile) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHTRANSFORM t = cmsCreateTransform(
        source, TYPE_ARGB_8, srgb, TYPE_ARGB_8, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    auto out = std::make_unique<SxImageRgbaBytes>(&img);
    cmsDoTransform(t, img.pixels, out->pixels, cmsUInt32Number(img.pixelCount()));
    cmsDeleteTransform(t);
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    return out;
}

TEST_F(Photos, WideGamutPhotosDecodeToTheirSrgbColours) {
    const auto original = Gradient(64, 48);
    struct Profile {
        const char* name;
        Bytes icc;
    };
    for (const Profile& p :
         {Profile{"Adobe RGB", AdobeRgb()}, Profile{"Display P3", DisplayP3()}}) {
        const auto stored = ConvertedTo(*original, p.icc);
        // The stored numbers are far from the colours they stand for ...
        ASSERT_GT(MaxDifference(*stored, *original), 15) << p.name;
        const Bytes jpeg = JpegOf(*stored, {}, p.icc);
        struct Container {
            const char* name;
            Bytes file;
            std::unique_ptr<SxImageRgbaBytes> numbers; // as the file stores them
        };
        Container containers[] = {
            {"png", PngOf(*stored, {}, p.icc), std::make_unique<SxImageRgbaBytes>(stored.get())},
            {"tiff", TiffOf(*stored, 0, p.icc), std::make_unique<SxImageRgbaBytes>(stored.get())},
            {"jpeg", jpeg, ReferenceJpegDecode(jpeg)},
        };
        for (const Container& c : containers) {
            SCOPED_TRACE(std::string(p.name) + " in " + c.name);
            ImageStatus status;
            auto img = Decode(c.file, c.name, &status);
            ASSERT_TRUE(img);
            // ... and decode to what they stand for, ...
            EXPECT_LE(MaxDifference(*img, *ExactlyToSrgb(*c.numbers, p.icc)), 2);
            EXPECT_TRUE(status.warnings.empty());
            // ... which is the original but for the rounding of the stored
            // numbers to 8 bits.
            if (std::string(c.name) != "jpeg") {
                EXPECT_LE(MaxDifference(*img, *original), 10);
            }
        }
    }
}

// Decoding converts whole rows of a matrix-profile photo at once; every one
// of the 2^24 colours comes out as the pixel-by-pixel evaluation gives it,
// out-of-gamut ones (clipped) included.
TEST_F(Photos, RowsOfAMatrixProfilePhotoConvertAsEachPixelDoes) {
    std::vector<SxRgbaBytes> one(1 << 16), rows(1 << 16);
    for (const Bytes& icc : {AdobeRgb(), DisplayP3()}) {
        for (int red = 0; red < 256; ++red) {
            for (int i = 0; i < 1 << 16; ++i)
                one[size_t(i)] = SxRgbaBytes::Make(255, uint8_t(red), uint8_t(i >> 8), uint8_t(i));
            rows = one;
            ASSERT_TRUE(codec::EvaluateMatrixProfile(icc, one.data(), int(one.size()), false));
            ASSERT_TRUE(codec::EvaluateMatrixProfile(icc, rows.data(), int(rows.size()), true));
            for (size_t i = 0; i < one.size(); ++i)
                ASSERT_EQ(one[i], rows[i])
                    << "red " << red << ", green " << (i >> 8) << ", blue " << (i & 255);
        }
    }
    std::vector<SxRgbaBytes> pixel{SxRgbaBytes::Make(255, 1, 2, 3)};
    EXPECT_FALSE(codec::EvaluateMatrixProfile(Bytes(300, 7), pixel.data(), 1, true));
}

// The colours of a JPEG are converted while it is still being decoded; a
// file that turns out damaged part way stops that cleanly.
TEST_F(Photos, ADamagedTaggedJpegIsRefusedLikeAnUntaggedOne) {
    const Bytes icc = AdobeRgb();
    const auto pic = Gradient(256, 192);
    for (double keep : {0.3, 0.6, 0.9}) {
        Bytes file = JpegOf(*pic, {}, icc);
        file.resize(size_t(double(file.size()) * keep));
        file.insert(file.end(), {0xFF, 0xD9});
        ImageStatus status;
        EXPECT_EQ(DecodeImageBytes(file.data(), file.size(), "cut.jpg", &status), nullptr);
        EXPECT_EQ(status.code, ImageError::Truncated) << status.message;
        EXPECT_EQ(status.message, "cut.jpg: file is truncated");
    }
}

TEST_F(Photos, SrgbTaggedAndUntaggedPhotosDecodeToIdenticalBytes) {
    const auto pic = Gradient(64, 48);
    const Bytes builtIn = SaveProfile(cmsCreate_sRGBProfile());
    for (const Bytes& icc : {builtIn, SrgbUnderAnotherName()}) {
        for (bool jpeg : {false, true}) {
            SCOPED_TRACE(jpeg ? "jpeg" : "png");
            auto untagged = Decode(jpeg ? JpegOf(*pic) : PngOf(*pic), "untagged");
            ImageStatus status;
            auto tagged =
                Decode(jpeg ? JpegOf(*pic, {}, icc) : PngOf(*pic, {}, icc), "tagged", &status);
            ASSERT_TRUE(untagged && tagged);
            ASSERT_EQ(untagged->pixelCount(), tagged->pixelCount());
            EXPECT_EQ(
                std::memcmp(untagged->pixels, tagged->pixels, size_t(tagged->pixelCount()) * 4), 0);
            EXPECT_TRUE(status.warnings.empty());
        }
    }
}

// libpng refuses to write (and to read) a profile that is not well formed,
// so these travel in JPEG and TIFF files.
TEST_F(Photos, AProfileThatCannotBeReadIsAWarningAndChangesNothing) {
    const auto pic = Gradient(32, 24);
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 31 + 7);
    Bytes lies = AdobeRgb(); // claims more bytes than the block holds
    lies.resize(lies.size() - 40);
    Bytes huge = AdobeRgb();
    huge[0] = 0x7F; // a declared size of about 2 GB
    for (const Bytes& icc : {garbage, lies, huge}) {
        for (bool jpeg : {false, true}) {
            const std::string name = jpeg ? "broken-profile.jpg" : "broken-profile.tif";
            auto plain = Decode(jpeg ? JpegOf(*pic) : TiffOf(*pic), name);
            ImageStatus status;
            auto img = Decode(jpeg ? JpegOf(*pic, {}, icc) : TiffOf(*pic, 0, icc), name, &status);
            ASSERT_TRUE(img && plain);
            EXPECT_TRUE(status.ok());
            EXPECT_EQ(MaxDifference(*img, *plain), 0);
            ASSERT_EQ(status.warnings.size(), 1u);
            EXPECT_EQ(status.warnings[0], name + ": colour profile ignored (it cannot be read)");
        }
    }
}

// Any four bytes may stand in a profile's colour-space field; one that names
// no colour space is ignored with a warning (and, under the sanitizers, read
// without undefined behaviour).
TEST_F(Photos, AProfileOfAnUnknownColourSpaceIsAWarningAndChangesNothing) {
    const auto pic = Gradient(32, 24);
    Bytes icc = AdobeRgb();
    const uint8_t unknown[4] = {0xCB, 0x47, 0x42, 0x20};
    std::copy(unknown, unknown + 4, icc.begin() + 16);
    for (bool jpeg : {false, true}) {
        const std::string name = jpeg ? "odd-space.jpg" : "odd-space.tif";
        auto plain = Decode(jpeg ? JpegOf(*pic) : TiffOf(*pic), name);
        ImageStatus status;
        auto img = Decode(jpeg ? JpegOf(*pic, {}, icc) : TiffOf(*pic, 0, icc), name, &status);
        ASSERT_TRUE(img && plain);
        EXPECT_EQ(MaxDifference(*img, *plain), 0);
        ASSERT_EQ(status.warnings.size(), 1u);
        EXPECT_EQ(status.warnings[0].rfind(name + ": colour profile ignored", 0), 0u)
            << status.warnings[0];
    }
}

// A CMYK profile (a table from inks to Lab) of an odd press whose cyan ink
// takes out blue, magenta red and yellow green: nothing like the plain
// conversion, so its colours show that the profile was used.
Bytes OddPressProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ()));
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0,
                         k = in[3] / 65535.0;
            const double rgb[3] = {(1 - m) * (1 - k), (1 - y) * (1 - k), (1 - c) * (1 - k)};
            cmsCIELab colour;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &colour, 1);
            cmsFloat2LabEncoded(out, &colour);
            return TRUE;
        },
        toLab, 0);
    // The table between identity curves: the form a v4 A-to-B tag stores.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return SaveProfile(p);
}

// A CMYK JPEG carrying an RGB profile has its samples turned into RGB in the
// decode; the profile, which describes no CMYK, is ignored with a warning,
// and the rows a streamed decode hands over are those of the plain decode.
TEST_F(Photos, ACmykJpegWithAnRgbProfileKeepsItsDecodedColoursWithAWarning) {
    const double primaries[6] = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    const double white[2] = {0.3127, 0.3290};
    JpegLayout s;
    s.width = 64;
    s.height = 48;
    s.components = 4;
    s.inSpace = JCS_CMYK;
    s.fileSpace = JCS_CMYK;
    s.quality = 100;
    s.icc = codec::MakeRgbProfile(primaries, white, false);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 4; ++c)
                s.data.push_back(uint8_t((x * 4 + y * 3 + c * 60) % 200));
    const Bytes jpeg = MakeJpeg(s);
    RowFeed feed;
    codec::DecodeExtras extras;
    extras.feed = &feed;
    ImageStatus status;
    auto fed = codec::DecodeJpeg(jpeg.data(), jpeg.size(), "press.jpg", &status, &extras);
    ASSERT_TRUE(fed) << status.message;
    auto plain = DecodeImageBytes(jpeg.data(), jpeg.size(), "press.jpg", &status);
    ASSERT_TRUE(plain) << status.message;
    EXPECT_TRUE(std::equal(fed->pixels, fed->pixels + fed->pixelCount(), plain->pixels));
    EXPECT_EQ(status.warnings,
              std::vector<std::string>{
                  "press.jpg: colour profile ignored (an RGB profile on a CMYK photo)"});
}

TEST_F(Photos, CmykPhotosConvertThroughTheirOwnProfile) {
    struct Ink {
        uint8_t c, m, y, k;
        uint8_t r, g, b; // as the odd press prints them
    };
    const Ink inks[] = {
        {255, 0, 0, 0, 255, 255, 0}, // cyan ink: blue taken out
        {0, 255, 0, 0, 0, 255, 255}, // magenta: red out
        {0, 0, 0, 255, 0, 0, 0},     // black
        {0, 0, 0, 0, 255, 255, 255}, // paper
    };
    const Bytes icc = OddPressProfile();
    ASSERT_GT(icc.size(), 132u);
    for (bool adobe : {false, true}) {
        SCOPED_TRACE(adobe ? "Adobe inverted" : "plain");
        JpegLayout s;
        s.width = 16 * 4;
        s.height = 16;
        s.components = 4;
        s.inSpace = JCS_CMYK;
        s.fileSpace = JCS_CMYK;
        s.adobeMarker = adobe;
        s.quality = 100;
        s.icc = icc;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const Ink& ink = inks[x / 16];
                for (uint8_t v : {ink.c, ink.m, ink.y, ink.k})
                    s.data.push_back(adobe ? uint8_t(255 - v) : v);
            }
        ImageStatus status;
        auto got = Decode(MakeJpeg(s), "press.jpg", &status);
        ASSERT_TRUE(got);
        EXPECT_TRUE(status.warnings.empty());
        for (int i = 0; i < 4; ++i) {
            const SxRgbaBytes p = got->GetPixel(i * 16 + 8, 8);
            EXPECT_EQ(p.alpha, 255);
            EXPECT_NEAR(p.red, inks[i].r, 6) << "block " << i;
            EXPECT_NEAR(p.green, inks[i].g, 6) << "block " << i;
            EXPECT_NEAR(p.blue, inks[i].b, 6) << "block " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Metadata

// A camera's JPEG of `stored` pixels with orientation 6, a thumbnail, GPS,
// IPTC keywords and XMP, written with Exiv2.
Bytes CameraJpeg(const SxImageRgbaBytes& stored) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Testmaker";
    exif["Exif.Image.Model"] = "Model T-1";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.Software"] = "Camera firmware 2.0";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.PixelXDimension"] = uint32_t(stored.width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(stored.height);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 0/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "13/1 24/1 0/1";
    const Bytes thumb = JpegOf(*Blocks(1, 1));
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumb.data(), long(thumb.size()));
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = "harbour";
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.creator"] = "A. Photographer";
    xmp["Xmp.tiff.Orientation"] = "6";
    xmp["Xmp.exif.GPSLatitude"] = "52,30.0N";
    return WithMetadata(JpegOf(stored), exif, iptc, xmp);
}

struct SavedMetadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    long iccSize = 0;
    std::string Exif(const char* key) const {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string() : it->toString();
    }
    bool hasGroup(const char* group) const {
        return std::any_of(exif.begin(), exif.end(),
                           [&](const Exiv2::Exifdatum& d) { return d.groupName() == group; });
    }
};

SavedMetadata ReadSaved(const std::string& path) {
    SavedMetadata m;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    m.exif = image->exifData();
    m.iptc = image->iptcData();
    m.xmp = image->xmpData();
    m.iccSize = image->iccProfileDefined() ? image->iccProfile()->size_ : 0;
    return m;
}

TEST_F(Photos, SavedPhotosKeepTheCamerasMetadataDescribingTheSavedPicture) {
    const auto upright = Blocks(3, 2);
    WriteFile(Path("camera.jpg"), CameraJpeg(*StoredFor(*upright, 6)));
    ImageStatus status;
    PhotoMetadata metadata;
    auto photo = DecodeImageFile(Path("camera.jpg"), &status, &metadata);
    ASSERT_TRUE(photo) << status.message;
    ASSERT_EQ(photo->width, upright->width); // upright, not as stored
    ASSERT_FALSE(metadata.empty());

    for (const char* ext : {"jpg", "tif", "png"}) {
        SCOPED_TRACE(ext);
        const std::string kept = Path(std::string("kept.") + ext);
        const std::string noGps = Path(std::string("nogps.") + ext);
        const std::string none = Path(std::string("none.") + ext);
        PhotoSaveOptions keep;
        keep.metadata = &metadata;
        ASSERT_TRUE(SaveOSImage(photo.get(), kept, &status, keep)) << status.message;
        PhotoSaveOptions strip = keep;
        strip.stripLocation = true;
        ASSERT_TRUE(SaveOSImage(photo.get(), noGps, &status, strip)) << status.message;
        ASSERT_TRUE(SaveOSImage(photo.get(), none, &status)) << status.message;

        const SavedMetadata k = ReadSaved(kept);
        EXPECT_EQ(k.Exif("Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
        EXPECT_EQ(k.Exif("Exif.Image.Model"), "Model T-1");
        EXPECT_EQ(k.Exif("Exif.Image.Orientation"), "1");
        EXPECT_EQ(k.Exif("Exif.Photo.PixelXDimension"), std::to_string(photo->width));
        EXPECT_EQ(k.Exif("Exif.Photo.PixelYDimension"), std::to_string(photo->height));
        EXPECT_EQ(k.Exif("Exif.Image.Software").rfind("Kestrova ", 0), 0u);
        EXPECT_FALSE(k.hasGroup("Thumbnail"));
        EXPECT_TRUE(k.hasGroup("GPSInfo"));
        EXPECT_NE(k.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Keywords")), k.iptc.end());
        EXPECT_NE(k.xmp.findKey(Exiv2::XmpKey("Xmp.dc.creator")), k.xmp.end());
        const auto orientation = k.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        ASSERT_NE(orientation, k.xmp.end());
        EXPECT_EQ(orientation->toString(), "1");
        EXPECT_GT(k.iccSize, 0);
        if (std::string(ext) == "png") {
            // A named profile chunk: PNG readers drop one without a name.
            const Bytes bytes = ReadFile(kept);
            const char tag[] = "iCCP";
            auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
            ASSERT_NE(at, bytes.end());
            EXPECT_NE(at[4], 0);
        }

        const SavedMetadata g = ReadSaved(noGps);
        EXPECT_EQ(g.Exif("Exif.Image.Model"), "Model T-1");
        EXPECT_FALSE(g.hasGroup("GPSInfo"));
        EXPECT_EQ(g.xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")), g.xmp.end());

        const SavedMetadata n = ReadSaved(none);
        EXPECT_EQ(n.Exif("Exif.Photo.DateTimeOriginal"), "");
        EXPECT_EQ(n.Exif("Exif.Image.Model"), "");
        EXPECT_TRUE(n.iptc.empty());
        EXPECT_TRUE(n.xmp.empty());
        EXPECT_GT(n.iccSize, 0); // tagged sRGB all the same

        // The sRGB tag changes no pixel on the way back in.
        if (std::string(ext) != "jpg") {
            auto back = DecodeImageFile(kept, &status);
            ASSERT_TRUE(back) << status.message;
            EXPECT_EQ(MaxDifference(*back, *photo), 0);
        }
    }
}

TEST_F(Photos, ThePlainWritersAddNoProfileAndNoMetadata) {
    const auto pic = Blocks(2, 2);
    ASSERT_TRUE(saveJPEGImage(pic.get(), Path("thumb.jpg"), 0.75f));
    ASSERT_TRUE(savePNGImage(pic.get(), Path("texture.png")));
    for (const char* name : {"thumb.jpg", "texture.png"}) {
        const SavedMetadata m = ReadSaved(Path(name));
        EXPECT_TRUE(m.exif.empty()) << name;
        EXPECT_EQ(m.iccSize, 0) << name;
    }
}

// ---------------------------------------------------------------------------
// HEIF: HEIC and AVIF made here with libheif's encoders

// EXIF naming the phone, as libheif stores it: the offset to the TIFF
// header (0), then the TIFF layout.
Bytes CameraExif() {
    Bytes b = {0,    0, 0, 0,  'I', 'I', 42, 0,  8, 0, 0, 0, 1, 0, 0x10,
               0x01, 2, 0, 10, 0,   0,   0,  26, 0, 0, 0, 0, 0, 0, 0};
    for (char c : std::string("Phone P-2"))
        b.push_back(uint8_t(c));
    b.push_back(0);
    return b;
}

TEST_F(Photos, HeicAndAvifOpenUpright) {
    const auto upright = Blocks(4, 3);
    const auto stored = StoredFor(*upright, 6);
    for (auto format : {heif_compression_HEVC, heif_compression_AV1}) {
        SCOPED_TRACE(format == heif_compression_HEVC ? "HEIC" : "AVIF");
        const Bytes file = MakeHeif(*stored, format, 6, CameraExif());
        ASSERT_FALSE(file.empty());
        WriteFile(Path("phone.heic"), file);
        ImageStatus status;
        PhotoMetadata metadata;
        auto img = DecodeImageFile(Path("phone.heic"), &status, &metadata);
        ASSERT_TRUE(img) << status.message;
        // The phone's EXIF comes along for the saved file.
        const std::string model = "Phone P-2";
        EXPECT_NE(
            std::search(metadata.exif.begin(), metadata.exif.end(), model.begin(), model.end()),
            metadata.exif.end());
        EXPECT_LE(CentreDifference(*img, *upright), 6);

        GetImageLoadOptions().applyOrientation = false;
        auto asStored = DecodeImageFile(Path("phone.heic"), &status);
        GetImageLoadOptions().applyOrientation = true;
        ASSERT_TRUE(asStored) << status.message;
        EXPECT_LE(CentreDifference(*asStored, *stored), 6);
    }
}

// A colour box naming primaries no standard defines (as the AV1 encoder
// writes its box, then damaged): the library reports an error yet hands over
// the description it made, which the decoder must free (the sanitizer run
// reports the leak otherwise). The photo opens as sRGB.
TEST_F(Photos, AvifWithUnknownColourPrimariesOpensAsSrgb) {
    const auto picture = Blocks(4, 3);
    Bytes file = MakeHeif(*picture, heif_compression_AV1, 1);
    const std::string colr = "colrnclx";
    auto at = std::search(file.begin(), file.end(), colr.begin(), colr.end());
    ASSERT_NE(at, file.end()) << "the encoder wrote no colour box";
    at[colr.size()] = 0x02; // colour primaries 528
    at[colr.size() + 1] = 0x10;
    ImageStatus status;
    auto img = DecodeImageBytes(file.data(), file.size(), "odd-primaries.avif", &status);
    ASSERT_TRUE(img) << status.message;
    EXPECT_LE(CentreDifference(*img, *picture), 6);
}

// Phones store their photos as grids of tiles: each tile lands in its place
// and the picture is cut to the grid's own size, whether the description
// sits in the meta box or with the pictures, with 16- or 32-bit sizes.
TEST_F(Photos, HeifGridsOpenWithEachTileInPlace) {
    const uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 60}};
    for (auto format : {heif_compression_HEVC, heif_compression_AV1}) {
        std::vector<CodedTile> tiles;
        for (const auto& c : colours)
            tiles.push_back(SolidTile(format, 64, 64, c[0], c[1], c[2]));
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(
                std::string(format == heif_compression_HEVC ? "HEIC" : "AVIF") +
                (variant ? ", description in mdat, 32-bit sizes" : ", description in idat"));
            GridLayout g;
            g.format = format;
            g.tiles = tiles;
            g.tileWidth = g.tileHeight = 64;
            g.rows = g.columns = 2;
            g.width = 120;
            g.height = 100;
            g.inIdat = variant == 0;
            g.wideFields = variant == 1;
            const Bytes file = MakeGridHeif(g);
            ImageStatus status;
            auto img = DecodeImageBytes(file.data(), file.size(), "grid.heic", &status);
            ASSERT_TRUE(img) << status.message;
            ASSERT_EQ(img->width, 120);
            ASSERT_EQ(img->height, 100);
            const int at[4][2] = {{20, 20}, {100, 20}, {20, 80}, {100, 80}};
            for (int t = 0; t < 4; ++t) {
                const SxRgbaBytes p = img->GetPixel(at[t][0], at[t][1]);
                EXPECT_NEAR(p.red, colours[t][0], 8) << "tile " << t;
                EXPECT_NEAR(p.green, colours[t][1], 8) << "tile " << t;
                EXPECT_NEAR(p.blue, colours[t][2], 8) << "tile " << t;
            }
        }
    }
}

TEST_F(Photos, BadHeifFilesAreRefusedWithTheirReason) {
    const Bytes heic = MakeHeif(*Blocks(4, 3), heif_compression_HEVC, 1);
    ASSERT_FALSE(heic.empty());
    struct Case {
        const char* name;
        Bytes bytes;
        ErrorCode code;
        const char* reason;
    };
    Bytes half(heic.begin(), heic.begin() + long(heic.size() / 2));
    Bytes brandOnly(heic.begin(), heic.begin() + 32);
    Bytes noPrimary = heic;
    // The primary item box ("pitm") names an item that does not exist.
    for (size_t i = 0; i + 12 < noPrimary.size(); ++i)
        if (std::memcmp(&noPrimary[i], "pitm", 4) == 0) {
            noPrimary[i + 8] = 0x7F;
            noPrimary[i + 9] = 0x7F;
            break;
        }
    Bytes huge = heic;
    // The primary image's size box ("ispe") claims 100,000 x 100,000 pixels.
    for (size_t i = 0; i + 16 < huge.size(); ++i)
        if (std::memcmp(&huge[i], "ispe", 4) == 0) {
            for (size_t at : {i + 8, i + 12}) {
                huge[at] = 0;
                huge[at + 1] = 0x01;
                huge[at + 2] = 0x86;
                huge[at + 3] = 0xA0;
            }
            break;
        }
    const Case cases[] = {
        {"huge.heic", huge, ImageError::TooLarge, "image too large"},
        {"half.heic", half, ImageError::Truncated, "file is"},
        {"brand-only.heic", brandOnly, ImageError::Truncated, "file is"},
        {"no-primary.heic", noPrimary, ImageError::Truncated, "file is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.bytes);
        ImageStatus status;
        EXPECT_EQ(DecodeImageFile(Path(c.name), &status), nullptr);
        EXPECT_EQ(status.code, c.code) << status.message;
        EXPECT_EQ(status.message.rfind(Path(c.name) + ": ", 0), 0u) << status.message;
        EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
    }
    // A primary image larger than the limit is refused before decoding.
    GetImageLoadOptions().maxPixels = 64 * 48 - 1;
    ImageStatus status;
    EXPECT_EQ(DecodeImageBytes(heic.data(), heic.size(), "big.heic", &status), nullptr);
    EXPECT_EQ(status.code, ImageError::TooLarge) << status.message;
    EXPECT_EQ(status.message, "big.heic: image too large (64 x 48 pixels, limit 3071 pixels)");
}

// Random damage to a phone's HEIC and to a camera JPEG full of metadata, read
// with its metadata: an image or a status naming the file, never a crash.
TEST_F(Photos, DamagedPhoneAndCameraFilesNeverCrash) {
    const auto stored = StoredFor(*Blocks(3, 2), 6);
    const std::pair<const char*, Bytes> originals[] = {
        {"damaged.heic", MakeHeif(*stored, heif_compression_HEVC, 6)},
        {"damaged.jpg", CameraJpeg(*stored)},
    };
    std::mt19937 random(4321);
    int refused = 0;
    for (const auto& [name, original] : originals) {
        ASSERT_FALSE(original.empty()) << name;
        for (int round = 0; round < 120; ++round) {
            Bytes damaged = original;
            const int flips = 1 + int(random() % 6);
            for (int i = 0; i < flips; ++i)
                damaged[random() % damaged.size()] = uint8_t(random());
            if (round % 4 == 0)
                damaged.resize(random() % damaged.size());
            ImageStatus status;
            PhotoMetadata metadata;
            auto img = DecodeImageBytes(damaged.data(), damaged.size(), name, &status, &metadata);
            if (img) {
                EXPECT_TRUE(status.ok());
                EXPECT_GT(img->width, 0);
            } else {
                ++refused;
                EXPECT_EQ(status.message.rfind(std::string(name) + ": ", 0), 0u) << status.message;
                EXPECT_TRUE(metadata.empty());
            }
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace

// The HEIF and quantiser libraries are opened on first use; when one cannot
// be, the reason reaches the message instead of a call through a null pointer.
TEST(OpenedLibraries, SayWhyALibraryOrOneOfItsFunctionsIsMissing) {
    codec::OpenedLibrary missing("libkestrova-no-such-library.so.0");
    size_t (*length)(const char*) = &std::strlen;
    missing.find(length, "strlen");
    EXPECT_EQ(length, nullptr);
    EXPECT_NE(missing.failure().find("libkestrova-no-such-library.so.0 cannot be loaded"),
              std::string::npos)
        << missing.failure();

    codec::OpenedLibrary c("libc.so.6");
    length = nullptr;
    c.find(length, "strlen");
    ASSERT_NE(length, nullptr) << c.failure();
    EXPECT_EQ(length("four"), 4u);
    EXPECT_TRUE(c.failure().empty()) << c.failure();
    void (*absent)() = nullptr;
    c.find(absent, "kestrova_no_such_function");
    EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(c.failure(), "libc.so.6 has no kestrova_no_such_function");
}
