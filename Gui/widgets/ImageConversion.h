// Buffers to Qt images and back, and the named user-interface images.
//
// SxImageRgbaBytes keeps each pixel as the bytes alpha, red, green, blue in
// memory. QImage::Format_ARGB32 is one native-endian 32-bit word 0xAARRGGBB
// per pixel, so on a little-endian machine its bytes run blue, green, red,
// alpha: every conversion here reorders the bytes of each pixel. Both sides
// hold straight (not premultiplied) alpha, so no channel value is changed.
#pragma once

#include "Imager.h"

#include <QImage>
#include <QString>

#include <memory>

// A new display image of width x height holding a copy of the buffer's pixels
// (Format_ARGB32, straight alpha): the buffer may change or be deleted
// afterwards. A null or empty buffer gives a null QImage.
QImage GetNSImage(const SxImageRgbaBytes* image);
inline QImage GetNSImage(const SxImageRgbaBytes& image) {
    return GetNSImage(&image);
}

// A new buffer with the image's pixels as straight alpha, red, green, blue
// bytes (premultiplied or other formats are converted first). A null image
// gives null; so does an image whose pixel memory cannot be had.
std::unique_ptr<SxImageRgbaBytes> BufferFromQImage(const QImage& image);

// A user-interface image: the picture at its own size and, when the
// resources have one, a twice as dense picture for high-density screens.
struct UiImage {
    QImage image;   // 1x; its size is the image's size in device-independent pixels
    QImage image2x; // optional, twice the size
    bool isNull() const { return image.isNull(); }
    QSize size() const { return image.size(); }
    // The picture to draw at a device pixel ratio.
    const QImage& forRatio(qreal devicePixelRatio) const {
        return (devicePixelRatio > 1.0 && !image2x.isNull()) ? image2x : image;
    }
};

// A user-interface image by name or path, for buttons, bars and thumbnails:
// an absolute path to an existing file is loaded from there; otherwise the
// name is looked up in the resource folder as given and, when it has no
// extension, with ".png" appended. A "@2x" file beside the one found is added
// for high-density screens. Files Qt cannot read are decoded through
// LoadImage (which also reads the scrambled resource form). Null when nothing
// is found.
UiImage LoadOSImage(const QString& nameOrPath);
