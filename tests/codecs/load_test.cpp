// LoadImage's path rules and scrambled fallback, LoadGrayImage, alpha
// conversion, and the bridge to the quantiser.
#include "CodecFixtures.h"

using namespace fixtures;

namespace {

// Loads images written into a scratch folder and compares their pixels with the originals, next to
// file-free checks of byte scrambling, alpha conversion and the copy to and from a MagickWand. The
// load options are one global object, so the fixture saves them before pointing the resource
// folder into the scratch directory and puts them back at the end of the test. Tests that change
// the scramble shift rely on that same restore. File tests get their input as bytes from PngOf, so
// they can place or scramble it before LoadImage looks for it.
class Load : public ScratchTest {
  protected:
    void SetUp() override {
        ScratchTest::SetUp();
        m_saved = GetImageLoadOptions();
        std::filesystem::create_directory(Path("resources"));
        GetImageLoadOptions().resourceFolder = Path("resources");
    }
    void TearDown() override {
        GetImageLoadOptions() = m_saved;
        ScratchTest::TearDown();
    }
    ImageLoadOptions m_saved;
};

// Encodes through a file because SaveOSImage writes to a path, then deletes it so that just the
// returned bytes remain. A failed save is reported but does not stop the caller, as ASSERT cannot
// be used in a function that returns a value.
Bytes PngOf(const SxImageRgbaBytes& img, const std::string& scratch) {
    EXPECT_TRUE(SaveOSImage(&img, scratch));
    Bytes b = ReadFile(scratch);
    std::filesystem::remove(scratch);
    return b;
}

TEST_F(Load, RelativeNamesAreLookedUpOnlyInTheResourceFolder) {
    // Opaque, so the premultiplying that LoadImage does changes no pixel and the result can be
    // compared with the source directly.
    auto img = Pattern(6, 4, false);
    const Bytes png = PngOf(*img, Path("tmp.png"));
    WriteFile(Path("resources/tex.png"), png);
    WriteFile(Path("beside.png"), png);

    std::unique_ptr<SxImageRgbaBytes> found(LoadImage("tex.png"));
    ASSERT_TRUE(found);
    EXPECT_EQ(MaxDifference(*found, *img), 0);

    // An absolute path is read where it is.
    EXPECT_TRUE(std::unique_ptr<SxImageRgbaBytes>(LoadImage(Path("beside.png"))));

    // A relative name that exists only in the working folder is not found.
    const auto cwd = std::filesystem::current_path();
    // Moves to the folder that does hold beside.png, so a lookup by working folder would succeed.
    // The check before the move back must not be an ASSERT: its early return would leave later
    // tests in the scratch folder.
    std::filesystem::current_path(m_dir);
    ImageStatus status;
    EXPECT_EQ(LoadImage("beside.png", &status), nullptr);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(status.code, ImageError::Missing);
    // The message carries the name as the caller gave it, not a path inside the resource folder.
    EXPECT_EQ(status.message, "beside.png: no such file");

    // An absolute path with nothing behind it ends at the resource folder too.
    EXPECT_EQ(LoadImage(Path("gone.png"), &status), nullptr);
    EXPECT_EQ(status.code, ImageError::Missing);
}

TEST_F(Load, ScrambledResourcesAreReadOnTheSecondAttempt) {
    auto img = Pattern(7, 5, true);
    for (int shift : {0x5A, 1, 0xFF}) {
        SCOPED_TRACE(shift);
        GetImageLoadOptions().scrambleShift = shift;
        Bytes bytes = PngOf(*img, Path("tmp.png"));
        ScrambleImageBytes(bytes.data(), bytes.size(), shift);
        WriteFile(Path("resources/scrambled.png"), bytes);

        // The plain decoder does not know the form ...
        ImageStatus status;
        EXPECT_EQ(DecodeImageFile(Path("resources/scrambled.png"), &status), nullptr);
        EXPECT_EQ(status.code, ImageError::NotAnImage);
        // ... LoadImage undoes it.
        std::unique_ptr<SxImageRgbaBytes> loaded(LoadImage("scrambled.png", &status));
        ASSERT_TRUE(loaded) << status.message;
        EXPECT_TRUE(status.ok());
        SxImageRgbaBytes want(img.get());
        // LoadImage returns premultiplied colours and this picture has alpha, so the expected
        // pixels are premultiplied first.
        for (int64_t i = 0; i < want.pixelCount(); ++i)
            want.pixels[i] = Premultiplied(want.pixels[i]);
        EXPECT_EQ(MaxDifference(*loaded, want), 0);
    }
    // With the wrong shift the file stays unreadable.
    GetImageLoadOptions().scrambleShift = 0x33;
    ImageStatus status;
    // The file is still the one from the last round, scrambled with 0xFF, so undoing 0x33 does not
    // give back a PNG.
    EXPECT_EQ(LoadImage("scrambled.png", &status), nullptr);
    EXPECT_EQ(status.code, ImageError::NotAnImage);
}

TEST(Scramble, UnscrambleUndoesScrambleForAnyShift) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    for (int shift : {0, 1, 0x5A, 255, 256 + 3, -7}) {
        Bytes b = all;
        ScrambleImageBytes(b.data(), b.size(), shift);
        // Byte 0 started as 0, so it now shows the shift cut to eight bits: 256 + 3 gives 3 and -7
        // gives 249.
        EXPECT_EQ(b[0], uint8_t(shift & 0xFF));
        UnscrambleImageBytes(b.data(), b.size(), shift);
        EXPECT_EQ(b, all) << shift;
    }
}

