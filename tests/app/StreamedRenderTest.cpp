// The command-line tool's full-size render made band by band behind the
// decoder against the plain path (open, render, save), byte for byte.
#include "AppTestSupport.h"

#include "CodecInternal.h"
#include "EffectRegistry.h"
#include "Parallel.h"
#include "Platform.h"
#include "Progress.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

using apptest::MakePhoto;
using apptest::Rig;

std::optional<QByteArray> Bytes(const QString& path) {
    return Platform::ReadBytes(path);
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Decodes `path` on its own thread into a feed, as the command-line tool does.
struct Decoder {
    explicit Decoder(const QString& path)
        : thread([this, file = QFile::encodeName(path).toStdString()] {
              photo = DecodeImageFile(file, &status, feed);
          }) {}
    ~Decoder() {
        if (thread.joinable())
            thread.join();
    }
    std::unique_ptr<SxImageRgbaBytes> take(ImageStatus* s) {
        thread.join();
        *s = status;
        return std::move(photo);
    }
    RowFeed feed;
    std::unique_ptr<SxImageRgbaBytes> photo;
    ImageStatus status;
    std::thread thread;
};

// Writes to exactly `out`, as the command-line tool does: a JPEG band by band
// and a TIFF strip by strip as they are compressed, a PNG with its rows made
// first.
bool Write(SxImageRgbaBytes& picture, const QString& out, ImageFormatId type,
           const MakeRows& makeRows, ImageStatus* status, WorkProgress* progress = nullptr) {
    const std::string name = QFile::encodeName(out).toStdString();
    PhotoSaveOptions options;
    options.progress = progress;
    if (type == ImageFormatId::JPEG || type == ImageFormatId::TIFF)
        return SaveImageFile(&picture, name, type, status, options, &makeRows);
    return makeRows(0, picture.height) && savePNGImage(&picture, name, status, progress);
}

// The plain path's file: the picture already made, written whole.
bool WritePlain(SxImageRgbaBytes& picture, const QString& out, ImageFormatId type,
                ImageStatus* status) {
    if (type == ImageFormatId::TIFF)
        return SaveImageFile(&picture, QFile::encodeName(out).toStdString(), type, status);
    return Write(
        picture, out, type, [](int32_t, int32_t) { return true; }, status);
}

bool Streamed(Rig& rig, const QString& in, const QString& out, ImageFormatId type, QString* problem,
              WorkProgress* progress = nullptr) {
    Decoder decoder(in);
    FullSizeOutput output;
    output.path = out;
    output.type = type;
    output.flatten = type == ImageFormatId::JPEG;
    output.options.progress = progress;
    output.write = [&](SxImageRgbaBytes& picture, const MakeRows& makeRows, ImageStatus* status) {
        return Write(picture, out, type, makeRows, status, progress);
    };
    return rig.app.saveFullSizeFollowingDecode(
        in, decoder.feed, [&decoder](ImageStatus* s) { return decoder.take(s); }, output, nullptr,
        problem);
}

// A photo with fine detail everywhere (a gradient alone compresses to
// nothing), written by extension.
QString WriteDetailedPhoto(const QString& path, int w, int h) {
    auto photo = MakePhoto(w, h);
    uint32_t state = 12345; // a fixed seed: the same photo every run
    for (int64_t i = 0; i < photo->pixelCount(); ++i) {
        state = state * 1664525u + 1013904223u;
        photo->pixels[i].red = uint8_t(photo->pixels[i].red ^ (state >> 27));
        photo->pixels[i].green = uint8_t(photo->pixels[i].green + (state >> 29));
    }
    ImageStatus status;
    EXPECT_TRUE(SaveOSImage(photo.get(), QFile::encodeName(path).toStdString(), &status))
        << status.message;
    return path;
}

// The JPEG at `path` rewritten with segments right after its start of image:
// an EXIF orientation and, when given, an ICC profile (one APP2 segment, in
// place of the sRGB profile the writer tagged the photo with: a second
// profile of the same sequence number would make the decoder read none).
void AddJpegSegments(const QString& path, int orientation, const std::vector<uint8_t>& icc) {
    QByteArray bytes = *Bytes(path);
    if (!icc.empty()) {
        for (int at = 2; at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF &&
                         uint8_t(bytes[at + 1]) != 0xDA;) {
            const int length = int(uint8_t(bytes[at + 2])) << 8 | int(uint8_t(bytes[at + 3]));
            if (uint8_t(bytes[at + 1]) == 0xE2 &&
                bytes.mid(at + 4, 12) == QByteArray("ICC_PROFILE\0", 12))
                bytes.remove(at, 2 + length);
            else
                at += 2 + length;
        }
    }
    auto segment = [](uint8_t marker, const QByteArray& payload) {
        const int length = int(payload.size()) + 2;
        QByteArray s;
        s.append(char(0xFF)).append(char(marker));
        s.append(char(length >> 8)).append(char(length & 0xFF));
        return s + payload;
    };
    // Little-endian TIFF holding one directory with the orientation tag.
    const char tiff[] = {
        'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation),
        0,   0,   0,  0, 0, 0, 0};
    QByteArray inserted =
        segment(0xE1, QByteArray("Exif\0\0", 6) + QByteArray(tiff, int(sizeof tiff)));
    if (!icc.empty()) {
        QByteArray payload("ICC_PROFILE\0", 12);
        payload.append(char(1)).append(char(1));
        payload.append(reinterpret_cast<const char*>(icc.data()), int(icc.size()));
        inserted += segment(0xE2, payload);
    }
    bytes.insert(2, inserted);
    WriteBytes(path, bytes);
}

// A wide-gamut RGB profile (the decode converts its pixels to sRGB).
std::vector<uint8_t> WideGamutProfile() {
    const double primaries[6] = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    const double white[2] = {0.3127, 0.3290};
    return codec::MakeRgbProfile(primaries, white, false);
}

// Every look (Pop Grunge renders its last steps band by band, the others all
// of theirs); a JPEG large enough to be written in bands (with a height
// that is no whole number of bands), a small JPEG written in one pass, a PNG
// with transparency written as JPEG (flattened band by band) and as PNG;
// photos whose decoded rows change after the decode (turned upright,
// converted from a wide-gamut profile, both).
TEST(StreamedRender, GivesTheBytesOfThePlainPath) {
    Rig rig;
    const QString big = WriteDetailedPhoto(rig.file(QStringLiteral("big.jpg")), 2600, 1603);
    const QString small = WriteDetailedPhoto(rig.file(QStringLiteral("small.jpg")), 301, 207);
    const std::vector<uint8_t> wide = WideGamutProfile();
    ASSERT_FALSE(wide.empty());
    const QString rotated = WriteDetailedPhoto(rig.file(QStringLiteral("rotated.jpg")), 1500, 1100);
    AddJpegSegments(rotated, 6, {});
    const QString tagged = WriteDetailedPhoto(rig.file(QStringLiteral("tagged.jpg")), 1400, 1700);
    AddJpegSegments(tagged, 1, wide);
    const QString both = WriteDetailedPhoto(rig.file(QStringLiteral("both.jpg")), 1100, 900);
    AddJpegSegments(both, 8, wide);
    const QString clear = rig.file(QStringLiteral("clear.png"));
    apptest::WritePhoto(clear, 320, 211, true);
    struct Case {
        const QString* input;
        const char* output;
        ImageFormatId type;
    };
    const Case cases[] = {
        {&big, "out.jpg", ImageFormatId::JPEG},     {&small, "out.jpg", ImageFormatId::JPEG},
        {&clear, "out.jpg", ImageFormatId::JPEG},   {&clear, "out.png", ImageFormatId::PNG},
        {&rotated, "out.jpg", ImageFormatId::JPEG}, {&tagged, "out.jpg", ImageFormatId::JPEG},
        {&both, "out.png", ImageFormatId::PNG},     {&big, "out.tif", ImageFormatId::TIFF},
        {&clear, "out.tif", ImageFormatId::TIFF},   {&both, "out.tif", ImageFormatId::TIFF},
    };
    for (int look = 0; look < int(Looks().size()); ++look) {
        rig.app.setActiveEffect(rig.app.effectAt(look));
        for (const Case& c : cases) {
            const QString what =
                QStringLiteral("%1 %2 -> %3")
                    .arg(rig.app.activeEffect()->getEffectName(), *c.input, c.output);
            ASSERT_TRUE(rig.app.activeEffect()->endsRowByRow());
            rig.open(*c.input);
            ImageStatus status;
            std::unique_ptr<SxImageRgbaBytes> render = rig.app.RenderHiResEffect(&status);
            ASSERT_NE(render, nullptr) << status.message;
            rig.app.releasePhoto();
            const QString plain = rig.file(QStringLiteral("plain-") + QLatin1String(c.output));
            if (c.type == ImageFormatId::JPEG)
                FlattenOverWhite(*render);
            ASSERT_TRUE(WritePlain(*render, plain, c.type, &status)) << status.message;

            const QString streamed = rig.file(QLatin1String(c.output));
            QString problem;
            ASSERT_TRUE(Streamed(rig, *c.input, streamed, c.type, &problem)) << qPrintable(problem);
            EXPECT_FALSE(rig.app.hasPhoto()) << qPrintable(what);
            const auto a = Bytes(plain), b = Bytes(streamed);
            ASSERT_TRUE(a && b) << qPrintable(what);
            EXPECT_TRUE(*a == *b) << qPrintable(what);
        }
    }
}

// The progress of a streamed save moves while the photo is rendered and
// written and ends full, never going back: every look (Pop Grunge with its
// whole-picture steps first), a photo that streams and one that takes the
// plain path (turned upright after its decode).
TEST(StreamedRender, ReportsProgressUpToTheEnd) {
    Rig rig;
    const QString big = WriteDetailedPhoto(rig.file(QStringLiteral("big.jpg")), 2600, 1603);
    const QString rotated = WriteDetailedPhoto(rig.file(QStringLiteral("rotated.jpg")), 900, 700);
    AddJpegSegments(rotated, 6, {});
    for (int look = 0; look < int(Looks().size()); ++look) {
        rig.app.setActiveEffect(rig.app.effectAt(look));
        for (const QString* input : {&big, &rotated}) {
            SCOPED_TRACE(rig.app.activeEffect()->getEffectName().toStdString() + " " +
                         input->toStdString());
            std::vector<double> seen;
            std::mutex lock;
            WorkProgress progress([&](double f) {
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back(f);
            });
            QString problem;
            ASSERT_TRUE(Streamed(rig, *input, rig.file(QStringLiteral("out.jpg")),
                                 ImageFormatId::JPEG, &problem, &progress))
                << qPrintable(problem);
            ASSERT_FALSE(seen.empty());
            for (size_t i = 1; i < seen.size(); ++i)
                EXPECT_GE(seen[i], seen[i - 1]) << "report " << i << " went back";
            EXPECT_DOUBLE_EQ(seen.back(), 1.0);
            std::set<double> between;
            for (double f : seen)
                if (f > 0.0 && f < 1.0)
                    between.insert(f);
            EXPECT_GE(between.size(), 4u) << "the progress hardly moved before the end";
        }
    }
}

// A photo tagged with an RGB profile streams too: its rows are announced as
// they are converted, and they are the pixels of the plain decode. A turned
// one is announced only at the end.
TEST(StreamedRender, ATaggedPhotoIsAnnouncedRowByRow) {
    Rig rig;
    const std::vector<uint8_t> wide = WideGamutProfile();
    const QString tagged = WriteDetailedPhoto(rig.file(QStringLiteral("tagged.jpg")), 700, 500);
    AddJpegSegments(tagged, 1, wide);
    const QString turned = WriteDetailedPhoto(rig.file(QStringLiteral("turned.jpg")), 700, 500);
    AddJpegSegments(turned, 6, wide);
    for (const auto& [path, streams] : {std::pair{&tagged, true}, std::pair{&turned, false}}) {
        SCOPED_TRACE(path->toStdString());
        const QByteArray bytes = *Bytes(*path);
        RowFeed feed;
        codec::DecodeExtras extras;
        extras.feed = &feed;
        ImageStatus status;
        std::unique_ptr<SxImageRgbaBytes> fed =
            codec::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size()),
                              "photo", &status, &extras);
        ASSERT_NE(fed, nullptr) << status.message;
        EXPECT_EQ(extras.rowsAnnounced, streams);
        if (!streams)
            continue;
        EXPECT_EQ(feed.waitForRows(fed->height), fed->height);
        EXPECT_TRUE(extras.icc.empty()) << "the conversion is left for after the decode";
        std::unique_ptr<SxImageRgbaBytes> plain =
            DecodeImageFile(QFile::encodeName(*path).toStdString(), &status);
        ASSERT_NE(plain, nullptr) << status.message;
        ASSERT_EQ(plain->pixelCount(), fed->pixelCount());
        EXPECT_EQ(std::memcmp(plain->pixels, fed->pixels, size_t(fed->pixelCount()) * 4), 0);
    }
}

