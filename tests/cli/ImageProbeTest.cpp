// The header probe that sizes a batch: pixel sizes read without decoding.
#include "app/AppTestSupport.h"

#include "ImageProbe.h"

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

} // namespace
