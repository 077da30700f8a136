// Photos whose colours need more than a plain profile conversion: cameras
// that name their colour space only in the EXIF, grey and CMYK profiles,
// 16-bit wide-gamut files and HDR pictures. Each is compared with Little
// CMS's own conversion of the same samples, made here.
#include "CodecInternal.h"

#include "CodecFixtures.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <libheif/heif.h>

#include <algorithm>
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
    cmsDoTransform(t, rows.data(), rows.data(), cmsUInt32Number(img.pixelCount()));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    auto out = std::make_unique<SxImageRgbaBytes>(img.width, img.height);
    for (int64_t i = 0; i < img.pixelCount(); ++i)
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
    for (int64_t i = 0; i < a.pixelCount(); ++i) {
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
    return sum / double(a.pixelCount());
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
    const auto pic = Gradient(64, 48);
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

// ---------------------------------------------------------------------------
// Grey and CMYK profiles

// Linear light: the curve whose optimised table loses most in the shadows.
TEST(GreyProfiles, ALinearGreyPhotoConvertsAsLittleCmsDoesExactly) {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const Bytes icc = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    PngLayout s;
    s.width = 256;
    s.height = 2;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.icc = icc;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.rows.push_back(uint8_t(x));
    const auto got = Decode(MakePng(s), "linear.png");
    ASSERT_TRUE(got);
    // Little CMS in floating point, rounded once.
    cmsHPROFILE grey = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(grey, TYPE_GRAY_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    int worst = 0;
    for (int level = 0; level < 256; ++level) {
        const double in = level / 255.0;
        double out[3];
        cmsDoTransform(t, &in, out, 1);
        const int want = int(std::lround(std::clamp(out[1], 0.0, 1.0) * 255.0));
        const SxRgbaBytes p = got->GetPixel(level, 1);
        worst = std::max(
            {worst, std::abs(p.red - want), std::abs(p.green - want), std::abs(p.blue - want)});
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(grey);
    EXPECT_LE(worst, 1);
}

// The press profile of the free ICC set Debian ships with its PostScript
// interpreter's libraries (scripts/deps.sh installs it with the test tools).
Bytes PressProfile() {
    const char* path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    Bytes icc = ReadFile(path);
    EXPECT_GT(icc.size(), 132u) << path << " is missing: install libgs-common";
    return icc;
}

// CMYK samples over the whole range: every combination of five ink levels,
// as 8-bit C, M, Y, K bytes.
Bytes InkGrid() {
    Bytes inks;
    const uint8_t levels[] = {0, 64, 128, 192, 255};
    for (uint8_t c : levels)
        for (uint8_t m : levels)
            for (uint8_t y : levels)
                for (uint8_t k : levels)
                    inks.insert(inks.end(), {c, m, y, k});
    return inks;
}

// The samples converted by Little CMS through `icc` (unoptimised), `w` a row.
std::unique_ptr<SxImageRgbaBytes> InksToSrgb(const Bytes& inks, const Bytes& icc, int w) {
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    const int n = int(inks.size() / 4);
    Bytes rgb(size_t(n) * 3);
    cmsDoTransform(t, inks.data(), rgb.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
    auto img = std::make_unique<SxImageRgbaBytes>(w, n / w);
    for (int i = 0; i < n; ++i)
        img->pixels[i] = SxRgbaBytes::Make(255, rgb[size_t(i) * 3], rgb[size_t(i) * 3 + 1],
                                           rgb[size_t(i) * 3 + 2]);
    return img;
}

// libjpeg's own CMYK samples of a CMYK JPEG.
Bytes JpegInks(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    Bytes inks(size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = inks.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return inks;
}

// An 8-bit CMYK TIFF of `inks` (`w` a row) in tiles of 16 x 16 (partial at
// the right and bottom edges) and/or with each ink in a plane of its own.
bool CmykTiffLaidOut(const std::string& path, const Bytes& inks, int w, const Bytes& icc,
                     bool tiled, bool planar) {
    const int h = int(inks.size() / 4) / w;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    const int planes = planar ? 4 : 1, perPixel = planar ? 1 : 4;
    // The samples of plane `s` (all four when interleaved) of a pixel.
    auto at = [&](int x, int y, int s, uint8_t* to) {
        for (int c = 0; c < perPixel; ++c)
            to[c] = inks[(size_t(y) * w + x) * 4 + size_t(planar ? s : c)];
    };
    bool ok = true;
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        Bytes tile(16 * 16 * size_t(perPixel));
        for (int s = 0; s < planes; ++s)
            for (int ty = 0; ty < h; ty += 16)
                for (int tx = 0; tx < w; tx += 16) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(h, ty + 16); ++y)
                        for (int x = tx; x < std::min(w, tx + 16); ++x)
                            at(x, y, s, &tile[(size_t(y - ty) * 16 + (x - tx)) * perPixel]);
                    ok = ok && TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0,
                                             uint16_t(s)) >= 0;
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7u);
        Bytes line(size_t(w) * perPixel);
        for (int s = 0; s < planes; ++s)
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    at(x, y, s, &line[size_t(x) * perPixel]);
                ok = ok && TIFFWriteScanline(tif, line.data(), uint32_t(y), uint16_t(s)) == 1;
            }
    }
    TIFFClose(tif);
    return ok;
}

