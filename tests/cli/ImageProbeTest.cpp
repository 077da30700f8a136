// The header probe that sizes a batch: pixel sizes read without decoding.
#include "app/AppTestSupport.h"

#include "ImageProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace {

TEST(ImageProbe, ReadsTheSizeFromEachHeader) {
    apptest::IsolatedHome::get();
    QTemporaryDir dir;
    // The sizes differ, 123 by 45, so a probe that swaps width and height fails.
    for (const char* name : {"wide.jpg", "wide.png", "wide.tif"}) {
        const QString path = apptest::WritePhoto(dir.filePath(QString::fromLatin1(name)), 123, 45);
        const std::optional<ProbedSize> size = ProbeImageSize(path);
        ASSERT_TRUE(size) << name;
        EXPECT_EQ(size->width, 123) << name;
        EXPECT_EQ(size->height, 45) << name;
    }
    // The formats read through the quantiser library and libheif, by their
    // headers alone (the pixel data left out).
    auto be32 = [](uint32_t v) {
        return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
    };
    // Little-endian in a chosen number of bytes, lowest first: 5504 in two bytes is 80 15.
    auto le = [](uint32_t v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char(v >> (8 * i)));
        return b;
    };
    // A box's length counts its own eight bytes of length and type. The ispe body is 12 bytes, so
    // its box says 20.
    auto box = [&](const char* type, const QByteArray& body) {
        return be32(uint32_t(body.size() + 8)) + QByteArray(type, 4) + body;
    };
    const QByteArray ispe = box("ispe", be32(0) + be32(5504) + be32(8256));
    // The literals hold zero bytes, so their lengths are given; otherwise they would end at the
    // first zero. The formats differ in how they store the size: PSD puts the height first, BMP
    // uses a negative height for rows stored top down, which must come back as 8256, and WebP
    // stores each edge less one, 5503 and 8255.
    const std::pair<const char*, QByteArray> headers[] = {
        {"photo.psd", QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14) + be32(8256) + be32(5504) +
                          QByteArray("\0\x08\0\3", 4) + QByteArray(8, '\0')},
        {"photo.bmp", QByteArray("BM") + le(54, 4) + le(0, 4) + le(54, 4) + le(40, 4) +
                          le(5504, 4) + le(uint32_t(-8256), 4) + le(1, 2) + le(24, 2) +
                          QByteArray(24, '\0')},
        {"photo.gif", QByteArray("GIF89a") + le(5504, 2) + le(8256, 2) + QByteArray(22, '\0')},
        {"photo.webp", QByteArray("RIFF") + le(30, 4) + QByteArray("WEBPVP8X") + le(10, 4) +
                           le(0, 4) + le(5503, 3) + le(8255, 3) + QByteArray(4, '\0')},
        {"photo.heic", box("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16)) +
                           box("meta", be32(0) + box("iprp", box("ipco", ispe)))},
    };
    for (const auto& [name, bytes] : headers) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const std::optional<ProbedSize> size = ProbeImageSize(path);
        ASSERT_TRUE(size) << name;
        EXPECT_EQ(size->width, 5504) << name;
        EXPECT_EQ(size->height, 8256) << name;
    }
    // Not an image, a cut-off header, nothing at all: no size.
    const std::pair<const char*, QByteArray> broken[] = {
        {"text.jpg", QByteArray("plain text, long enough to read a header from")},
        {"cut.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIH", 14)},
        {"cut.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)},
    };
    for (const auto& [name, bytes] : broken) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(ProbeImageSize(path)) << name;
    }
    EXPECT_FALSE(ProbeImageSize(dir.filePath(QStringLiteral("missing.png"))));
}

TEST(ImageProbe, ANamedPipeOrAFolderIsNotOpenedForItsSize) {
    // Opening a pipe that nobody writes to waits for a writer: the batch would
    // hang before its first photo.
    QTemporaryDir dir;
    // The name ends in .jpg, so the extension gives no hint that this is not a photo.
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe.jpg")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // The probe runs on its own thread so that this one can stop waiting after three seconds. The
    // future's destructor also waits for that thread, so a stuck probe has to be released before
    // the test can return.
    auto probe =
        std::async(std::launch::async, [&] { return ProbeImageSize(QFile::decodeName(pipe)); });
    const bool answered = probe.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!answered) {
        // Let the stuck open through, so that the test can end.
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing succeeds only while a reader has the pipe open or is
        // waiting to open it, and fails at once otherwise. Closing it again gives the released
        // reader an end of file.
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(answered) << "the probe waited on the pipe";
    EXPECT_FALSE(probe.get());
    EXPECT_FALSE(ProbeImageSize(dir.path()));
}

} // namespace
