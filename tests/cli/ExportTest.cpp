// Export sizes and output names: the sizes a render is saved at, render's
// --long-edge, --scale and --name, and their refusals.
#include "CliTestSupport.h"

#include "ExportSize.h"
#include "OutputNames.h"

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QFileInfo>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::WritePhoto;

// Each row pairs a source size and an ExportSize with the pixels expected. The shorter edge
// follows the ratio of the longer one: 4000x3000 at long edge 1600 has the factor 0.4, so 3000
// becomes 1200. The 3000x4000 row turns the photo round to show that the limit goes to the longer
// edge, not to the width.
TEST(ExportSizes, LongEdgeAndScaleShrinkInProportionAndNeverEnlarge) {
    const struct {
        int w, h;
        ExportSize size;
        int ew, eh;
    } cases[] = {
        {4000, 3000, ExportSize::withLongEdge(1600), 1600, 1200},
        {3000, 4000, ExportSize::withLongEdge(1600), 1200, 1600},
        {300, 200, ExportSize::withLongEdge(100), 100, 67}, // 66.67 to nearest
        {300, 200, ExportSize::withLongEdge(300), 300, 200},
        {300, 200, ExportSize::withLongEdge(5000), 300, 200}, // never enlarged
        {3, 1000, ExportSize::withLongEdge(10), 1, 10},       // an edge keeps 1 pixel
        {300, 200, ExportSize::scaled(50), 150, 100},
        {101, 101, ExportSize::scaled(50), 51, 51}, // half a pixel rounds up
        {300, 200, ExportSize::scaled(100), 300, 200},
        {300, 200, ExportSize::scaled(0.1), 1, 1},
        {300, 200, ExportSize::full(), 300, 200},
    };
    for (const auto& c : cases) {
        // The lower bound of one pixel holds for both kinds of shrinking: 3x1000 at long edge 10
        // works out at 0.03 wide, and 300x200 at 0.1 percent at 0.3x0.2, yet every edge that falls
        // below a pixel comes back as 1.
        const PixelSize s = ExportPixelSize(c.w, c.h, c.size);
        EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h << " " << c.size.describe().toStdString();
        EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h << " " << c.size.describe().toStdString();
    }
}

TEST(ExportSizes, ValuesAreCheckedAndTheRenderIsAveraged) {
    QString error;
    for (const char* bad : {"0", "-3", "1.5", "abc", ""})
        EXPECT_FALSE(ParseLongEdge(QString::fromLatin1(bad), &error)) << bad;
    // 100 is the upper limit and still allowed, as the scaled(100) row above uses it; 100.5 is
    // just past it. Unlike the long edge, a scale may have a fraction.
    for (const char* bad : {"0", "-1", "100.5", "200", "x"})
        EXPECT_FALSE(ParseScale(QString::fromLatin1(bad), &error)) << bad;
    // One error string serves both loops, so this reads what stands after the last refused scale,
    // "x": even text that is no number gets the message about the limit.
    EXPECT_TRUE(error.contains(QLatin1String("never enlarged"))) << error.toStdString();
    // The percent sign is optional decoration that the parser takes off. This has to be an ASSERT,
    // as the next line dereferences the optional.
    ASSERT_TRUE(ParseScale(QStringLiteral("50%"), &error));
    EXPECT_EQ(ParseScale(QStringLiteral("50%"), &error)->percent, 50.0);
    EXPECT_EQ(ParseLongEdge(QStringLiteral("1600"), &error)->longEdge, 1600);

    // A black and white checkerboard of single pixels averages to grey; the
    // full size is left alone (no copy).
    SxImageRgbaBytes board(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            // The pixel's members are in the order alpha, red, green, blue, so the leading 255
            // makes it opaque. The pixel comes before its coordinates.
            board.PutPixel(SxRgbaBytes{255, v, v, v}, x, y);
        }
    EXPECT_EQ(ResizeForExport(board, ExportSize::full()), nullptr);
    // A long edge equal to the board's own width leaves nothing to shrink, so it counts as full
    // size too. Callers must read a null result as "use the source image", not as a failure.
    EXPECT_EQ(ResizeForExport(board, ExportSize::withLongEdge(8)), nullptr);
    // Each output pixel covers a 2x2 block with two black and two white pixels, a mean of 127.5;
    // the tolerance of 1 lets either rounding pass. Picking a single source pixel instead of
    // averaging would give 0 or 255.
    const auto half = ResizeForExport(board, ExportSize::scaled(50));
    ASSERT_TRUE(half && half->pixels);
    ASSERT_EQ(half->width, 4);
    ASSERT_EQ(half->height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const SxRgbaBytes p = half->GetPixel(x, y);
            EXPECT_NEAR(p.red, 128, 1) << x << "," << y;
            EXPECT_EQ(p.red, p.green);
            EXPECT_EQ(p.alpha, 255);
        }

    // A clear pixel's colour does not tint the average: red beside clear
    // green stays red, half covered.
    SxImageRgbaBytes edge(2, 1);
    edge.PutPixel(SxRgbaBytes{255, 200, 0, 0}, 0, 0);
    edge.PutPixel(SxRgbaBytes{0, 0, 255, 0}, 1, 0);
    const auto one = ResizeForExport(edge, ExportSize::withLongEdge(1));
    ASSERT_TRUE(one && one->pixels);
    const SxRgbaBytes p = one->GetPixel(0, 0);
    // Alpha is the plain mean, (255 + 0) / 2 = 127.5. Colour is weighted by alpha: red is (200 *
    // 255 + 0 * 0) / 255 = 200 and green 0. Without the weights red would drop to 100 and green
    // rise to about 128.
    EXPECT_NEAR(p.alpha, 128, 1);
    EXPECT_NEAR(p.red, 200, 2);
    EXPECT_EQ(p.green, 0);
}