class CmykPhotos : public ScratchTest {};

TEST_F(CmykPhotos, ConvertThroughTheirOwnProfileAsLittleCmsDoes) {
    const Bytes icc = PressProfile();
    ASSERT_FALSE(icc.empty());
    const Bytes inks = InkGrid();
    const int w = 25, h = int(inks.size() / 4) / w;
    const auto reference = InksToSrgb(inks, icc, w);

    TiffPage page;
    page.width = w;
    page.height = h;
    page.samples = 4;
    page.photometric = PHOTOMETRIC_SEPARATED;
    page.compression = COMPRESSION_LZW;
    page.icc = icc;
    page.data = inks;
    ASSERT_TRUE(MakeTiff(Path("press.tif"), {page}));
    TiffPage wide = page;
    wide.bits = 16;
    wide.data.resize(inks.size() * 2);
    for (size_t i = 0; i < inks.size(); ++i) {
        const uint16_t v = uint16_t(inks[i] * 257);
        std::memcpy(wide.data.data() + i * 2, &v, 2);
    }
    ASSERT_TRUE(MakeTiff(Path("press16.tif"), {wide}));

    EnsureMagickWandStarted();
    ClassicLocaleForTools classic;
    MagickWand* wand = NewMagickWand();
    ASSERT_TRUE(MagickConstituteImage(wand, size_t(w), size_t(h), "CMYK", CharPixel, inks.data()));
    ASSERT_TRUE(MagickSetImageProfile(wand, "icc", icc.data(), icc.size()));
    ASSERT_TRUE(MagickSetImageFormat(wand, "PSD"));
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand, &length);
    ASSERT_NE(blob, nullptr);
    const Bytes psd(blob, blob + length);
    MagickRelinquishMemory(blob);
    DestroyMagickWand(wand);

    ASSERT_TRUE(CmykTiffLaidOut(Path("tiled.tif"), inks, w, icc, true, false));
    ASSERT_TRUE(CmykTiffLaidOut(Path("planes.tif"), inks, w, icc, false, true));
    ASSERT_TRUE(CmykTiffLaidOut(Path("tiled-planes.tif"), inks, w, icc, true, true));

    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"8-bit TIFF", ReadFile(Path("press.tif"))},
        {"16-bit TIFF", ReadFile(Path("press16.tif"))},
        {"tiled TIFF", ReadFile(Path("tiled.tif"))},
        {"TIFF in planes", ReadFile(Path("planes.tif"))},
        {"tiled TIFF in planes", ReadFile(Path("tiled-planes.tif"))},
        {"Photoshop", psd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = Decode(c.file, c.what);
        ASSERT_TRUE(got);
        EXPECT_LE(MaxDifference(*got, *reference), 3);
    }

    // A CMYK JPEG: against Little CMS on the samples libjpeg decodes.
    JpegLayout s;
    s.width = w;
    s.height = h;
    s.components = 4;
    s.inSpace = JCS_CMYK;
    s.fileSpace = JCS_CMYK;
    s.adobeMarker = false;
    s.quality = 100;
    s.icc = icc;
    s.data = inks;
    const Bytes jpeg = MakeJpeg(s);
    const auto got = Decode(jpeg, "press.jpg");
    ASSERT_TRUE(got);
    EXPECT_LE(MaxDifference(*got, *InksToSrgb(JpegInks(jpeg), icc, w)), 3);
}

// ---------------------------------------------------------------------------
// 16-bit wide-gamut files

