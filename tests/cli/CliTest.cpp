// kestrova-cli render / presets / looks, run as a user runs them, on small
// photos made here, in an isolated home with a small resource folder.
#include "CliTestSupport.h"

#include "EffectRegistry.h"

#include <exiv2/exiv2.hpp>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include <cstring>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::IsolatedHome;
using clitest::WritePhoto;

// Compares the tool's PNG with the same look rendered inside the test. PNG loses nothing, so the
// pixels can be required to be equal.
TEST_F(CliTest, OneFileRendersWhatTheWindowSaves) {
    const QString photo = WritePhoto(file(QStringLiteral("street.png")), 300, 200);
    const CliRun r =
        run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
             QStringLiteral("--format"), QStringLiteral("png"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 rendered, 0 failed"))) << r.out.toStdString();
    const QString output = file(QStringLiteral("street-grunge.png"));
    auto written = Decode(output);
    ASSERT_TRUE(written) << output.toStdString();
    // Look 2 is Grunge, and the empty last argument leaves its fields at their defaults.
    auto expected = renderInProcess(photo, 2, {});
    ASSERT_TRUE(expected);
    expectSamePixels(*written, *expected);
}

// A camera's photo: EXIF with orientation 6, GPS and a date taken.
void AddCameraMetadata(const QString& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Model T-1";
    // The cast picks Exiv2's 16-bit value type, which is what the orientation tag holds.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Three fractions for degrees, minutes and seconds: 52 degrees 30 minutes.
    exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 0/1";
    image->setExifData(exif);
    // The new EXIF reaches the file with this call; setExifData changes the image object alone.
    image->writeMetadata();
}

Exiv2::ExifData ExifOf(const QString& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Exiv2 fills in the metadata on this call, so it must come before exifData().
    image->readMetadata();
    // Returned as a copy, since the image that owns the data goes away at the end of the function.
    return image->exifData();
}

// Gives an empty string for a missing tag, so the cases can write "" where they expect a tag to be
// gone.
std::string Tag(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

// Renders one photo with camera metadata in several formats and with each strip option, then reads
// the tags back from the files written.
TEST_F(CliTest, RendersKeepThePhotosMetadataUnlessToldNot) {
    const QString photo = WritePhoto(file(QStringLiteral("camera.jpg")), 90, 60);
    AddCameraMetadata(photo);
    struct Case {
        QStringList options;
        const char* format;
        // Which groups of tags should still be in the output.
        bool metadata, location;
    };
    // --strip-location takes out the GPS tags alone, while --strip-metadata takes out the rest as
    // well. The last case combines stripping with a lower JPEG quality.
    const Case cases[] = {
        {{}, "jpg", true, true},
        {{}, "tif", true, true},
        {{}, "png", true, true},
        {{QStringLiteral("--strip-location")}, "tif", true, false},
        {{QStringLiteral("--strip-metadata")}, "jpg", false, false},
        {{QStringLiteral("--quality"), QStringLiteral("0.5"), QStringLiteral("--strip-location")},
         "jpg",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString() + " " + c.format);
        // Cases with the same format share an output name, which is why --overwrite is given.
        const QString output = file(QStringLiteral("out.%1").arg(QLatin1String(c.format)));
        QStringList args = {QStringLiteral("render"), QStringLiteral("--look"),
                            QStringLiteral("bleach"), QStringLiteral("--overwrite"),
                            QStringLiteral("-o"),     output};
        args += c.options;
        args << photo;
        const CliRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        auto written = Decode(output);
        ASSERT_TRUE(written);
        // The stored photo is 90 by 60, and orientation 6 means a quarter turn, so the upright
        // width is 60.
        EXPECT_EQ(written->width, 60); // turned upright from its orientation
        const Exiv2::ExifData exif = ExifOf(output);
        EXPECT_EQ(Tag(exif, "Exif.Image.Model"), c.metadata ? "Model T-1" : "");
        EXPECT_EQ(Tag(exif, "Exif.Photo.DateTimeOriginal"),
                  c.metadata ? "2024:05:06 07:08:09" : "");
        // The pixels are already turned, so the tag has to say 1. A 6 left in place would make
        // viewers turn the picture again.
        EXPECT_EQ(Tag(exif, "Exif.Image.Orientation"), c.metadata ? "1" : "");
        EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSLatitudeRef"), c.location ? "N" : "");
    }
}

// The render-settings digest a file written by the renderer carries.
std::string RenderSettingsOf(const QString& path) {
    ImageStatus status;
    PhotoMetadata metadata;
    // A file that does not decode gives an empty string, which fails the check for 64 characters
    // below.
    if (!DecodeImageFile(QFile::encodeName(path).toStdString(), &status, &metadata))
        return {};
    // The leading :: goes past this function to the global one of the same name, which takes the
    // metadata.
    return ::RenderSettingsOf(metadata);
}

// The look record a file written by the renderer carries.
std::map<std::string, std::string> LookRecordOf(const QString& path) {
    PhotoMetadata metadata;
    // No status is asked for; a failed decode shows as an empty record.
    if (!DecodeImageFile(QFile::encodeName(path).toStdString(), nullptr, &metadata))
        return {};
    return ::LookRecordOf(metadata);
}

// A JPEG render, made and written band by band behind the decoder, has the
// bytes of the plain writer given the same pixels (the PNG render) and the
// same save options, metadata, profile, quality and settings digest included: for a photo
// small enough for one pass and one large enough for bands.
TEST_F(CliTest, StreamedJpegRendersHaveThePlainWritersBytes) {
    // The camera photo is written anew for each size, so both passes start from the same kind of
    // file.
    for (const auto& [w, h] : {std::pair{90, 60}, std::pair{2600, 1600}}) {
        const QString photo = WritePhoto(file(QStringLiteral("camera.jpg")), w, h);
        AddCameraMetadata(photo);
        // Shared by the PNG and JPEG runs so that both render the same pixels. --strip-location is
        // mirrored by stripLocation in the save options below.
        const QStringList common = {QStringLiteral("render"), QStringLiteral("--look"),
                                    QStringLiteral("bleach"), QStringLiteral("--overwrite"),
                                    QStringLiteral("--strip-location")};
        // The PNG carries the exact pixels of the render, which the plain writer then turns into a
        // JPEG for comparison.
        const QString png = file(QStringLiteral("out.png"));
        const CliRun pngRun = run(common + QStringList{QStringLiteral("-o"), png, photo});
        ASSERT_EQ(pngRun.exitCode, 0) << pngRun.err.toStdString();
        auto pixels = Decode(png);
        ASSERT_TRUE(pixels);
        ImageStatus status;
        PhotoMetadata metadata;
        // Read from the photo and not from a render, because the writer below should start from
        // the metadata that the tool starts from.
        ASSERT_TRUE(DecodeImageFile(QFile::encodeName(photo).toStdString(), &status, &metadata));
        for (const float quality : {1.0f, 0.8f}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", quality " +
                         std::to_string(quality));
            const QString jpeg = file(QStringLiteral("out.jpg"));
            QStringList args = common;
            // At 1.0 the option is left out, so the tool's default quality is checked too.
            // QString::number keeps six digits, so 0.8f is passed as 0.8 and not as 0.800000012.
            if (quality < 1.0f)
                args << QStringLiteral("--quality") << QString::number(double(quality));
            const CliRun r = run(args + QStringList{QStringLiteral("-o"), jpeg, photo});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            // Each setting that affects the file has to be repeated here, or the bytes would
            // differ for a reason that has nothing to do with streaming.
            PhotoSaveOptions options;
            options.metadata = &metadata;
            options.stripLocation = true;
            options.quality = quality;
            // The digest and the look record are taken from the render itself, since they are part
            // of the file. The byte comparison therefore cannot tell whether their values are
            // right; the checks beside it cover the digest's length and the look's name.
            options.renderSettings = RenderSettingsOf(jpeg);
            EXPECT_EQ(options.renderSettings.size(), 64u) << "the render carries its settings";
            options.lookRecord = LookRecordOf(jpeg);
            EXPECT_EQ(options.lookRecord["look"], "bleach") << "and its look";
            const QString plain = file(QStringLiteral("plain.jpg"));
            ASSERT_TRUE(SaveImageFile(pixels.get(), QFile::encodeName(plain).toStdString(),
                                      ImageFormatId::JPEG, &status, options))
                << status.message;
            // Both reads must succeed before the contents are compared.
            const auto a = Platform::ReadBytes(jpeg), b = Platform::ReadBytes(plain);
            ASSERT_TRUE(a && b);
            // Compared inside EXPECT_TRUE, so a difference does not print two whole files.
            EXPECT_TRUE(*a == *b);
        }
    }
}

// Gives no options at all, which pins down the defaults: look, format and output name.
TEST_F(CliTest, DefaultIsPopGrungeToAFlattenedJpeg) {
    // A photo that is transparent on the left: the JPEG is flattened over white.
    const QString photo = WritePhoto(file(QStringLiteral("ramp.png")), 120, 80, /*alphaRamp=*/true);
    const CliRun r = run({QStringLiteral("render"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString output = file(QStringLiteral("ramp-pop-grunge.jpg"));
    auto written = Decode(output);
    ASSERT_TRUE(written);
    // Look 0 is Pop Grunge.
    auto expected = renderInProcess(photo, 0, {});
    ASSERT_TRUE(expected);
    // JPEG has no transparency, so the expected picture is put over white in the same way before
    // the comparison.
    FlattenOverWhite(*expected);
    ASSERT_EQ(written->width, 120);
    // JPEG at quality 1.0: within a few levels of the flattened render.
    int worst = 0;
    for (int64_t i = 0; i < expected->pixelCount(); ++i) {
        worst = std::max({worst, std::abs(written->pixels[i].red - expected->pixels[i].red),
                          std::abs(written->pixels[i].green - expected->pixels[i].green),
                          std::abs(written->pixels[i].blue - expected->pixels[i].blue)});
        // Stops at the first pixel that is not opaque instead of reporting thousands.
        ASSERT_EQ(written->pixels[i].alpha, 255);
    }
    EXPECT_LE(worst, 8);
}

// Writes the expected render with the photo writer at each quality and requires the tool's file to
// be the same byte for byte, which ties --quality directly to the writer's own scale.
TEST_F(CliTest, QualityIsTheJpegQualityOfTheFile) {
    const QString photo = WritePhoto(file(QStringLiteral("q.png")), 160, 120);
    auto expected = renderInProcess(photo, 2, {});
    ASSERT_TRUE(expected);
    // The writer is given a flattened picture, as the output is a JPEG.
    FlattenOverWhite(*expected);
    for (const char* quality : {"0.5", "1"}) {
        const QString output = file(QStringLiteral("q-%1.jpg").arg(QLatin1String(quality)));
        const CliRun r = run({QStringLiteral("render"), QStringLiteral("--look"),
                              QStringLiteral("grunge"), QStringLiteral("--quality"),
                              QLatin1String(quality), QStringLiteral("-o"), output, photo});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The very bytes the photo writer gives the same render at that
        // quality (tagged sRGB, the settings and the look recorded; the
        // photo has no metadata to carry).
        const QString direct = file(QStringLiteral("direct.jpg"));
        PhotoSaveOptions options;
        options.quality = QString::fromLatin1(quality).toFloat();
        // Taken from the tool's own file, because these records are stored in it and would
        // otherwise make the two files differ.
        options.renderSettings = RenderSettingsOf(output);
        options.lookRecord = LookRecordOf(output);
        EXPECT_EQ(options.lookRecord["look"], "grunge");
        ASSERT_TRUE(
            SaveOSImage(expected.get(), QFile::encodeName(direct).toStdString(), nullptr, options));
        QFile a(output), b(direct);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << quality;
    }
}

// The formats the table added after JPEG, PNG and TIFF are reached like them:
// --format names them, -o's extension chooses them, --quality applies where
// the format takes one, and --help lists them.
TEST_F(CliTest, WebpAndAvifAreWrittenByFormatAndByName) {
    const QString photo = WritePhoto(file(QStringLiteral("w.png")), 120, 90);
    auto expected = renderInProcess(photo, 2, {});
    ASSERT_TRUE(expected);
    // Output names are spelled out: with --format the name comes from photo and look, with -o it
    // is the one given.
    const struct {
        QStringList args;
        const char* output;
        // 0 means that every pixel must match: WebP without --quality is expected to be lossless.
        // The lossy cases allow a wide margin, as they test that the format is reached and not how
        // well it compresses.
        int loss; // the largest channel difference allowed
    } cases[] = {
        {{QStringLiteral("--format"), QStringLiteral("webp")}, "w-grunge.webp", 0},
        {{QStringLiteral("--quality"), QStringLiteral("0.8"), QStringLiteral("-o"),
          file(QStringLiteral("small.webp"))},
         "small.webp",
         64},
        {{QStringLiteral("-o"), file(QStringLiteral("x.avif"))}, "x.avif", 64},
        {{QStringLiteral("--format"), QStringLiteral("avif"), QStringLiteral("--quality"),
          QStringLiteral("0.5")},
         "w-grunge.avif",
         96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        QStringList args = {QStringLiteral("render"), QStringLiteral("--look"),
                            QStringLiteral("grunge")};
        args << c.args << photo;
        const CliRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        auto written = Decode(file(QLatin1String(c.output)));
        ASSERT_TRUE(written);
        // The loop below indexes both pictures by the size of one, so the sizes must agree first.
        ASSERT_EQ(written->width, expected->width);
        ASSERT_EQ(written->height, expected->height);
        int worst = 0;
        for (int64_t i = 0; i < written->pixelCount(); ++i) {
            // Reads the four channels as bytes starting at alpha, which relies on alpha being the
            // first of four adjacent bytes in a pixel. Transparency is thus compared as well.
            const uint8_t* p = &written->pixels[i].alpha;
            const uint8_t* q = &expected->pixels[i].alpha;
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(int(p[k]) - int(q[k])));
        }
        EXPECT_LE(worst, c.loss);
    }
    const CliRun help = run({QStringLiteral("render"), QStringLiteral("--help")});
    // Checks the wording of the list too, so a new format in the table has to be added here.
    EXPECT_TRUE(help.out.contains(QStringLiteral("jpg, tif, png, webp or avif")))
        << help.out.toStdString();
}

// Puts a broken file between two good ones, with two jobs, to show that a failure does not stop
// the photos around it.
TEST_F(CliTest, BatchWithABrokenInputWritesTheOthersAndFails) {
    const QString a = WritePhoto(file(QStringLiteral("a.png")), 64, 48);
    const QString b = WritePhoto(file(QStringLiteral("b.tif")), 48, 64);
    const QString broken = file(QStringLiteral("broken.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These are the first bytes of a JPEG followed by plain text, so the file looks right at its
    // start and fails when it is read.
    f.write("\xFF\xD8\xFF\xE0 not really a jpeg");
    f.close();
    const QString outDir = file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outDir));

    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--look"),
                          QStringLiteral("bleach"), QStringLiteral("--out-dir"), outDir,
                          QStringLiteral("--jobs"), QStringLiteral("2"), a, broken, b});
    // One failure is enough for status 1, although two photos were written.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QFileInfo::exists(outDir + QStringLiteral("/a-bleach.jpg")));
    EXPECT_TRUE(QFileInfo::exists(outDir + QStringLiteral("/b-bleach.jpg")));
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/broken-bleach.jpg")));
    const QStringList errLines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line for the one failure: neither a progress bar nor a decoder's own warnings
    // may be added to standard error.
    ASSERT_EQ(errLines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(errLines[0].contains(broken)) << r.err.toStdString();
    // The totals must come last on standard output.
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral("2 rendered, 1 failed")))
        << r.out.toStdString();
}

// Three attempts on files that already exist: refused without --overwrite, allowed with it, and
// refused again when the output is the photo itself.
TEST_F(CliTest, ExistingOutputsAndInputsAreKept) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 40, 30);
    const QString output = file(QStringLiteral("p-grunge.jpg"));
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text instead of a picture, so that any write to the file is easy to see.
    f.write("precious");
    f.close();
    const QStringList base = {QStringLiteral("render"), QStringLiteral("--look"),
                              QStringLiteral("grunge")};

    CliRun r = run(base + QStringList{photo});
    // Status 1 and not 2, as the command is well formed and it is the photo that could not be
    // written.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("exists, use --overwrite"))) << r.err.toStdString();
    QFile check(output);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("precious"));
    check.close();

    r = run(base + QStringList{QStringLiteral("--overwrite"), photo});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // That the file now decodes shows that the text was replaced by a real picture.
    auto written = Decode(output);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->width, 40);

    // An output that names an input is refused even with --overwrite.
    QFile in(photo);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The photo's bytes are kept to prove that the refused run did not touch it.
    const QByteArray before = in.readAll();
    in.close();
    r = run(base + QStringList{QStringLiteral("--overwrite"), QStringLiteral("-o"), photo, photo});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(photo)) << r.err.toStdString();
    // The file was closed after the first read, as a QFile that is still open cannot be opened
    // again.
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), before);
}