TEST(OutputTemplates, FieldsAreFilledAndMistakesNamed) {
    NameFields f;
    f.stem = QStringLiteral("IMG_7");
    f.look = QStringLiteral("grunge");
    f.preset = QStringLiteral("Dusk/2");
    f.number = 7;
    f.extension = QStringLiteral("png");
    const struct {
        const char* pattern;
        const char* filled;
    } good[] = {
        {"{stem}-{look}.{ext}", "IMG_7-grunge.png"},
        {"{n:04}_{stem}", "0007_IMG_7"},
        {"{n}", "7"},
        {"{preset} {n:01}", "Dusk_2 7"}, // a slash in a value stays in the folder
    };
    for (const auto& g : good) {
        const QString pattern = QString::fromUtf8(g.pattern);
        // The check returns the reason for a refusal, so an empty string means the pattern is
        // good. Each pattern is checked and then filled, which keeps the two functions agreeing on
        // the syntax.
        EXPECT_EQ(CheckNameTemplate(pattern), QString()) << g.pattern;
        EXPECT_EQ(FillNameTemplate(pattern, f), QString::fromUtf8(g.filled)) << g.pattern;
    }
    // A width needs a leading zero and a single digit, so {n:4} and {n:010} both fail. A slash
    // typed in the pattern is refused, whereas one that arrives in a value, as in Dusk/2, is
    // turned into an underscore. A pattern with no field would give every photo the same name.
    const struct {
        const char* pattern;
        const char* says;
    } bad[] = {
        {"{colour}", "unknown field {colour}"},
        {"{n:4}", "{n:0W}"},
        {"{n:010}", "{n:0W}"},
        {"out/{stem}", "not a folder"},
        {"{stem", "not closed"},
        {"stem}", "closes no field"},
        {"photo", "no field"},
        {"", "empty"},
    };
    for (const auto& b : bad) {
        const QString why = CheckNameTemplate(QString::fromUtf8(b.pattern));
        EXPECT_TRUE(why.contains(QString::fromUtf8(b.says)))
            << b.pattern << ": " << why.toStdString();
    }
}

using ExportCli = CliTest;

