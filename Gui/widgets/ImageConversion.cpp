/*
 * Converts between the program's pixel buffers and QImage, and finds and loads user-interface
 * images by name. LoadOSImage resolves the name to a file, reads it, then looks for a denser "@2x"
 * file beside it. Failures travel as null images, null pointers or empty paths, so callers test
 * the result.
 */
#include "ImageConversion.h"

#include "ImageOps.h"
#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>

QImage GetNSImage(const SxImageRgbaBytes* image) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return {};
    QImage out(image->width, image->height, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(image->GetRowPtr(y));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < image->width; ++x) {
            // Bytes A, R, G, B in memory are the big-endian word 0xAARRGGBB.
            dst[x] = qFromBigEndian<quint32>(src + size_t(x) * 4);
        }
    }
    return out;
}

std::unique_ptr<SxImageRgbaBytes> BufferFromQImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    // Conversion also undoes premultiplied alpha, so the loop below only has to reorder bytes.
    const QImage src = image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32);
    if (src.isNull())
        return nullptr;
    // The width is widened first so that the product is computed in 64 bits.
    SxRgbaBytes* pixels = SxImageRgbaBytes::allocatePixels(int64_t(src.width()) * src.height());
    if (!pixels)
        return nullptr;
    auto out = std::make_unique<SxImageRgbaBytes>(pixels, src.width(), src.height());
    for (int y = 0; y < src.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(src.constScanLine(y));
        uint8_t* to = reinterpret_cast<uint8_t*>(out->GetRowPtr(y));
        for (int x = 0; x < src.width(); ++x)
            qToBigEndian<quint32>(from[x], to + size_t(x) * 4);
    }
    return out;
}

namespace {

// Qt's own readers first (they keep straight alpha); then our decoder, which
// also knows the scrambled resource form.
QImage ReadImageFile(const QString& path) {
    QImageReader reader(path);
    // Pixels stay as stored in the file; an orientation tag is not applied.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (!image.isNull())
        return image;
    // The pointer owns the decoded buffer until the pixels are copied; if decoding gave null,
    // GetNSImage returns a null image.
    std::unique_ptr<SxImageRgbaBytes> decoded(
        LoadImage(QFileInfo(path).absoluteFilePath().toStdString()));
    return GetNSImage(decoded.get());
}

// The file a name stands for: an absolute path as it is, else the resource
// folder's file, with ".png" tried after the bare name when it has no extension.
QString FindImageFile(const QString& nameOrPath) {
    if (nameOrPath.isEmpty())
        return {};
    QFileInfo direct(nameOrPath);
    // An absolute path that is not a file ends the search, with no fallback to the resource
    // folder.
    if (direct.isAbsolute())
        return direct.isFile() ? direct.absoluteFilePath() : QString();
    const QString base = Platform::ResourcePath() + "/" + nameOrPath;
    if (QFileInfo(base).isFile())
        return base;
    // "bar" can find "bar.png", but "bar.v2" counts as having an extension and is tried only as
    // written.
    if (direct.suffix().isEmpty() && QFileInfo(base + ".png").isFile())
        return base + ".png";
    return {};
}

QString AtTwoX(const QString& path) {
    QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return suffix.isEmpty() ? stem + "@2x" : stem + "@2x." + suffix;
}

} // namespace

UiImage LoadOSImage(const QString& nameOrPath) {
    UiImage out;
    const QString path = FindImageFile(nameOrPath);
    if (path.isEmpty())
        return out;
    out.image = ReadImageFile(path);
    if (out.image.isNull())
        return out;
    const QString twoPath = AtTwoX(path);
    // If the dense file cannot be read, image2x stays null and forRatio falls back to the 1x
    // picture.
    if (QFileInfo(twoPath).isFile())
        out.image2x = ReadImageFile(twoPath);
    return out;
}