// Puts a changed Grunge preset into the resources and names it without --look. The output name and
// the pixels show that the look was taken from the preset.
TEST_F(CliTest, PresetByNameChoosesItsLook) {
    // A factory preset of Grunge in the resources: the tool's start-up copies it.
    std::unique_ptr<LookController> grunge = CreateLook(2);
    // The fields are moved from their defaults so that a render which ignored the preset would
    // look different.
    ASSERT_TRUE(grunge->setFieldFromText(QStringLiteral("strength"), QStringLiteral("0.2")));
    ASSERT_TRUE(grunge->setFieldFromText(QStringLiteral("toneColor"), QStringLiteral("200,10,10")));
    // Factory presets are kept in a folder named after their look.
    const QString factory =
        IsolatedHome::get().resources() + QStringLiteral("/EffectPresets/Grunge");
    ASSERT_TRUE(QDir().mkpath(factory));
    ASSERT_TRUE(Platform::WriteTextFileAtomic(factory + QStringLiteral("/Red Wash.pre"),
                                              grunge->getEffectPresetForSave()));
    // The same text that went into the file, used below to load the preset inside the test.
    const QString body = grunge->getEffectPresetForSave();

    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 80, 60);
    CliRun r =
        run({QStringLiteral("render"), QStringLiteral("--preset"), QStringLiteral("Red Wash"),
             QStringLiteral("--format"), QStringLiteral("png"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The "grunge" in this name shows that the preset chose the look, since the default would be
    // pop-grunge.
    auto written = Decode(file(QStringLiteral("p-grunge.png")));
    ASSERT_TRUE(written);
    // The preset is handed over as separate lines.
    auto expected = renderInProcess(photo, 2, [&](LookController& look) {
        look.loadEffectPresetData(body.split(QLatin1Char('\n')));
    });
    ASSERT_TRUE(expected);
    expectSamePixels(*written, *expected);

    // The preset list shows it as a factory preset, a saved one as the user's.
    grunge->setDelegate(nullptr);
    // Saved by the test process and listed by the tool, which works because both use the same
    // isolated home.
    ASSERT_TRUE(grunge->saveEffectPreset(QStringLiteral("Mine")));
    r = run({QStringLiteral("presets"), QStringLiteral("--look"), QStringLiteral("grunge")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // " +" allows any number of spaces, as the columns are padded.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("Red Wash +factory"))))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("Mine +user"))))
        << r.out.toStdString();
    // With --look given, presets of other looks must be left out.
    EXPECT_FALSE(r.out.contains(QStringLiteral("pop-grunge")));

    // A preset that exists but belongs to another look is a usage error and is not applied to
    // Bleach.
    r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
             QStringLiteral("--preset"), QStringLiteral("Red Wash"), photo});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Red Wash"))) << r.err.toStdString();
}

// Sets two fields from the command line and expects the pixels that the same two settings give
// inside the test, then tries settings that must be refused.
TEST_F(CliTest, SetChangesTheRecordAndRejectsBadFields) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 90, 60);
    CliRun r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
                    QStringLiteral("--set"), QStringLiteral("bleach=1"), QStringLiteral("--set"),
                    QStringLiteral("ageColor=255,0,0"), QStringLiteral("-o"),
                    file(QStringLiteral("set.png")), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto written = Decode(file(QStringLiteral("set.png")));
    ASSERT_TRUE(written);
    // Look 1 is Bleach. An ASSERT in this lambda leaves the lambda alone, not the whole test.
    auto expected = renderInProcess(photo, 1, [](LookController& look) {
        ASSERT_TRUE(look.setFieldFromText(QStringLiteral("bleach"), QStringLiteral("1")));
        ASSERT_TRUE(look.setFieldFromText(QStringLiteral("ageColor"), QStringLiteral("255,0,0")));
    });
    ASSERT_TRUE(expected);
    expectSamePixels(*written, *expected);
    auto plain = renderInProcess(photo, 1, {});
    // Makes sure that the two settings change the picture; otherwise a tool that ignored --set
    // would pass as well. The size is in bytes, four a pixel.
    EXPECT_NE(std::memcmp(plain->pixels, expected->pixels, size_t(plain->pixelCount()) * 4), 0);

    // A field that Bleach does not have, a colour that is not numbers, and a setting with no "=".
    for (const char* bad : {"sharpness=1", "ageColor=red", "strength"}) {
        r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
                 QStringLiteral("--set"), QString::fromLatin1(bad), photo});
        EXPECT_EQ(r.exitCode, 2) << bad;
        // The part before "=" is the field's name: "ageColor=red" must be reported with
        // "ageColor", and "strength" with the whole text.
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(bad).section(QLatin1Char('='), 0, 0)))
            << r.err.toStdString();
    }
    // This is the name that the refused runs would have written to.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("p-bleach.jpg"))));
}