TEST_F(ExportCli, LongEdgeSavesTheAveragedFullRenderWithItsSizeInTheMetadata) {
    const QString photo = WritePhoto(file(QStringLiteral("street.png")), 300, 200);
    const CliRun r =
        run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
             QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("--long-edge"),
             QStringLiteral("100"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto written = Decode(file(QStringLiteral("street-bleach.png")));
    ASSERT_TRUE(written);
    // Look 1 is the in-process counterpart of --look bleach. Rendering at full size and shrinking
    // afterwards fixes the order the command must keep: shrinking the photo first and then
    // applying the look would give other pixels.
    auto full = renderInProcess(photo, 1, {});
    ASSERT_TRUE(full);
    auto expected = ResizeForExport(*full, ExportSize::withLongEdge(100));
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->width, 100);
    EXPECT_EQ(expected->height, 67);
    expectSamePixels(*written, *expected);

    // A JPEG with the camera's size in its EXIF records the saved size instead.
    const QString camera = WritePhoto(file(QStringLiteral("camera.jpg")), 300, 200);
    {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(QFile::encodeName(camera).toStdString());
        Exiv2::ExifData exif;
        exif["Exif.Image.Model"] = "Model T-1";
        // The casts choose Exiv2's unsigned 32-bit assignment; a bare 300 is an int and would be
        // stored as a signed value.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(300);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(200);
        image->setExifData(exif);
        image->writeMetadata();
    }
    const CliRun s =
        run({QStringLiteral("render"), QStringLiteral("--scale"), QStringLiteral("25"), camera});
    ASSERT_EQ(s.exitCode, 0) << s.err.toStdString();
    // Neither --look nor --format is given, so this name also pins the defaults: the pop-grunge
    // look, and a JPEG saved for a JPEG source.
    const QString out = file(QStringLiteral("camera-pop-grunge.jpg"));
    auto small = Decode(out);
    ASSERT_TRUE(small) << out.toStdString();
    EXPECT_EQ(small->width, 75);
    EXPECT_EQ(small->height, 50);
    Exiv2::Image::AutoPtr saved = Exiv2::ImageFactory::open(QFile::encodeName(out).toStdString());
    // Opening the file does not fill the EXIF data; it has to be read before the tags are looked
    // up. 25 percent of 300x200 is 75x50, and the tags must match those decoded pixels.
    saved->readMetadata();
    EXPECT_EQ(saved->exifData()["Exif.Photo.PixelXDimension"].toString(), "75");
    EXPECT_EQ(saved->exifData()["Exif.Photo.PixelYDimension"].toString(), "50");
}

TEST_F(ExportCli, NamesFollowTheTemplateAndACollisionWritesNothing) {
    const QString a = WritePhoto(file(QStringLiteral("a.png")), 16, 12);
    const QString b = WritePhoto(file(QStringLiteral("b.png")), 16, 12);
    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--random"),
                          QStringLiteral("--name"), QStringLiteral("{n:03}-{stem}-{look}-{preset}"),
                          QStringLiteral("--format"), QStringLiteral("png"),
                          QStringLiteral("--out-dir"), file(QStringLiteral("out")), a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The folder is listed sorted by name, and the padded numbers keep that the same as the
    // argument order. Comparing the whole list also shows that nothing else was left there. With
    // --random, {preset} is filled with "random".
    EXPECT_EQ(QDir(file(QStringLiteral("out"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("001-a-pop-grunge-random.png"),
                           QStringLiteral("002-b-pop-grunge-random.png")}));

    // One name for both: refused before the output folder is even made.
    const QString fresh = file(QStringLiteral("fresh"));
    // {look} has the same value for both photos, so their names clash. The message must name both
    // sources, and the missing folder proves that the clash is found before any output is
    // prepared.
    const CliRun same = run({QStringLiteral("render"), QStringLiteral("--name"),
                             QStringLiteral("{look}"), QStringLiteral("--out-dir"), fresh, a, b});
    EXPECT_EQ(same.exitCode, 2) << same.err.toStdString();
    EXPECT_TRUE(same.err.contains(QStringLiteral("a.png")) &&
                same.err.contains(QStringLiteral("b.png")))
        << same.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));

    const struct {
        QStringList args;
        const char* says;
    } refused[] = {
        {{QStringLiteral("--name"), QStringLiteral("{nope}")}, "unknown field {nope}"},
        {{QStringLiteral("--name"), QStringLiteral("{stem}"), QStringLiteral("-o"),
          QStringLiteral("x.jpg")},
         "-o and --name"},
        {{QStringLiteral("--scale"), QStringLiteral("150")}, "never enlarged"},
        {{QStringLiteral("--long-edge"), QStringLiteral("0")},
         "--long-edge 0: give a whole number"},
        {{QStringLiteral("--long-edge"), QStringLiteral("10"), QStringLiteral("--scale"),
          QStringLiteral("50")},
         "exclude"},
        {{QStringLiteral("--long-edge"), QStringLiteral("10"), QStringLiteral("--preview")},
         "--preview"},
    };
    for (const auto& c : refused) {
        // The options under test go between the command and a valid photo, so the refusal comes
        // from them and not from the input. Exit code 2 alone would not tell one mistake from
        // another, hence the fragment of the message.
        const CliRun f = run(QStringList{QStringLiteral("render")} + c.args + QStringList{a});
        EXPECT_EQ(f.exitCode, 2) << c.args.join(' ').toStdString() << ": " << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(QString::fromUtf8(c.says))) << f.err.toStdString();
    }
}

} // namespace