TEST_F(Load, GreyImagesAverageTheColours) {
    // The average is cut off, not rounded: 764 / 3 is 254.67 and 2 / 3 is 0.67, which rounding
    // would turn into 255 and 1.
    SxImageRgbaBytes img(3, 1);
    img.PutPixel(SxRgbaBytes::Make(255, 30, 60, 91), 0, 0);    // 181 / 3 = 60
    img.PutPixel(SxRgbaBytes::Make(255, 255, 255, 254), 1, 0); // 764 / 3 = 254
    img.PutPixel(SxRgbaBytes::Make(255, 0, 0, 2), 2, 0);       // 2 / 3 = 0
    WriteFile(Path("resources/grey.png"), PngOf(img, Path("tmp.png")));
    std::unique_ptr<SxImageAlphaByte> grey(LoadGrayImage("grey.png"));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->getValue(0, 0), 60);
    EXPECT_EQ(grey->getValue(1, 0), 254);
    EXPECT_EQ(grey->getValue(2, 0), 0);
    ImageStatus status;
    EXPECT_EQ(LoadGrayImage("none.png", &status), nullptr);
    EXPECT_EQ(status.code, ImageError::Missing);
}

TEST(Alpha, UnpremultiplyRestoresStraightColours) {
    const struct {
        SxRgbaBytes straight;
        SxRgbaBytes back; // after premultiplying and undoing it
    } cases[] = {
        {SxRgbaBytes::Make(255, 12, 200, 255), SxRgbaBytes::Make(255, 12, 200, 255)},
        {SxRgbaBytes::Make(128, 255, 0, 100), SxRgbaBytes::Make(128, 255, 0, 100)},
        {SxRgbaBytes::Make(1, 255, 130, 0),
         SxRgbaBytes::Make(1, 255, 255, 0)}, // one level of alpha keeps little
        {SxRgbaBytes::Make(0, 90, 80, 70), SxRgbaBytes::Make(0, 0, 0, 0)},
    };
    // In the third case green 130 at alpha 1 premultiplies to 0.51, stored as 1, which comes back
    // as 255. At alpha 0 no colour survives.
    SxImageRgbaBytes img(int(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        img.pixels[i] = Premultiplied(cases[i].straight);
    UnpremultiplyAlpha(&img);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(img.pixels[i], cases[i].back) << i;
    // Damaged premultiplied data (colour above alpha) is clamped.
    img.pixels[0] = SxRgbaBytes::Make(10, 200, 5, 10);
    UnpremultiplyAlpha(&img);
    // Red 200 * 255 / 10 is 5100, clamped to 255; green 5 * 255 / 10 is 127.5, rounded up to 128;
    // blue equals alpha and becomes 255.
    EXPECT_EQ(img.pixels[0], SxRgbaBytes::Make(10, 255, 128, 255));
}

TEST(MagickBridge, ARoundTripWithNoOperationLeavesThePixelsUnchanged) {
    auto img = Pattern(31, 17, true);
    img->PutPixel(SxRgbaBytes::Make(0, 200, 100, 50), 0, 0); // colour under zero alpha kept too
    SxImageRgbaBytes original(img.get());
    MagickWand* wand = img->GetMagickImage();
    ASSERT_NE(wand, nullptr);
    EXPECT_EQ(MagickGetImageWidth(wand), 31u);
    EXPECT_EQ(MagickGetImageHeight(wand), 17u);
    // The wand holds its own copy.
    img->Fill(SxRgbaBytes::Make(1, 2, 3, 4));
    // The buffer holds just the fill colour by now, so matching the original shows that the pixels
    // really came back from the wand.
    img->UpdateFromMagickImage(wand);
    EXPECT_EQ(MaxDifference(*img, original), 0);
}

TEST(MagickBridge, AWandSmallerThanTheBufferLeavesItAsItWas) {
    SxImageRgbaBytes small(2, 2);
    small.Fill(SxRgbaBytes::Make(255, 9, 9, 9));
    SxImageRgbaBytes big(4, 4);
    big.Fill(SxRgbaBytes::Make(255, 1, 1, 1));
    big.UpdateFromMagickImage(small.GetMagickImage());
    // The far corner is a pixel that a 2 by 2 picture cannot supply.
    EXPECT_EQ(big.GetPixel(3, 3), SxRgbaBytes::Make(255, 1, 1, 1));
    big.UpdateFromMagickImage(nullptr); // nothing happens
}

} // namespace