// Only the size is checked, as --random leaves no fixed pixels to compare with.
TEST_F(CliTest, PreviewWritesThePreviewRender) {
    const QString photo = WritePhoto(file(QStringLiteral("big.png")), 600, 800);
    const CliRun r =
        run({QStringLiteral("render"), QStringLiteral("--preview"), QStringLiteral("--random"),
             QStringLiteral("--format"), QStringLiteral("tif"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto written = Decode(file(QStringLiteral("big-pop-grunge.tif")));
    ASSERT_TRUE(written);
    // The longer side comes down from 800 to 768, a factor of 0.96, and 600 x 0.96 is 576.
    EXPECT_EQ(written->width, 576);
    EXPECT_EQ(written->height, 768);
}

// Runs the tool under a limit on its memory and expects an ordinary error line and exit status,
// where an unhandled failure to allocate would end the process.
TEST_F(CliTest, OutOfMemoryIsAFailureLineNotACrash) {
    // 7000 x 7000 pixels: 196 MB as RGBA. The tool starts in about 60 MB of
    // address space; opening needs the photo once more. Both looks render the
    // photo in place, band by band; Pop Grunge needs its palette indices
    // besides (49 MB, a byte a pixel).
    SxImageRgbaBytes big(7000, 7000);
    // The test needs this memory as well, before any limit applies to the tool.
    ASSERT_NE(big.pixels, nullptr);
    // Alpha comes first: an opaque picture in one colour, which keeps the JPEG small.
    big.Fill(SxRgbaBytes{255, 120, 110, 100});
    const QString photo = file(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(SaveOSImage(&big, QFile::encodeName(photo).toStdString()));
    struct Case {
        int limit;
        const char* look;
        const char* says;
    };
    // Start-up and photo need about 60 + 196 = 256 MB, so the first limit fails on opening the
    // photo. The second has room for it but not for Pop Grunge's indices. The limits depend on
    // these sizes and have to be adjusted if the tool's start-up grows.
    const Case cases[] = {
        {220'000, "grunge", "not enough memory"},               // for the photo itself
        {310'000, "pop-grunge", "not enough memory to render"}, // for the full-size render
    };
    for (const Case& c : cases) {
        const QString look = QString::fromLatin1(c.look);
        const CliRun r =
            runLimited(c.limit, {QStringLiteral("render"), QStringLiteral("--look"), look, photo});
        // An exact 1, since a crash or a kill would give some other result.
        EXPECT_EQ(r.exitCode, 1) << c.limit << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says)))
            << c.limit << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(photo)) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("0 rendered, 1 failed")));
        // A render that ran out of memory must not leave a file behind.
        EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("huge-%1.jpg").arg(look))));
    }
    // Where Pop Grunge's indices do not fit, Grunge still renders.
    const CliRun r = runLimited(310'000, {QStringLiteral("render"), QStringLiteral("--look"),
                                          QStringLiteral("grunge"), photo});
    // The same limit with the other look, so the failure above is down to Pop Grunge's extra
    // memory and not to the photo.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("huge-grunge.jpg"))));
}

