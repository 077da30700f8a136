// The PNG and TIFF writers compress in pieces on every worker: the files must
// decode to the very pixels written, for every shape of picture, be valid for
// other readers, not depend on the thread count, and a cancelled write must
// leave nothing behind.
#include "CodecFixtures.h"
#include "ImageFormats.h"
#include "Parallel.h"
#include "Streaming.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include <sys/wait.h>

using namespace fixtures;

namespace {

class ParallelWriters : public ScratchTest {
  protected:
    void TearDown() override {
        SetWorkerThreads(0);
        ScratchTest::TearDown();
    }
};

// Colour from a seeded generator (so the coders see no easy repetition),
// with a few flat runs so that long matches and long LZW strings occur too.
std::unique_ptr<SxImageRgbaBytes> Grainy(int w, int h, bool withAlpha, uint32_t seed) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool flat = (y / 7) % 3 == 0;
            const uint32_t r = random();
            const uint8_t a = withAlpha ? uint8_t(r >> 24) : uint8_t(255);
            img->PutPixel(flat ? SxRgbaBytes::Make(a, 40, 80, 120)
                               : SxRgbaBytes::Make(a, uint8_t(r), uint8_t(r >> 8),
                                                   uint8_t(Sample(x, y, 2) ^ (r >> 16))),
                          x, y);
        }
    return img;
}

// Runs a tool quietly; its exit status, or -1 when it could not be run.
// The other readers are ImageMagick's tools, which work only in the C locale
// (they find their coders by names lowered with the locale's tolower).
int RunTool(const std::string& command) {
    const int rc = std::system(("LC_ALL=C " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool HaveTool(const char* name) {
    return RunTool(std::string("command -v ") + name) == 0;
}

TEST_F(ParallelWriters, DecodedPixelsEqualThePictureForEveryShape) {
    // One row, one column, odd widths, a single pixel, and pictures of many
    // deflate pieces and TIFF strips (with a short last one).
    const struct {
        int w, h;
    } shapes[] = {{1, 1}, {7001, 1}, {1, 913}, {333, 257}, {1501, 1103}, {4099, 300}};
    for (const auto& shape : shapes)
        for (bool alpha : {false, true}) {
            auto img = Grainy(shape.w, shape.h, alpha, uint32_t(shape.w * 31 + shape.h));
            for (const char* name : {"p.png", "p.tif"}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(shape.w) + " x " +
                             std::to_string(shape.h) + (alpha ? " with alpha" : " opaque"));
                ImageStatus status;
                ASSERT_TRUE(SaveOSImage(img.get(), Path(name), &status)) << status.message;
                auto back = DecodeImageFile(Path(name), &status);
                ASSERT_TRUE(back) << status.message;
                EXPECT_EQ(MaxDifference(*img, *back), 0);
            }
        }
}

TEST_F(ParallelWriters, PngPiecesOfRunsAndOfLongMatchesFormOneStream) {
    // A band of a repeating 37-pixel tile (long matches far back pay, so
    // those pieces take the match search) above noise (runs only), over
    // several pieces: one stream that decodes to the picture, with and
    // without alpha, and that other readers accept.
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        auto img = Grainy(2000, 1200, alpha, 17);
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < img->width; ++x)
                img->PutPixel(SxRgbaBytes::Make(alpha ? uint8_t(200 + x % 37) : uint8_t(255),
                                                uint8_t(x % 37 * 7), uint8_t(x % 37 * 3),
                                                uint8_t((x % 37) ^ (y % 5))),
                              x, y);
        ImageStatus status;
        ASSERT_TRUE(SaveOSImage(img.get(), Path("mixed.png"), &status)) << status.message;
        auto back = DecodeImageFile(Path("mixed.png"), &status);
        ASSERT_TRUE(back) << status.message;
        EXPECT_EQ(MaxDifference(*img, *back), 0);
        if (HaveTool("pngcheck")) {
            EXPECT_EQ(RunTool("pngcheck -q " + Path("mixed.png")), 0);
        }
    }
}

TEST_F(ParallelWriters, LongRunsAndNoiseFillTheLzwTableAndStillDecode) {
    // A flat picture makes strings long enough to widen the codes to 12 bits;
    // noise fills the table over and over, so it is cleared mid-strip.
    SxImageRgbaBytes flat(2000, 40);
    flat.Fill(SxRgbaBytes::Make(255, 9, 9, 9));
    auto noise = Grainy(700, 90, true, 7);
    const SxImageRgbaBytes* pictures[] = {&flat, noise.get()};
    for (const SxImageRgbaBytes* img : pictures) {
        ASSERT_TRUE(SaveOSImage(img, Path("lzw.tif")));
        auto back = DecodeImageFile(Path("lzw.tif"));
        ASSERT_TRUE(back);
        EXPECT_EQ(MaxDifference(*img, *back), 0);
    }
}

