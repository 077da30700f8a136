// Buffer <-> QImage conversion and the named user-interface images.
#include "GuiTestSupport.h"

#include "ImageButton.h"
#include "ImageConversion.h"
#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks three things: pixel buffers converted to QImage and back, pictures looked up by name in a
// resource folder, and the rectangle a scaled picture is drawn into. The conversion tests fill a
// buffer here with a different formula for each channel, so swapped channels or mixed-up pixels
// show. The lookup tests share a fixture that writes small pictures to a temporary folder and
// points Platform at it, which must happen before the first LoadOSImage call.
std::unique_ptr<SxImageRgbaBytes> MakeBuffer(int w, int h) {
    auto buffer = std::make_unique<SxImageRgbaBytes>(w, h);
    // Alpha stays within a byte up to five columns: x = 4 gives 240, while x = 5 would give 290
    // and wrap to 34.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buffer->PutPixel(SxRgbaBytes::Make(uint8_t(40 + 50 * x), uint8_t(10 + x),
                                               uint8_t(200 - y), uint8_t(7 * x + 3 * y)),
                             x, y);
    return buffer;
}

} // namespace

TEST(ImageConversion, BufferBytesBecomeTheMatchingQImageChannels) {
    auto buffer = MakeBuffer(4, 3);
    const QImage image = GetNSImage(buffer.get());
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const SxRgbaBytes p = buffer->GetPixel(x, y);
            const QRgb q = image.pixel(x, y);
            // Straight alpha on both sides: no channel changes, not even under alpha 40.
            EXPECT_EQ(qAlpha(q), p.alpha);
            EXPECT_EQ(qRed(q), p.red);
            EXPECT_EQ(qGreen(q), p.green);
            EXPECT_EQ(qBlue(q), p.blue);
        }
}

TEST(ImageConversion, RoundTripIsByteIdenticalAndIndependentOfTheSource) {
    auto buffer = MakeBuffer(5, 2);
    QImage image = GetNSImage(buffer.get());
    auto back = BufferFromQImage(image);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 5);
    ASSERT_EQ(back->height, 2);
    // The size checks above must stop the test first, since this compares as many bytes as the
    // source holds.
    EXPECT_EQ(std::memcmp(back->pixels, buffer->pixels, size_t(buffer->pixelCount()) * 4), 0);

    // The image holds its own copy: changing the buffer afterwards changes nothing.
    buffer->Fill(SxRgbaBytes::Make(0, 0, 0, 0));
    // Column 1 was filled with red 10 + 1 = 11; a view of the cleared buffer would give 0.
    EXPECT_EQ(qRed(image.pixel(1, 0)), 11);
}

TEST(ImageConversion, PremultipliedImagesArriveAsStraightBytes) {
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // setPixel stores the value as it is in this format, so red 100 is already multiplied by alpha
    // 128.
    premultiplied.setPixel(0, 0, qRgba(100, 50, 0, 128)); // stored premultiplied
    auto buffer = BufferFromQImage(premultiplied);
    ASSERT_TRUE(buffer);
    const SxRgbaBytes p = buffer->GetPixel(0, 0);
    EXPECT_EQ(p.alpha, 128);
    EXPECT_NEAR(p.red, 199, 1); // 100 / (128/255)
    // 50 * 255 / 128 = 99.6; the tolerance of 1 leaves the rounding open.
    EXPECT_NEAR(p.green, 100, 1);
}

TEST(ImageConversion, NullAndEmptyGiveNull) {
    EXPECT_TRUE(GetNSImage(nullptr).isNull());
    SxImageRgbaBytes empty;
    EXPECT_TRUE(GetNSImage(&empty).isNull());
    EXPECT_EQ(BufferFromQImage(QImage()), nullptr);
}

class LoadOSImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Platform::SetResourcePath(m_dir.path());
        write("butn-add.png", 17, Qt::red);
        // Twice the side of the plain picture, so the size alone tells which of the two files was
        // loaded.
        write("butn-add@2x.png", 34, Qt::blue);
        write("bar_bottom.png", 8, Qt::green);
    }
    // The resource path outlives the fixture, so it is reset before m_dir removes the folder it
    // names.
    void TearDown() override { Platform::SetResourcePath(QString()); }
    // A failed save ends only this helper, but as a fatal failure in SetUp it also keeps the test
    // body from running.
    void write(const QString& name, int side, QColor colour) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(m_dir.filePath(name)));
    }
    QTemporaryDir m_dir;
};

TEST_F(LoadOSImageTest, FindsResourcesByNameWithOrWithoutExtensionAndTheirDenseVersion) {
    const UiImage bare = LoadOSImage("butn-add");
    ASSERT_FALSE(bare.isNull());
    EXPECT_EQ(bare.size(), QSize(17, 17));
    ASSERT_FALSE(bare.image2x.isNull());
    EXPECT_EQ(bare.image2x.size(), QSize(34, 34));
    EXPECT_EQ(bare.forRatio(2.0).size(), QSize(34, 34));
    EXPECT_EQ(bare.forRatio(1.0).size(), QSize(17, 17));

    const UiImage named = LoadOSImage("bar_bottom.png");
    ASSERT_FALSE(named.isNull());
    EXPECT_TRUE(named.image2x.isNull());
    EXPECT_EQ(named.forRatio(2.0).size(), QSize(8, 8)); // falls back to the 1x picture

    EXPECT_FALSE(LoadOSImage(m_dir.filePath("bar_bottom.png")).isNull()); // absolute path
}

TEST_F(LoadOSImageTest, MissingOrUndecodableGivesNull) {
    // The fixture writes butn-add.png but no such variant, so a match on the beginning of the name
    // would fail here.
    EXPECT_TRUE(LoadOSImage("butn-add-over.png").isNull());
    EXPECT_TRUE(LoadOSImage("").isNull());
    EXPECT_TRUE(LoadOSImage(m_dir.filePath("nothing.png")).isNull());
    QFile junk(m_dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image at all");
    junk.close();
    // The file exists and is found by name, so this null comes from decoding, not from the lookup.
    EXPECT_TRUE(LoadOSImage("junk.png").isNull());
}

// The 40 x 20 picture lands at x = 10 + (100 - 40) / 2 = 40 and y = 20 + (100 - 20) / 2 = 60. The
// 200 x 100 one is halved to 100 x 50, which leaves 25 above and below, hence y = 45.
TEST(ImageScalingRule, ProportionallyDownOnlyShrinksAndCentres) {
    const QRect frame(10, 20, 100, 100);
    struct Case {
        QSize image;
        ImageScaling scaling;
        QRectF expected;
    } cases[] = {
        {{40, 20},
         ImageScaling::ProportionallyDown,
         {40, 60, 40, 20}}, // smaller: own size, centred
        {{200, 100}, ImageScaling::ProportionallyDown, {10, 45, 100, 50}}, // larger: shrunk to fit
        {{200, 200}, ImageScaling::ProportionallyDown, {10, 20, 100, 100}},
        {{40, 20}, ImageScaling::AxesIndependently, {10, 20, 100, 100}}, // stretched
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaledImageRect(frame, c.image, c.scaling), c.expected)
            << c.image.width() << "x" << c.image.height();
}