// Each rewrite of the settings file is a sync to disk: a run that changes no
// setting leaves the file as it was (the same file, not a copy written anew).
TEST_F(CliTest, ARunThatChangesNoSettingDoesNotRewriteTheSettings) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 40, 30);
    // Worked out in the test process, which has to share the tool's isolated home for the path to
    // be the right one.
    const QString settings =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Kestrova/Kestrova.ini");
    // Inode and modification time together: replacing the file gives a new inode, and writing in
    // place changes the time. A missing file gives zeros.
    auto identity = [&settings]() -> std::pair<ino_t, int64_t> {
        struct stat st {};
        if (::stat(QFile::encodeName(settings).constData(), &st) != 0)
            return {0, 0};
        // Nanoseconds since 1970 are about 1.7 x 10^18 and fit in 64 bits, so even two quick
        // writes can be told apart.
        return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    };
    // --overwrite lets the second run render in full instead of stopping at the first run's
    // output.
    const QStringList args = {QStringLiteral("render"), QStringLiteral("--overwrite"), photo};
    // The first run may create the settings file, so its identity is taken after it.
    ASSERT_EQ(run(args).exitCode, 0);
    const auto before = identity();
    // Without this check, a wrong path would compare missing with missing and pass.
    ASSERT_NE(before.first, ino_t(0)) << "no settings file at " << qPrintable(settings);
    const CliRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(identity() == before) << "the settings file was written again";
}