// A TIFF whose rows are made as its strips are compressed: the file is the
// one of the picture made first, every row is made once and before it is
// read, whatever the thread count, also when rows past the first strips
// turn out translucent (the page is then written again with alpha).
TEST_F(ParallelWriters, TiffStripsMadeAsTheyAreWrittenGiveTheFileOfThePictureMadeFirst) {
    auto opaque = Grainy(1203, 611, false, 5);
    auto translucent = Grainy(1203, 611, false, 5);
    for (int y = 400; y < translucent->height; ++y)
        translucent->GetRowPtr(y)[y % translucent->width].alpha = 128;
    for (const SxImageRgbaBytes* made : {opaque.get(), translucent.get()})
        for (int threads : {1, 6}) {
            SCOPED_TRACE((made == opaque.get() ? "opaque, " : "translucent, ") +
                         std::to_string(threads) + " threads");
            SetWorkerThreads(threads);
            ASSERT_TRUE(SaveImageFile(made, Path("plain.tif"), ImageFormatId::TIFF, nullptr));
            SxImageRgbaBytes picture(made->width, made->height);
            std::vector<int> times(size_t(made->height), 0);
            std::mutex lock;
            const MakeRows makeRows = [&](int32_t first, int32_t count) {
                std::lock_guard<std::mutex> hold(lock);
                for (int32_t y = first; y < first + count; ++y) {
                    ++times[size_t(y)];
                    std::memcpy(picture.GetRowPtr(y), made->GetRowPtr(y), size_t(made->width) * 4);
                }
                return true;
            };
            ImageStatus status;
            ASSERT_TRUE(SaveImageFile(&picture, Path("rows.tif"), ImageFormatId::TIFF, &status, {},
                                      &makeRows))
                << status.message;
            EXPECT_EQ(std::count(times.begin(), times.end(), 1), made->height);
            EXPECT_EQ(ReadFile(Path("plain.tif")), ReadFile(Path("rows.tif")));
        }
    // Rows that cannot be made fail the write, which names the file and
    // leaves nothing behind.
    for (const SxImageRgbaBytes* made : {opaque.get(), translucent.get()}) {
        SxImageRgbaBytes picture(made->width, made->height);
        ImageStatus status;
        const MakeRows makeRows = [&](int32_t first, int32_t count) {
            for (int32_t y = first; y < first + count; ++y)
                std::memcpy(picture.GetRowPtr(y), made->GetRowPtr(y), size_t(made->width) * 4);
            return first + count <= 500;
        };
        EXPECT_FALSE(SaveImageFile(&picture, Path("never.tif"), ImageFormatId::TIFF, &status, {},
                                   &makeRows));
        EXPECT_EQ(status.message,
                  Path("never.tif") + ": cannot write (the picture could not be made)");
        EXPECT_FALSE(std::filesystem::exists(Path("never.tif")));
    }
}

TEST_F(ParallelWriters, TheBytesDoNotDependOnTheThreadCount) {
    auto img = Grainy(1201, 977, false, 3);
    for (const char* name : {"t.png", "t.tif"}) {
        SetWorkerThreads(1);
        ASSERT_TRUE(SaveOSImage(img.get(), Path(std::string("one-") + name)));
        SetWorkerThreads(7);
        ASSERT_TRUE(SaveOSImage(img.get(), Path(std::string("seven-") + name)));
        EXPECT_EQ(ReadFile(Path(std::string("one-") + name)),
                  ReadFile(Path(std::string("seven-") + name)))
            << name;
    }
}

TEST_F(ParallelWriters, OtherReadersAcceptTheFiles) {
    auto img = Grainy(1501, 1103, true, 11);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("v.png")));
    ASSERT_TRUE(SaveOSImage(img.get(), Path("v.tif")));
    bool checked = false;
    if (HaveTool("pngcheck")) {
        EXPECT_EQ(RunTool("pngcheck -q " + Path("v.png")), 0);
        checked = true;
    }
    if (HaveTool("tiffinfo")) {
        // -D reads every strip's data, so a damaged strip is an error.
        EXPECT_EQ(RunTool("tiffinfo -D " + Path("v.tif")), 0);
        checked = true;
    }
    if (HaveTool("convert")) {
        // ImageMagick reads both with its own coders and finds the same pixels.
        EXPECT_EQ(RunTool("compare -metric AE " + Path("v.png") + " " + Path("v.tif") + " null:"),
                  0);
        checked = true;
    }
    if (!checked)
        GTEST_SKIP() << "none of pngcheck, tiffinfo, ImageMagick is installed";
}