// A reader that copies each row as soon as the feed announces it gets the
// decoded picture: rows are announced only once final, as they are decoded
// or, for a photo converted from its profile, as they are converted; a photo
// turned upright after its decode is announced at the end.
TEST(StreamedRender, AnnouncedRowsHoldTheirFinalPixels) {
    Rig rig;
    const std::vector<uint8_t> wide = WideGamutProfile();
    ASSERT_FALSE(wide.empty());
    const QString plain = WriteDetailedPhoto(rig.file(QStringLiteral("plain.jpg")), 1200, 1500);
    const QString tagged = WriteDetailedPhoto(rig.file(QStringLiteral("tagged.jpg")), 1200, 1500);
    AddJpegSegments(tagged, 1, wide);
    const QString both = WriteDetailedPhoto(rig.file(QStringLiteral("both.jpg")), 900, 700);
    AddJpegSegments(both, 6, wide);
    {
        // The fixture holds its profile: the tagged photo decodes to other colours.
        const auto a = DecodeImageFile(QFile::encodeName(plain).toStdString());
        const auto b = DecodeImageFile(QFile::encodeName(tagged).toStdString());
        ASSERT_TRUE(a && b);
        EXPECT_FALSE(std::equal(a->pixels, a->pixels + a->pixelCount(), b->pixels));
    }
    for (const QString* path : {&plain, &tagged, &both}) {
        SCOPED_TRACE(qPrintable(*path));
        Decoder decoder(*path);
        SxImageRgbaBytes* image = decoder.feed.waitForImage();
        ASSERT_NE(image, nullptr);
        std::vector<SxRgbaBytes> seen(size_t(image->pixelCount()));
        int32_t copied = 0;
        while (copied < image->height) {
            const int32_t rows = decoder.feed.waitForRows(copied + 1);
            ASSERT_GT(rows, copied) << "the decode ended early";
            // Last row first: a row announced before it is final would be
            // met before any later step reaches it.
            for (int32_t y = rows - 1; y >= copied; --y)
                std::copy(image->GetRowPtr(y), image->GetRowPtr(y) + image->width,
                          seen.begin() + int64_t(y) * image->width);
            copied = rows;
        }
        ImageStatus status;
        std::unique_ptr<SxImageRgbaBytes> decoded = decoder.take(&status);
        ASSERT_NE(decoded, nullptr) << status.message;
        ASSERT_EQ(decoded->pixelCount(), int64_t(seen.size()));
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), decoded->pixels));
    }
}