TEST_F(CliTest, AMissingResourceFolderIsAnErrorNotAnUntexturedRender) {
    // Without its resources every look silently loses its textures; a batch
    // must not report such renders as done.
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 20, 20);
    // Named but not created.
    const QString missing = file(QStringLiteral("no-resources"));
    // The second argument gives this run another resource folder than the isolated one.
    const CliRun r = run({QStringLiteral("render"), photo}, missing);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The message has to name both the folder it looked in and the variable that sets it, which is
    // what a user needs to correct it.
    EXPECT_TRUE(r.err.contains(missing)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("KESTROVA_RESOURCES"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("p-pop-grunge.jpg"))));
}

// Collects mistakes on the render command, each with status 2 and a word that points to the cause,
// followed by the requests for information, which must succeed.
TEST_F(CliTest, UsageErrorsAndConventions) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 20, 20);
    struct Case {
        QStringList args;
        const char* says;
    };
    // Quality has to be above 0 and at most 1, so 0 and 1.5 are refused along with a word. A
    // single output name cannot serve two photos, even when both are the same file.
    const Case cases[] = {
        {{QStringLiteral("render")}, "no input"},
        {{QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("sepia"), photo},
         "sepia"},
        {{QStringLiteral("render"), QStringLiteral("--format"), QStringLiteral("gif"), photo},
         "gif"},
        {{QStringLiteral("render"), QStringLiteral("--random"), QStringLiteral("--preset"),
          QStringLiteral("x"), photo},
         "exclude"},
        {{QStringLiteral("render"), QStringLiteral("-o"), QStringLiteral("x.png"), photo, photo},
         "-o"},
        {{QStringLiteral("render"), QStringLiteral("--jobs"), QStringLiteral("0"), photo},
         "--jobs"},
        {{QStringLiteral("render"), QStringLiteral("--quality"), QStringLiteral("0"), photo},
         "--quality"},
        {{QStringLiteral("render"), QStringLiteral("--quality"), QStringLiteral("1.5"), photo},
         "--quality"},
        {{QStringLiteral("render"), QStringLiteral("--quality"), QStringLiteral("high"), photo},
         "--quality"},
        {{QStringLiteral("render"), QStringLiteral("--quality"), QStringLiteral("0.5"),
          QStringLiteral("--format"), QStringLiteral("png"), photo},
         "--quality applies to jpg"},
        // A photo given as the preset body is no preset, not a record of zeros.
        {{QStringLiteral("render"), QStringLiteral("--preset-file"), photo, photo},
         "not a preset body"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        // Status 2 also tells scripts that no photo was tried, where 1 means that a render failed.
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
    }
    // Help that was asked for goes to standard output with status 0.
    CliRun r = run({QStringLiteral("render"), QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("--overwrite")));
    r = run({QStringLiteral("looks")});
    EXPECT_EQ(r.exitCode, 0);
    // Takes the names from the look registry, so a look added there has to appear in the listing.
    for (const LookInfo& info : Looks())
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(info.cliName)));
    // The default colour is listed with four numbers, although --set also accepts three.
    EXPECT_TRUE(r.out.contains(
        QRegularExpression(QStringLiteral("toneLightColor +colour +170,130,100,255"))));
    r = run({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(Platform::ApplicationVersion()));
}

