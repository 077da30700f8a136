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
    apptest::IsolatedHome::Get();
    QTemporaryDir dir;
    for (const char* name : {"wide.jpg", "wide.png", "wide.tif"}) {
        const QString path = apptest::WritePhoto(dir.filePath(QString::fromLatin1(name)), 123, 45);
        const std::optional<ProbedSize> size = ProbeImageSize(path);
        ASSERT_TRUE(size) << name;
        EXPECT_EQ(size->width, 123) << name;
        EXPECT_EQ(size->height, 45) << name;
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
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe.jpg")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    auto probe =
        std::async(std::launch::async, [&] { return ProbeImageSize(QFile::decodeName(pipe)); });
    const bool answered = probe.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!answered) {
        // Let the stuck open through, so that the test can end.
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(answered) << "the probe waited on the pipe";
    EXPECT_FALSE(probe.get());
    EXPECT_FALSE(ProbeImageSize(dir.path()));
}

} // namespace