// Bytes do not depend on how many threads render the bands.
TEST(StreamedRender, OneThreadGivesTheSameBytes) {
    Rig rig;
    const QString big = WriteDetailedPhoto(rig.file(QStringLiteral("big.jpg")), 2048, 2100);
    rig.app.setActiveEffect(rig.app.effectAt(2));
    QString problem;
    ASSERT_TRUE(
        Streamed(rig, big, rig.file(QStringLiteral("all.jpg")), ImageFormatId::JPEG, &problem))
        << qPrintable(problem);
    SetWorkerThreads(1);
    const bool one =
        Streamed(rig, big, rig.file(QStringLiteral("one.jpg")), ImageFormatId::JPEG, &problem);
    SetWorkerThreads(0);
    ASSERT_TRUE(one) << qPrintable(problem);
    EXPECT_TRUE(*Bytes(rig.file(QStringLiteral("all.jpg"))) ==
                *Bytes(rig.file(QStringLiteral("one.jpg"))));
}

// A photo whose data stops half-way fails while its first bands are already
// written: the error names the file, nothing is left at the destination and
// an existing file there keeps its bytes.
TEST(StreamedRender, APhotoThatStopsHalfWayLeavesTheDestinationAlone) {
    Rig rig;
    const QString whole = WriteDetailedPhoto(rig.file(QStringLiteral("whole.jpg")), 2400, 2000);
    QByteArray bytes = *Bytes(whole);
    bytes.truncate(bytes.size() / 2);
    const QString cut = rig.file(QStringLiteral("cut.jpg"));
    WriteBytes(cut, bytes);
    rig.app.setActiveEffect(rig.app.effectAt(2));
    const QString out = rig.file(QStringLiteral("out.jpg"));
    WriteBytes(out, QByteArray("keep me"));
    QString problem;
    EXPECT_FALSE(Streamed(rig, cut, out, ImageFormatId::JPEG, &problem));
    EXPECT_TRUE(problem.contains(cut)) << qPrintable(problem);
    EXPECT_TRUE(problem.contains(QStringLiteral("truncated"))) << qPrintable(problem);
    EXPECT_EQ(*Bytes(out), QByteArray("keep me"));
    EXPECT_EQ(
        QDir(rig.folder.path()).entryList(QDir::Hidden | QDir::Files).filter(QLatin1String(".out")),
        QStringList())
        << "a temporary file was left";
    EXPECT_FALSE(rig.app.hasPhoto());
}

