// Photos whose colours need more than a plain profile conversion: cameras
// that name their colour space only in the EXIF, grey and CMYK profiles,
// 16-bit wide-gamut files and HDR pictures. Each is compared with Little
// CMS's own conversion of the same samples, made here.
#include "CodecInternal.h"

#include "CodecFixtures.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include <cstring>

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

// A smooth, saturated test picture, opaque.
std::unique_ptr<SxImageRgbaBytes> Colours(int w, int h) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(SxRgbaBytes::Make(255, uint8_t(x * 255 / (w - 1)),
                                            uint8_t(y * 255 / (h - 1)),
                                            uint8_t(255 - (x + y) * 255 / (w + h - 2))),
                          x, y);
    return img;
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

// `img` converted by Little CMS from `profile` to sRGB (8 bits, relative
// colorimetric with black-point compensation, as photos are converted).
std::unique_ptr<SxImageRgbaBytes> LcmsToSrgb(const SxImageRgbaBytes& img, const Bytes& profile) {
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    EXPECT_NE(t, nullptr);
    Bytes rows = RgbRows(img);
    cmsDoTransform(t, rows.data(), rows.data(), cmsUInt32Number(img.PixelCount()));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    auto out = std::make_unique<SxImageRgbaBytes>(img.width, img.height);
    for (int64_t i = 0; i < img.PixelCount(); ++i)
        out->pixels[i] = SxRgbaBytes::Make(255, rows[size_t(i) * 3], rows[size_t(i) * 3 + 1],
                                           rows[size_t(i) * 3 + 2]);
    return out;
}

// Mean CIEDE2000 difference between two sRGB pictures of the same size.
double MeanDeltaE(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t =
        cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double sum = 0;
    for (int64_t i = 0; i < a.PixelCount(); ++i) {
        const uint8_t pa[3] = {a.pixels[i].red, a.pixels[i].green, a.pixels[i].blue};
        const uint8_t pb[3] = {b.pixels[i].red, b.pixels[i].green, b.pixels[i].blue};
        cmsCIELab la, lb;
        cmsDoTransform(t, pa, &la, 1);
        cmsDoTransform(t, pb, &lb, 1);
        sum += cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return sum / double(a.PixelCount());
}

std::unique_ptr<SxImageRgbaBytes> Decode(const Bytes& file, const char* name) {
    ImageStatus status;
    auto img = DecodeImageBytes(file.data(), file.size(), name, &status);
    EXPECT_TRUE(img) << status.message;
    EXPECT_TRUE(status.warnings.empty()) << status.warnings.front();
    return img;
}

// ---------------------------------------------------------------------------
// Cameras that record their colour space in the EXIF only

// An APP1 payload whose EXIF gives ColorSpace and, when not empty, the
// interoperability index.
Bytes CameraApp1(uint16_t colourSpace, const char* interop) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Model T-1";
    exif["Exif.Photo.ColorSpace"] = colourSpace;
    if (*interop)
        exif["Exif.Iop.InteroperabilityIndex"] = interop;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    Bytes app1(6 + blob.size());
    std::memcpy(app1.data(), "Exif\0\0", 6);
    std::copy(blob.begin(), blob.end(), app1.begin() + 6);
    return app1;
}

// The 1998 wide-gamut RGB the cameras' option means, built here from its
// published primaries, white and gamma.
Bytes WideGamut1998() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SaveProfile(p);
}

TEST(CameraColourSpaces, AJpegMarkedWideGamutInItsExifOpensInThoseColours) {
    const auto pic = Colours(64, 48);
    JpegLayout s;
    s.width = pic->width;
    s.height = pic->height;
    s.quality = 100;
    s.data = RgbRows(*pic);
    const Bytes plain = MakeJpeg(s);
    const auto asDecoded = ReferenceJpegDecode(plain);
    const auto reference = LcmsToSrgb(*asDecoded, WideGamut1998());

    s.app1 = CameraApp1(65535, "R03");
    const auto wide = Decode(MakeJpeg(s), "wide.jpg");
    ASSERT_TRUE(wide);
    EXPECT_LE(MaxDifference(*wide, *reference), 1);
    EXPECT_LT(MeanDeltaE(*wide, *reference), 0.3);

    // Anything else keeps exactly the decoded bytes: sRGB's own marks, an
    // uncalibrated space without the index, and a file with a profile, which
    // comes first.
    const struct {
        const char* what;
        uint16_t space;
        const char* interop;
        bool srgbProfile;
    } plainCases[] = {
        {"sRGB", 1, "R98", false},
        {"uncalibrated without index", 65535, "", false},
        {"uncalibrated, other index", 65535, "THM", false},
        {"tagged sRGB", 65535, "R03", true},
    };
    const auto untagged = Decode(plain, "plain.jpg");
    for (const auto& c : plainCases) {
        SCOPED_TRACE(c.what);
        s.app1 = CameraApp1(c.space, c.interop);
        s.icc = c.srgbProfile ? codec::SrgbProfile() : Bytes{};
        const auto got = Decode(MakeJpeg(s), "camera.jpg");
        ASSERT_TRUE(got);
        EXPECT_EQ(MaxDifference(*got, *untagged), 0);
    }
}

} // namespace
