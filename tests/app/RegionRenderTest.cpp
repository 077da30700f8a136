// A rectangle of the full-size render made from the rows it covers, against
// the same rectangle cropped from the whole render, byte for byte.
#include "AppTestSupport.h"

#include "CodecInternal.h"
#include "EffectRegistry.h"

#include <QFile>

#include <cstring>

namespace {

using apptest::MakePhoto;
using apptest::Rig;

// A photo with fine detail everywhere, so that a row or column off shows.
QString WriteDetailedPhoto(const QString& path, int w, int h) {
    auto photo = MakePhoto(w, h);
    uint32_t state = 777; // a fixed seed: the same photo every run
    for (int64_t i = 0; i < photo->pixelCount(); ++i) {
        state = state * 1664525u + 1013904223u;
        photo->pixels[i].red = uint8_t(photo->pixels[i].red ^ (state >> 27));
        photo->pixels[i].blue = uint8_t(photo->pixels[i].blue + (state >> 28));
    }
    ImageStatus status;
    EXPECT_TRUE(SaveOSImage(photo.get(), QFile::encodeName(path).toStdString(), &status))
        << status.message;
    return path;
}

// The JPEG at `path` with an EXIF orientation segment after its start of image.
void AddOrientation(const QString& path, int orientation) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const char tiff[] = {
        'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation),
        0,   0,   0,  0, 0, 0, 0};
    const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray(tiff, int(sizeof tiff));
    QByteArray segment;
    const int length = int(payload.size()) + 2;
    segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length));
    bytes.insert(2, segment + payload);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool SamePixels(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, std::string* where) {
    if (a.width != b.width || a.height != b.height) {
        *where = "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
                 std::to_string(b.width) + "x" + std::to_string(b.height);
        return false;
    }
    for (int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetRowPtr(y), b.GetRowPtr(y), size_t(a.width) * 4) != 0) {
            *where = "row " + std::to_string(y);
            return false;
        }
    return true;
}

// Every look (Pop Grunge with its palette and a median that reads the rows
// beside the region, at a strength that makes the window wide), odd photo
// sizes, photos turned upright by their orientation, one with transparency;
// regions at the corners, one row, one column, the whole photo, one
// crossing the middle, and rows at the top and the bottom edge (fewer rows
// than the median's window).
TEST(RegionRender, IsTheCropOfTheWholeRender) {
    Rig rig;
    const QString odd = WriteDetailedPhoto(rig.file(QStringLiteral("odd.jpg")), 1337, 911);
    const QString turned = WriteDetailedPhoto(rig.file(QStringLiteral("turned.jpg")), 641, 1023);
    AddOrientation(turned, 6);
    const QString mirrored = WriteDetailedPhoto(rig.file(QStringLiteral("mirrored.jpg")), 515, 389);
    AddOrientation(mirrored, 7);
    const QString clear = rig.file(QStringLiteral("clear.png"));
    apptest::WritePhoto(clear, 333, 257, true);
    for (int look = 0; look < int(Looks().size()); ++look) {
        rig.app.setActiveEffect(rig.app.effectAt(look));
        LookController* e = rig.app.activeEffect();
        if (look == 0) {
            ASSERT_TRUE(
                e->setFieldFromText(QStringLiteral("textureStrength"), QStringLiteral("1")));
        }
        for (const QString* input : {&odd, &turned, &mirrored, &clear}) {
            rig.open(*input);
            ImageStatus status;
            const std::unique_ptr<SxImageRgbaBytes> full = rig.app.RenderHiResEffect(&status);
            ASSERT_NE(full, nullptr) << status.message;
            const int32_t w = full->width, h = full->height;
            const PhotoRegion regions[] = {
                {0, 0, w, h},
                {0, 0, 17, 13},
                {w - 29, h - 31, 29, 31},
                {w / 3, h / 2 - 40, w / 2 + 1, 81},
                {5, h / 2, w - 7, 1},
                {w - 1, 0, 1, h},
                {3, 0, 40, 1},
                {0, h - 2, w, 2},
            };
            for (const PhotoRegion& r : regions) {
                SCOPED_TRACE(e->getEffectName().toStdString() + " " + input->toStdString() + " " +
                             std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                             std::to_string(r.width) + "," + std::to_string(r.height));
                const std::unique_ptr<SxImageRgbaBytes> part =
                    rig.app.renderHiResRegion(r, &status);
                ASSERT_NE(part, nullptr) << status.message;
                const std::unique_ptr<SxImageRgbaBytes> crop = CropPicture(*full, r);
                ASSERT_NE(crop, nullptr);
                std::string where;
                EXPECT_TRUE(SamePixels(*part, *crop, &where)) << where;
            }
        }
    }
}

// A rectangle that is empty or reaches past an edge is refused, and the
// message gives the photo's size.
TEST(RegionRender, RefusesARectangleOutsideThePhoto) {
    Rig rig;
    const QString photo = WriteDetailedPhoto(rig.file(QStringLiteral("p.jpg")), 120, 80);
    rig.open(photo);
    const PhotoRegion refused[] = {
        {0, 0, 121, 80}, {0, 0, 120, 81}, {-1, 0, 10, 10}, {0, -1, 10, 10},
        {110, 0, 11, 5}, {0, 0, 0, 5},    {0, 0, 5, 0},    {2147483600, 0, 100, 1},
    };
    for (const PhotoRegion& r : refused) {
        ImageStatus status;
        EXPECT_EQ(rig.app.renderHiResRegion(r, &status), nullptr) << r.x << "," << r.y;
        EXPECT_NE(status.message.find("120 x 80"), std::string::npos) << status.message;
    }
}

} // namespace
