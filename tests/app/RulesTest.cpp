// The controller's pure rules: preview size, document scale, the save names,
// flattening over white.
#include "AppTestSupport.h"

#include "Parallel.h"

#include <cstring>

namespace {

struct SizeCase {
    int w, h, W, H;
};

TEST(PreviewSize, FitsIntoTheBoxTouchingOneSide) {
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
    apptest::IsolatedHome::Get(); // configured from an empty settings file
    const ImageLoadOptions builtIn;
    EXPECT_EQ(GetImageLoadOptions().maxPixels, builtIn.maxPixels);
    EXPECT_EQ(GetImageLoadOptions().scrambleShift, builtIn.scrambleShift);
}

TEST(SaveNames, PreselectedTypeFollowsThePhotosExtension) {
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
        std::unique_ptr<SxImageRgbaBytes> flat(image.Clone());
        FlattenOverWhite(*flat);
        EXPECT_EQ(std::memcmp(flat->pixels, reference.pixels, size_t(reference.PixelCount()) * 4),
                  0)
            << "threads " << threads;
    }
    SetWorkerThreads(0);
    // The ends of the range: transparent turns white, opaque stays.
    std::unique_ptr<SxImageRgbaBytes> flat(image.Clone());
    FlattenOverWhite(*flat);
    EXPECT_EQ(flat->GetPixel(0, 3), (SxRgbaBytes{255, 255, 255, 255}));
    EXPECT_EQ(flat->GetPixel(255, 3), image.GetPixel(255, 3));
}

class SavePictureTest : public ::testing::Test {
  protected:
    void SetUp() override { apptest::IsolatedHome::Get(); }
    QTemporaryDir dir;
};

TEST_F(SavePictureTest, JpgNameIsFlattenedAndWrittenUnderThatName) {
    auto picture = apptest::MakePhoto(40, 30, /*alphaRamp=*/true);
    QString written;
    ImageStatus status;
    ASSERT_TRUE(SavePicture(*picture, dir.filePath(QStringLiteral("out.jpg")), ImageFormatId::JPEG,
                            &written, &status))
        << status.message;
    EXPECT_EQ(written, dir.filePath(QStringLiteral("out.jpg")));
    auto back = DecodeImageFile(QFile::encodeName(written).toStdString());
    ASSERT_TRUE(back);
    // Column 0 was transparent: white after flattening (up to JPEG rounding).
    const SxRgbaBytes p = back->GetPixel(0, 15);
    EXPECT_GE(p.red, 245);
    EXPECT_GE(p.green, 245);
    EXPECT_GE(p.blue, 245);
}

TEST_F(SavePictureTest, ChosenTypeDecidesTheExtension) {
    auto picture = apptest::MakePhoto(20, 10, true);
    QString written;
    ASSERT_TRUE(SavePicture(*picture, dir.filePath(QStringLiteral("x.tiff")), ImageFormatId::TIFF,
                            &written));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("x.tif")));
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.tiff"))));
    // Not a JPG name, so not flattened: the alpha ramp survives.
    auto back = DecodeImageFile(QFile::encodeName(written).toStdString());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel(19, 0).alpha, 255);
    EXPECT_LT(back->GetPixel(0, 0).alpha, 20);
}

TEST_F(SavePictureTest, FailedWriteNamesTheFile) {
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    auto picture = apptest::MakePhoto(8, 8);
    ImageStatus status;
    EXPECT_FALSE(SavePicture(*picture, blocker + QStringLiteral("/out.png"), ImageFormatId::PNG,
                             nullptr, &status));
    EXPECT_NE(status.message.find("out.png"), std::string::npos) << status.message;
}

} // namespace