// Checks the same rules for each subcommand, so that none falls back on the parser's generic
// texts.
TEST_F(CliTest, EachCommandsHelpAndErrorsAreInItsOwnWords) {
    for (const char* command : {"render", "convert", "presets", "looks"}) {
        SCOPED_TRACE(command);
        CliRun r = run({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0);
        // The usage line must be the very first output and name the subcommand.
        EXPECT_TRUE(
            r.out.startsWith(QStringLiteral("Usage: kestrova-cli %1 ").arg(QLatin1String(command))))
            << r.out.toStdString();
        // --help-all and remarks on Qt options belong to the help that Qt's own parser writes.
        EXPECT_FALSE(r.out.contains(QStringLiteral("--help-all"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Qt"))) << r.out.toStdString();
        r = run({QLatin1String(command), QStringLiteral("--bogus")});
        EXPECT_EQ(r.exitCode, 2);
        // The newline is part of the comparison, so the first line has to end right after the
        // option's name.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kestrova-cli %1: unknown option --bogus\n")
                                         .arg(QLatin1String(command))))
            << r.err.toStdString();
    }
    // The option stands last, with nothing after it to take as its value.
    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--look")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--look needs a value"))) << r.err.toStdString();
}

// Tries values outside a slider, at its ends, and outside again with the option that permits them.
TEST_F(CliTest, SetStaysWithinTheSlidersUnlessAskedNotTo) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 30, 20);
    const QStringList base = {QStringLiteral("render"), QStringLiteral("--look"),
                              QStringLiteral("grunge"), QStringLiteral("--format"),
                              QStringLiteral("png")};
    // One value far above, one below zero and one just over the end, each on a different field.
    for (const char* set : {"strength=7", "imageFadeOut=-0.5", "toneColorStrength=1.01"}) {
        const CliRun r =
            run(base + QStringList{QStringLiteral("--set"), QLatin1String(set), photo});
        EXPECT_EQ(r.exitCode, 2) << set;
        EXPECT_TRUE(r.err.contains(QStringLiteral("runs from 0 to 1"))) << r.err.toStdString();
    }
    // All three were refused before anything was written.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("p-grunge.png"))));
    // The ends themselves are in range; past them with --allow-out-of-range, the
    // record takes the value as given.
    CliRun r =
        run(base + QStringList{QStringLiteral("--set"), QStringLiteral("strength=1"),
                               QStringLiteral("--set"), QStringLiteral("imageFadeOut=0"), photo});
    // Both ends of the range, 1 and 0, count as inside it.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A separate output name is needed, because the run just before has already written
    // p-grunge.png.
    r = run(base + QStringList{QStringLiteral("--allow-out-of-range"), QStringLiteral("--set"),
                               QStringLiteral("strength=1.5"), QStringLiteral("-o"),
                               file(QStringLiteral("far.png")), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto written = Decode(file(QStringLiteral("far.png")));
    ASSERT_TRUE(written);
    // Sets 1.5 directly on the look. Equal pixels then show that the tool passed the value on
    // without limiting it to 1.
    auto expected = renderInProcess(photo, 2, [](LookController& look) {
        ASSERT_TRUE(look.setFieldFromText(QStringLiteral("strength"), QStringLiteral("1.5")));
    });
    ASSERT_TRUE(expected);
    expectSamePixels(*written, *expected);
}

} // namespace