TEST_F(ParallelWriters, ProgressGrowsToTheEndOfItsStage) {
    auto img = Grainy(1501, 1103, false, 5);
    for (const char* name : {"g.jpg", "g.png", "g.tif"}) {
        SCOPED_TRACE(name);
        std::atomic<int> reports{0};
        std::atomic<bool> wentBack{false};
        std::atomic<double> last{0.0};
        WorkProgress progress([&](double f) {
            ++reports;
            if (f + 1e-12 < last.exchange(f))
                wentBack = true;
        });
        progress.beginStage(0.25, 0.75);
        PhotoSaveOptions options;
        options.progress = &progress;
        ASSERT_TRUE(SaveOSImage(img.get(), Path(name), nullptr, options));
        EXPECT_DOUBLE_EQ(progress.fraction(), 0.75);
        EXPECT_GE(reports.load(), 2) << "the stage's start and at least one piece";
        EXPECT_FALSE(wentBack.load());
    }
}

// EXIF in TIFF layout naming the camera model and a GPS latitude reference,
// and an XMP packet naming the creator.
PhotoMetadata CameraMetadata() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Model T-1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    PhotoMetadata m;
    m.exif.assign(blob.begin(), blob.end());
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.creator"] = "A. Photographer";
    Exiv2::XmpParser::encode(m.xmp, xmp);
    return m;
}

TEST_F(ParallelWriters, PhotosKeepTheirProfileAndMetadataThroughThePieces) {
    // Many deflate pieces, strips and JPEG bands: the profile and metadata
    // land in the stitched file (TIFF's by a rewrite of the finished
    // temporary file) and the pixels still decode exactly.
    auto img = Grainy(1501, 1103, false, 13);
    const PhotoMetadata camera = CameraMetadata();
    SetWorkerThreads(3);
    for (const char* name : {"m.png", "m.tif", "m.jpg"})
        for (bool stripLocation : {false, true}) {
            SCOPED_TRACE(std::string(name) + (stripLocation ? " without location" : ""));
            PhotoSaveOptions options;
            options.metadata = &camera;
            options.stripLocation = stripLocation;
            ImageStatus status;
            ASSERT_TRUE(SaveOSImage(img.get(), Path(name), &status, options)) << status.message;
            auto back = DecodeImageFile(Path(name), &status);
            ASSERT_TRUE(back) << status.message;
            if (std::string(name) != "m.jpg") {
                EXPECT_EQ(MaxDifference(*img, *back), 0);
            }
            Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(Path(name));
            file->readMetadata();
            const Exiv2::ExifData& exif = file->exifData();
            auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
            ASSERT_NE(model, exif.end());
            EXPECT_EQ(model->toString(), "Model T-1");
            EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitudeRef")) != exif.end(),
                      !stripLocation);
            auto creator = file->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.creator"));
            ASSERT_NE(creator, file->xmpData().end());
            EXPECT_EQ(creator->toString(), "A. Photographer");
            EXPECT_TRUE(file->iccProfileDefined());
        }
}

TEST_F(ParallelWriters, ACancelledWriteKeepsTheOldFileAndLeavesNoTemporary) {
    // Large enough for JPEG bands, deflate pieces and strips, cancelled once a
    // part of the rows is encoded. How many pieces were already under way by
    // then depends on the machine's load (a busy one may have compressed them
    // all), so what is asserted is the outcome: nothing replaced.
    auto img = Grainy(2300, 1800, false, 9);
    SetWorkerThreads(2);
    const PhotoMetadata camera = CameraMetadata();
    for (const char* name : {"c.jpg", "c.png", "c.tif"})
        for (bool withMetadata : {false, true}) {
            SCOPED_TRACE(std::string(name) + (withMetadata ? " with metadata" : ""));
            const Bytes old = {'o', 'l', 'd'};
            WriteFile(Path(name), old);
            WorkProgress* self = nullptr;
            WorkProgress progress([&self](double f) {
                if (f > 0.3)
                    self->cancel();
            });
            self = &progress;
            progress.beginStage(0.0, 1.0);
            PhotoSaveOptions options;
            options.progress = &progress;
            options.metadata = withMetadata ? &camera : nullptr;
            ImageStatus status;
            EXPECT_FALSE(SaveOSImage(img.get(), Path(name), &status, options));
            EXPECT_EQ(status.code, ErrorCode::Cancelled) << status.message;
            EXPECT_EQ(ReadFile(Path(name)), old);
            EXPECT_EQ(entries(), std::vector<std::string>{name});
            std::filesystem::remove(Path(name));
        }
}

} // namespace