// A writer that stops without a word of why: the failure still names the
// photo and is never taken for a want of memory, whatever the look (one that
// renders row by row, one with whole-picture steps first) and whether the
// photo streams or is announced all at once (turned upright after its decode).
TEST(StreamedRender, AWriterThatGivesNoReasonIsReportedAsSuch) {
    Rig rig;
    const QString streams = WriteDetailedPhoto(rig.file(QStringLiteral("streams.jpg")), 640, 480);
    const QString rotated = WriteDetailedPhoto(rig.file(QStringLiteral("rotated.jpg")), 480, 640);
    AddJpegSegments(rotated, 6, {});
    for (int look = 0; look < int(Looks().size()); ++look) {
        rig.app.setActiveEffect(rig.app.effectAt(look));
        for (const QString& in : {streams, rotated}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(look).arg(in).toStdString());
            Decoder decoder(in);
            bool asked = false;
            QString problem;
            FullSizeOutput output;
            output.path = rig.file(QStringLiteral("never.jpg"));
            output.type = ImageFormatId::JPEG;
            output.flatten = true;
            output.write = [&](SxImageRgbaBytes&, const MakeRows& makeRows, ImageStatus*) {
                asked = true;
                makeRows(0, 1);
                return false;
            };
            EXPECT_FALSE(rig.app.saveFullSizeFollowingDecode(
                in, decoder.feed, [&decoder](ImageStatus* s) { return decoder.take(s); }, output,
                nullptr, &problem));
            EXPECT_TRUE(asked);
            EXPECT_TRUE(problem.contains(in)) << qPrintable(problem);
            EXPECT_TRUE(problem.contains(QStringLiteral("gave no reason"))) << qPrintable(problem);
            EXPECT_FALSE(problem.contains(QStringLiteral("memory"))) << qPrintable(problem);
            EXPECT_FALSE(rig.app.hasPhoto());
        }
    }
}

} // namespace