// A wide-gamut profile: the ProPhoto primaries, D50 white, gamma 1.8.
Bytes ProPhoto() {
    const cmsCIExyYTRIPLE primaries{
        {0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    return SaveProfile(p);
}

// A smooth sky deepening to a saturated blue (in sRGB's gamut throughout),
// as 16-bit samples across 1024 pixels: far finer steps than 8 bits hold.
std::vector<uint16_t> Sky(int w, int h) {
    std::vector<uint16_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = double(x) / (w - 1);
            for (double v : {0.289 + 0.076 * t, 0.280 + 0.113 * t, 0.367 + 0.352 * t})
                samples.push_back(uint16_t(std::lround(v * 65535)));
        }
    return samples;
}

// Little CMS's conversion of the 16-bit samples, rounded to 8 bits once.
std::unique_ptr<SxImageRgbaBytes> Sky16ToSrgb(const std::vector<uint16_t>& samples,
                                              const Bytes& icc, int w, int h) {
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(from, TYPE_RGB_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    Bytes rgb(size_t(w) * h * 3);
    cmsDoTransform(t, samples.data(), rgb.data(), cmsUInt32Number(w * h));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int64_t i = 0; i < img->pixelCount(); ++i)
        img->pixels[i] = SxRgbaBytes::Make(255, rgb[size_t(i) * 3], rgb[size_t(i) * 3 + 1],
                                           rgb[size_t(i) * 3 + 2]);
    return img;
}

// The largest step between neighbours along a row, in any channel.
int LargestStep(const SxImageRgbaBytes& img) {
    int worst = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 1; x < img.width; ++x) {
            const SxRgbaBytes a = img.GetPixel(x - 1, y), b = img.GetPixel(x, y);
            worst = std::max({worst, std::abs(a.red - b.red), std::abs(a.green - b.green),
                              std::abs(a.blue - b.blue)});
        }
    return worst;
}

class WideGamut16 : public ScratchTest {};

TEST_F(WideGamut16, ConvertFromTheirSixteenBitsBeforeReducing) {
    const int w = 1024, h = 2;
    const Bytes icc = ProPhoto();
    const std::vector<uint16_t> sky = Sky(w, h);
    const auto reference = Sky16ToSrgb(sky, icc, w, h);
    ASSERT_LE(LargestStep(*reference), 1);

    PngLayout png;
    png.width = w;
    png.height = h;
    png.depth = 16;
    png.icc = icc;
    for (uint16_t v : sky)
        png.rows.insert(png.rows.end(), {uint8_t(v >> 8), uint8_t(v)});
    TiffPage tiff;
    tiff.width = w;
    tiff.height = h;
    tiff.bits = 16;
    tiff.icc = icc;
    tiff.data.resize(sky.size() * 2);
    std::memcpy(tiff.data.data(), sky.data(), tiff.data.size());
    ASSERT_TRUE(MakeTiff(Path("sky.tif"), {tiff}));
    // With a straight alpha (opaque here), the same colours.
    PngLayout pngAlpha = png;
    pngAlpha.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    pngAlpha.rows.clear();
    for (size_t i = 0; i < sky.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c)
            pngAlpha.rows.insert(pngAlpha.rows.end(),
                                 {uint8_t(sky[i + c] >> 8), uint8_t(sky[i + c])});
        pngAlpha.rows.insert(pngAlpha.rows.end(), {0xFF, 0xFF});
    }

    PngLayout interlaced = png;
    interlaced.interlace = true;

    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"PNG", MakePng(png)},
        {"interlaced PNG", MakePng(interlaced)},
        {"PNG with alpha", MakePng(pngAlpha)},
        {"TIFF", ReadFile(Path("sky.tif"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = Decode(c.file, c.what);
        ASSERT_TRUE(got);
        EXPECT_LE(MaxDifference(*got, *reference), 2);
        EXPECT_LE(LargestStep(*got), 2);
    }

    // Untagged 16-bit files keep the reduction to 8 bits they always had.
    png.icc.clear();
    const auto untagged = Decode(MakePng(png), "untagged.png");
    ASSERT_TRUE(untagged);
    for (int x = 0; x < w; ++x) {
        const SxRgbaBytes p = untagged->GetPixel(x, 0);
        ASSERT_EQ(p.red, std::lround(sky[size_t(x) * 3] * 255.0 / 65535)) << x;
    }
}

// ---------------------------------------------------------------------------
// HDR: PQ and HLG pictures

// BT.2100's PQ and HLG signals, written from their definitions.
double NitsToPq(double nits) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}
// The HLG signal of grey display light on a 1000-nit display (OOTF gamma 1.2).
double NitsToHlg(double nits) {
    const double scene = std::pow(nits / 1000.0, 1.0 / 1.2);
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
}