namespace {

// An unreadable file gives an empty array, so a caller has to check that at least one side is not
// empty before trusting a match.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Renders each setting by its window label and by its field name and expects identical files, with
// a third render without the setting for contrast.
TEST_F(CliTest, SetTakesTheWindowsLabelsAndWritesWhatTheFieldNamesWrite) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 40, 30);
    auto render = [&](const char* look, const QString& set, const QString& output) {
        QStringList args = {QStringLiteral("render"), QStringLiteral("--look"), QLatin1String(look),
                            QStringLiteral("-o"), output};
        // An empty setting gives the plain render.
        if (!set.isEmpty())
            args << QStringLiteral("--set") << set;
        return run(args << photo);
    };
    // Each pair sets the same value in two ways. One label is written with a capital and a space,
    // so these must not matter.
    const struct {
        const char* look;
        const char* label;
        const char* field;
    } pairs[] = {
        {"grunge", "second-texture-colour=10,200,30", "grunge2Color=10,200,30"},
        {"grunge", "fade-out=0.2", "imageFadeOut=0.2"},
        {"grunge", "Tone strength=0.95", "toneColorStrength=0.95"}, // as the window writes it
        {"pop-grunge", "dark-tone=200,40,0", "toneColor=200,40,0"},
        {"pop-grunge", "colours=0.9", "posterizeColors=0.9"},
        {"bleach", "first-texture-strength=0.1", "strength=0.1"},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.label);
        const QString byLabel = file(QStringLiteral("label.png"));
        const QString byField = file(QStringLiteral("field.png"));
        const QString plain = file(QStringLiteral("plain.png"));
        // The names are reused for each pair and --overwrite is not given, so files left from the
        // last pair would make the render fail.
        for (const QString& out : {byLabel, byField, plain})
            QFile::remove(out);
        CliRun r = render(c.look, QString::fromUtf8(c.label), byLabel);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        r = render(c.look, QString::fromUtf8(c.field), byField);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        r = render(c.look, QString(), plain);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray labelBytes = FileBytes(byLabel);
        // Two empty reads would compare equal, so this must come first.
        ASSERT_FALSE(labelBytes.isEmpty());
        // Whole files are compared, so anything recorded in them about the settings has to agree
        // as well as the pixels.
        EXPECT_EQ(labelBytes, FileBytes(byField));
        // If the tool ignored both names, the two files would still match; this is what rules that
        // out.
        EXPECT_NE(labelBytes, FileBytes(plain)) << "the setting changed nothing";
    }
}