// The preview render of a photo whose preview photo was averaged from its rows
// while it decoded is the one of the photo opened whole, for every look: a
// photo announced row by row with a side that is no multiple of the preview's,
// a small one the preview enlarges, one converted from a wide-gamut profile
// as it decodes, ones turned upright after their decode (averaged whole
// then), and a PNG with transparency (its alpha set aside first); the window's
// open gives the same. A file cut short is reported with its name and opens
// nothing.
TEST(StreamedRender, PreviewFollowingTheDecodeIsThePlainPreview) {
    Rig rig;
    const std::vector<uint8_t> wide = WideGamutProfile();
    ASSERT_FALSE(wide.empty());
    const QString big = WriteDetailedPhoto(rig.file(QStringLiteral("big.jpg")), 2600, 1603);
    const QString small = WriteDetailedPhoto(rig.file(QStringLiteral("small.jpg")), 301, 207);
    const QString tagged = WriteDetailedPhoto(rig.file(QStringLiteral("tagged.jpg")), 1401, 1703);
    AddJpegSegments(tagged, 1, wide);
    const QString rotated = WriteDetailedPhoto(rig.file(QStringLiteral("rotated.jpg")), 1500, 1101);
    AddJpegSegments(rotated, 6, {});
    const QString both = WriteDetailedPhoto(rig.file(QStringLiteral("both.jpg")), 1100, 901);
    AddJpegSegments(both, 8, wide);
    const QString clear = rig.file(QStringLiteral("clear.png"));
    apptest::WritePhoto(clear, 320, 211, true);
    for (int look = 0; look < int(Looks().size()); ++look) {
        rig.app.setActiveEffect(rig.app.effectAt(look));
        for (const QString* input : {&big, &small, &tagged, &rotated, &both, &clear}) {
            SCOPED_TRACE(rig.app.activeEffect()->getEffectName().toStdString() + " " +
                         input->toStdString());
            // The photo decoded whole, then opened (the preview averaged from it).
            ImageStatus status;
            std::unique_ptr<SxImageRgbaBytes> whole =
                DecodeImageFile(QFile::encodeName(*input).toStdString(), &status);
            ASSERT_NE(whole, nullptr) << status.message;
            ASSERT_TRUE(rig.app.loadDecodedImage(*input, std::move(whole), status));
            rig.scheduler.runAll();
            ASSERT_NE(rig.app.getPreviewImage(), nullptr);
            const std::unique_ptr<SxImageRgbaBytes> plain(rig.app.getPreviewImage()->Clone());
            rig.app.releasePhoto();

            Decoder decoder(*input);
            PhotoMetadata metadata;
            ASSERT_TRUE(rig.app.loadFollowingDecode(
                *input, decoder.feed, [&decoder](ImageStatus* s) { return decoder.take(s); },
                &metadata));
            rig.scheduler.runAll();
            const SxImageRgbaBytes* followed = rig.app.getPreviewImage();
            ASSERT_NE(followed, nullptr);
            ASSERT_EQ(followed->width, plain->width);
            ASSERT_EQ(followed->height, plain->height);
            EXPECT_EQ(std::memcmp(followed->pixels, plain->pixels,
                                  size_t(plain->pixelCount()) * sizeof(SxRgbaBytes)),
                      0);
            rig.app.releasePhoto();

            // The window's open takes the same path.
            rig.open(*input);
            ASSERT_NE(rig.app.getPreviewImage(), nullptr);
            EXPECT_EQ(std::memcmp(rig.app.getPreviewImage()->pixels, plain->pixels,
                                  size_t(plain->pixelCount()) * sizeof(SxRgbaBytes)),
                      0);
            rig.app.releasePhoto();
        }
    }

    QByteArray cut = *Bytes(big);
    cut.truncate(cut.size() / 2);
    const QString shortFile = rig.file(QStringLiteral("short.jpg"));
    WriteBytes(shortFile, cut);
    rig.view.errors.clear();
    Decoder decoder(shortFile);
    PhotoMetadata metadata;
    EXPECT_FALSE(rig.app.loadFollowingDecode(
        shortFile, decoder.feed, [&decoder](ImageStatus* s) { return decoder.take(s); },
        &metadata));
    rig.scheduler.runAll();
    EXPECT_FALSE(rig.app.hasPhoto());
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(shortFile)) << qPrintable(rig.view.errors[0]);
}