// The sRGB byte of linear light v (0..1).
int SrgbByte(double v) {
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return int(std::lround(std::clamp(e, 0.0, 1.0) * 255));
}

// A HEIF picture of `bits`-bit grey levels given in nits, one level per
// column, with BT.2020 primaries and the given transfer (in the container's
// colour box), at the highest quality.
Bytes HdrHeif(heif_compression_format format, int bits, const std::vector<double>& nits,
              int transfer, int h) {
    const int w = int(nits.size());
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(ctx, format, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 100);
    // Grey as full-range YCbCr 4:2:0: luma is the signal, chroma neutral.
    heif_image* img = nullptr;
    heif_image_create(w, h, heif_colorspace_YCbCr, heif_chroma_420, &img);
    const heif_channel planes[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int p = 0; p < 3; ++p) {
        const int pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
        heif_image_add_plane(img, planes[p], pw, ph, bits);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(img, planes[p], &stride);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const double signal =
                    transfer == 16 ? NitsToPq(nits[size_t(x)]) : NitsToHlg(nits[size_t(x)]);
                const int top = (1 << bits) - 1;
                const int code = p ? (top + 1) / 2 : int(std::lround(signal * top));
                if (bits == 8) {
                    plane[y * stride + x] = uint8_t(code);
                    continue;
                }
                plane[y * stride + x * 2] = uint8_t(code);
                plane[y * stride + x * 2 + 1] = uint8_t(code >> 8);
            }
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries(9);
    nclx->transfer_characteristics = heif_transfer_characteristics(transfer);
    nclx->matrix_coefficients = heif_matrix_coefficients(9);
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(img, nclx);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->output_nclx_profile = nclx;
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_image_handle* handle = nullptr;
    const heif_error e = heif_context_encode_image(ctx, img, encoder, options, &handle);
    EXPECT_EQ(e.code, heif_error_Ok) << e.message;
    if (handle)
        heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(img);
    heif_encoder_release(encoder);
    Bytes out;
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                           auto* o = static_cast<Bytes*>(user);
                           o->insert(o->end(), static_cast<const uint8_t*>(data),
                                     static_cast<const uint8_t*>(data) + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    heif_context_write(ctx, &writer, &out);
    heif_context_free(ctx);
    return out;
}

TEST(HdrPhotos, PqAndHlgAreToneMappedWithReferenceWhiteNearFullScale) {
    // Black, dark and mid greys below the roll-off, reference white, two
    // highlights and the picture's peak; then a smooth ramp up to the peak.
    std::vector<double> nits = {0, 5, 20, 50, 203, 400, 700, 1000};
    const size_t marks = nits.size();
    for (int i = 0; i <= 120; ++i)
        nits.push_back(1000.0 * std::pow(i / 120.0, 2.4));
    const struct {
        const char* what;
        heif_compression_format format;
        int bits, transfer;
    } cases[] = {
        {"10-bit PQ HEIC", heif_compression_HEVC, 10, 16},
        {"10-bit HLG HEIC", heif_compression_HEVC, 10, 18},
        {"8-bit PQ AVIF", heif_compression_AV1, 8, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = Decode(HdrHeif(c.format, c.bits, nits, c.transfer, 2), c.what);
        ASSERT_TRUE(got);
        auto grey = [&](size_t x) {
            const SxRgbaBytes p = got->GetPixel(int(x), 1);
            EXPECT_NEAR(p.red, p.green, 1) << x;
            EXPECT_NEAR(p.blue, p.green, 1) << x;
            return int(p.green);
        };
        EXPECT_EQ(grey(0), 0);
        // Light well below reference white is kept: nits / 203 in SDR.
        for (size_t x = 1; x <= 3; ++x)
            EXPECT_NEAR(grey(x), SrgbByte(nits[x] / 203), 3) << nits[x] << " nits";
        // Reference white near full scale, the highlights above it rolled
        // off in order, the peak at full scale.
        EXPECT_GE(grey(4), 225);
        EXPECT_GT(grey(5), grey(4));
        EXPECT_GT(grey(6), grey(5));
        EXPECT_GE(grey(7), 254);
        // A smooth ramp stays smooth (as 10 bits hold it) and in order.
        for (size_t x = marks + 1; x < nits.size(); ++x) {
            EXPECT_GE(grey(x), grey(x - 1)) << x;
            if (c.bits == 10) {
                EXPECT_LE(grey(x) - grey(x - 1), 12) << x;
            }
        }
    }
}