// A refused name must come with the names that would work, so that the user can correct the
// command from the message alone.
TEST_F(CliTest, SetRefusesAnUnknownOrAmbiguousNameWithTheNamesTheLookTakes) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 30, 20);
    const struct {
        const char* look;
        const char* set;
        // Every one of these parts has to be in the message.
        std::vector<const char*> says;
    } cases[] = {
        // Three of Grunge's controls are labelled "Colour".
        {"grunge",
         "colour=1,2,3",
         {"Grunge has several fields labelled \"colour\"", "first-texture-colour",
          "second-texture-colour", "tone-colour"}},
        {"grunge",
         "sharpness=1",
         {"Grunge has no field \"sharpness\"", "fade-out (imageFadeOut)",
          "second-texture-colour (grunge2Color)", "border (borderFileName)"}},
        // Pop Grunge's label for its tone colour is not Bleach's.
        {"bleach", "dark-tone=1,2,3", {"Bleach has no field \"dark-tone\"", "tone-colour"}},
        // The slider's range holds whichever name the field is given by.
        {"grunge", "fade-out=2", {"fade-out runs from 0 to 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const CliRun r =
            run({QStringLiteral("render"), QStringLiteral("--look"), QLatin1String(c.look),
                 QStringLiteral("--set"), QLatin1String(c.set), photo});
        EXPECT_EQ(r.exitCode, 2);
        for (const char* part : c.says)
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(part))) << r.err.toStdString();
        // "p-*" matches any default output name, such as p-grunge.jpg, but not the photo p.png,
        // which has no hyphen.
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("p-*")}).isEmpty())
            << "a refused render wrote a file";
    }
}

// Each row of the listing must tie a label to its field name, with the kind of value and, where
// given here, its default.
TEST_F(CliTest, LooksListsEachFieldByItsLabelAndItsFieldName) {
    const CliRun r = run({QStringLiteral("looks")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // " +" accepts any column width. The space after 0.5 ends the number, so that 0.55 would not
    // match.
    for (const char* row : {"fade-out +imageFadeOut +real +0.5 ",
                            "second-texture-colour +grunge2Color +colour +70,30,0,255",
                            "dark-tone +toneColor +colour ", "light-tone +toneLightColor +colour ",
                            "bleach +bleach +real ", "border +borderFileName +texture "})
        EXPECT_TRUE(r.out.contains(QRegularExpression(QString::fromLatin1(row))))
            << row << "\n"
            << r.out.toStdString();
}

} // namespace

namespace {

// --region writes the rectangle of the full-size render, in every format the
// tool writes losslessly, for the window's three looks; a rectangle reaching
// past the photo is refused with the photo's size and nothing is written; a
// malformed one is a usage error.
TEST_F(CliTest, RegionWritesThatRectangleOfTheFullRender) {
    // Odd sizes, so that errors in rounding or at the edges of a band are more likely to show.
    const QString photo = WritePhoto(file(QStringLiteral("wide.png")), 331, 217);
    for (const char* look : {"pop-grunge", "bleach", "grunge"}) {
        for (const char* format : {"png", "tif"}) {
            SCOPED_TRACE(std::string(look) + " " + format);
            const QString whole = file(QStringLiteral("whole.") + QLatin1String(format));
            const QString part = file(QStringLiteral("part.") + QLatin1String(format));
            // The outputs are written again for each look, hence --overwrite.
            const QStringList common{QStringLiteral("render"), QStringLiteral("--look"),
                                     QLatin1String(look), QStringLiteral("--overwrite"), photo};
            CliRun r = run(common + QStringList{QStringLiteral("-o"), whole});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            // Left, top, width and height: the rectangle reaches column 178 and row 183, well
            // inside 331 by 217, and touches no edge.
            r = run(common + QStringList{QStringLiteral("--region"),
                                         QStringLiteral("101,33,77,150"), QStringLiteral("-o"),
                                         part});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            auto full = Decode(whole);
            auto region = Decode(part);
            ASSERT_TRUE(full && region);
            SxImageRgbaBytes crop(77, 150);
            // Row y of the crop is row 33 + y of the full render from column 101 on. The pointer
            // counts in pixels, while memcpy counts in bytes, hence 77 * 4.
            for (int y = 0; y < 150; ++y)
                std::memcpy(crop.GetRowPtr(y), full->GetRowPtr(33 + y) + 101, 77 * 4);
            // The region must look as if cut from the full render; a look applied to the small
            // rectangle by itself would place its textures differently.
            expectSamePixels(*region, crop);
        }
    }
    const QString out = file(QStringLiteral("refused.png"));
    // 300 + 32 is 332, one column more than the photo has.
    CliRun r = run({QStringLiteral("render"), QStringLiteral("--region"),
                    QStringLiteral("300,0,32,10"), QStringLiteral("-o"), out, photo});
    EXPECT_NE(r.exitCode, 0);
    // The photo's size is in the message so that the user can choose a rectangle that fits.
    EXPECT_TRUE(r.err.contains(QStringLiteral("331 x 217"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    // Too few numbers, a width of zero, a negative start and no numbers at all. These can be
    // judged without opening the photo, which makes them usage errors.
    for (const char* bad : {"1,2,3", "0,0,0,5", "-1,0,5,5", "a,b,c,d"}) {
        r = run({QStringLiteral("render"), QStringLiteral("--region"), QLatin1String(bad), photo});
        EXPECT_EQ(r.exitCode, 2) << bad << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--region"))) << r.err.toStdString();
    }
}

} // namespace
