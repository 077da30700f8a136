// The controller's pure rules: preview size, document scale, the save names,
// flattening over white.
#include "AppTestSupport.h"

#include "Parallel.h"

#include <cstring>

namespace {

// One row of the table below: the photo's size in w and h, the preview size expected for it in W
// and H.
struct SizeCase {
    int w, h, W, H;
};

TEST(PreviewSize, FitsIntoTheBoxTouchingOneSide) {
    // The smaller of 1024/w and 768/h scales both sides, enlarging small photos too, and fractions
    // are dropped: 1025 x 768 gives a height of 767.25, so 767. Nothing lifts a side to 1, so 1 x
    // 1000 gives a width of 0.768, which ends as 0.
    const SizeCase cases[] = {
        {4000, 3000, 1024, 768}, {3000, 4000, 576, 768}, {2048, 1024, 1024, 512},
        {100, 100, 768, 768},    {1025, 768, 1024, 767}, {1, 1000, 0, 768},
        {1000, 1, 1024, 1},      {1024, 768, 1024, 768},
    };
    for (const SizeCase& c : cases) {
        const PixelSize s = PreviewSizeFor(c.w, c.h);
        EXPECT_EQ(s, (PixelSize{c.W, c.H})) << c.w << " x " << c.h;
    }
}

// The longer side alone sets the scale, whichever way the photo is turned: 576 x 768 divides 768,
// not 576, by 2024.
TEST(PreviewSize, DocumentScaleUses2024) {
    EXPECT_EQ(DocScaleFor(1024, 768), 1024.0f / 2024.0f);
    EXPECT_EQ(DocScaleFor(576, 768), 768.0f / 2024.0f);
    EXPECT_EQ(DocScaleFor(4000, 3000), 4000.0f / 2024.0f);
    EXPECT_NEAR(DocScaleFor(4000, 3000), 1.97628f, 1e-5f);
    EXPECT_NEAR(DocScaleFor(1024, 512), 0.50593f, 1e-5f);
}

// The settings table's defaults are the image layer's own: a user without a
// settings file decodes exactly as a program that configures nothing.
TEST(ImageSettings, DefaultsOfTheSettingsTableAreTheImageLayersOwn) {
    apptest::IsolatedHome::get(); // configured from an empty settings file
    const ImageLoadOptions builtIn;
    EXPECT_EQ(GetImageLoadOptions().maxPixels, builtIn.maxPixels);
    EXPECT_EQ(GetImageLoadOptions().scrambleShift, builtIn.scrambleShift);
}

TEST(SaveNames, PreselectedTypeFollowsThePhotosExtension) {
    // Case is ignored but the spelling counts: .jpeg falls back to PNG as .psd does. A dot in a
    // folder name is no extension.
    const std::pair<const char*, ImageFormatId> cases[] = {
        {"/p/photo.jpeg", ImageFormatId::PNG}, {"/p/photo.JPG", ImageFormatId::JPEG},
        {"/p/photo.jpg", ImageFormatId::JPEG}, {"/p/scan.tiff", ImageFormatId::TIFF},
        {"/p/scan.TIF", ImageFormatId::TIFF},  {"/p/art.psd", ImageFormatId::PNG},
        {"/p/art.png", ImageFormatId::PNG},    {"/p.jpg/noextension", ImageFormatId::PNG},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(PreselectedSaveType(QString::fromUtf8(path)), type) << path;
}

TEST(SaveNames, ForceExtensionKeepsAMatchingOneAndReplacesTheLast) {
    struct Case {
        const char* path;
        ImageFormatId type;
        const char* expected;
    };
    // A matching extension keeps its case, while the longer spellings .tiff and .jpeg are
    // replaced. Only the last suffix goes, so a.b.c becomes a.b.png; a name that merely starts
    // with a dot has no suffix and gets one appended.
    const Case cases[] = {
        {"/d/x.tiff", ImageFormatId::TIFF, "/d/x.tif"},
        {"/d/x.tif", ImageFormatId::PNG, "/d/x.png"},
        {"/d/x.tif", ImageFormatId::TIFF, "/d/x.tif"},
        {"/d/photo.jpg", ImageFormatId::JPEG, "/d/photo.jpg"},
        {"/d/photo.Jpg", ImageFormatId::JPEG, "/d/photo.Jpg"},
        {"/d/photo.jpeg", ImageFormatId::JPEG, "/d/photo.jpg"},
        {"/d/holiday.png", ImageFormatId::JPEG, "/d/holiday.jpg"},
        {"/d/a.b.c", ImageFormatId::PNG, "/d/a.b.png"},
        {"/d.dir/plain", ImageFormatId::JPEG, "/d.dir/plain.jpg"},
        {"/d/.hidden", ImageFormatId::PNG, "/d/.hidden.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForceExtension(QString::fromUtf8(c.path), c.type), QString::fromUtf8(c.expected))
            << c.path;
}

// The name decides, not a format. A .jpeg name is not flattened, but ForceExtension has already
// turned it into .jpg when the type is JPEG.
TEST(SaveNames, OnlyAJpgNameIsFlattened) {
    EXPECT_TRUE(NeedsFlattening(QStringLiteral("/d/x.jpg")));
    EXPECT_TRUE(NeedsFlattening(QStringLiteral("/d/x.JPG")));
    EXPECT_FALSE(NeedsFlattening(QStringLiteral("/d/x.jpeg")));
    EXPECT_FALSE(NeedsFlattening(QStringLiteral("/d/x.png")));
    EXPECT_FALSE(NeedsFlattening(QStringLiteral("/d.jpg/x")));
}

TEST(Flatten, InPlaceGivesTheBytesOfFillAndMerge) {
    // Every alpha against a spread of colours.
    SxImageRgbaBytes image(256, 37);
    // The first component is alpha, so the 256 columns cover each value from 0 to 255. The colours
    // wrap at 256: in row 36, 36 * 13 = 468 is stored as 212.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.PutPixel(
                SxRgbaBytes{uint8_t(x), uint8_t(y * 7 + x), uint8_t(255 - x), uint8_t(y * 13)}, x,
                y);

    SxImageRgbaBytes reference(image.width, image.height);
    reference.Fill(SxRgbaBytes{255, 255, 255, 255});
    reference.Merge(&image, nullptr);

    for (int threads : {1, 0}) {
        SetWorkerThreads(threads);
        // Flattening overwrites its argument, so each pass needs a fresh copy of the source.
        std::unique_ptr<SxImageRgbaBytes> flat(image.Clone());
        FlattenOverWhite(*flat);
        EXPECT_EQ(std::memcmp(flat->pixels, reference.pixels, size_t(reference.pixelCount()) * 4),
                  0)
            << "threads " << threads;
    }
    SetWorkerThreads(0);
    // The ends of the range: transparent turns white, opaque stays.
    std::unique_ptr<SxImageRgbaBytes> flat(image.Clone());
    FlattenOverWhite(*flat);
    // The source pixel is {0, 21, 255, 39}: the colours hidden under zero alpha must not show
    // through, and the result is opaque.
    EXPECT_EQ(flat->GetPixel(0, 3), (SxRgbaBytes{255, 255, 255, 255}));
    EXPECT_EQ(flat->GetPixel(255, 3), image.GetPixel(255, 3));
}

} // namespace
