// The quantiser library (MagickWand): starting it once with resource limits,
// the bridge between buffers and wands, and decoding of the few raster
// formats we hand it (Photoshop, BMP, GIF, WebP).
//
// Files reach the library only as bytes in memory with an explicit format
// set, so no file can make it pick another coder, run a helper program, read
// another file or fetch an address.
#include "CodecInternal.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// The library and the many it brings (about 5 ms at every start) are loaded
// when first needed: by a Photoshop, BMP, GIF or WebP file, or by a look that
// quantises its colours. Each of its functions is reached through a pointer of
// the same name.
#define KESTROVA_WAND_FUNCTIONS(X)                                                                 \
    X(MagickWandGenesis)                                                                           \
    X(SetErrorHandler)                                                                             \
    X(SetWarningHandler)                                                                           \
    X(MagickSetResourceLimit)                                                                      \
    X(NewMagickWand)                                                                               \
    X(MagickConstituteImage)                                                                       \
    X(DestroyMagickWand)                                                                           \
    X(MagickSetFirstIterator)                                                                      \
    X(MagickGetNumberImages)                                                                       \
    X(MagickGetImageWidth)                                                                         \
    X(MagickGetImageHeight)                                                                        \
    X(MagickExportImagePixels)                                                                     \
    X(MagickQuantizeImage)                                                                         \
    X(MagickGetException)                                                                          \
    X(MagickRelinquishMemory)                                                                      \
    X(MagickClearException)                                                                        \
    X(MagickSetFilename)                                                                           \
    X(MagickGetImageProfile)                                                                       \
    X(MagickGetImageOrientation)                                                                   \
    X(MagickQueryFormats)                                                                          \
    X(MagickSetFormat)                                                                             \
    X(MagickPingImageBlob)                                                                         \
    X(MagickReadImageBlob)                                                                         \
    X(MagickGetImageColorspace)                                                                    \
    X(MagickTransformImageColorspace)                                                              \
    X(MagickGetImageAlphaChannel)

struct WandLibrary {
#define KESTROVA_WAND_POINTER(name) decltype(&::name) name = nullptr;
    KESTROVA_WAND_FUNCTIONS(KESTROVA_WAND_POINTER)
#undef KESTROVA_WAND_POINTER
    std::string failure; // why it could not be loaded; empty once loaded
};

WandLibrary LoadWand() {
    WandLibrary lib;
    codec::OpenedLibrary opened(KESTROVA_MAGICKWAND_SONAME);
#define KESTROVA_WAND_LOOKUP(name) opened.Find(lib.name, #name);
    KESTROVA_WAND_FUNCTIONS(KESTROVA_WAND_LOOKUP)
#undef KESTROVA_WAND_LOOKUP
    lib.failure = opened.failure();
    return lib;
}

const WandLibrary& Wand() {
    static const WandLibrary lib = LoadWand();
    return lib;
}

} // namespace

void EnsureMagickWandStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!Wand().failure.empty())
            return; // nothing to start: its users say why
        Wand().MagickWandGenesis();
        // Exceptions stay in the wand that raised them; nothing is printed.
        Wand().SetErrorHandler(nullptr);
        Wand().SetWarningHandler(nullptr);
        const int64_t maxPixels = std::max<int64_t>(1, GetImageLoadOptions().maxPixels);
        Wand().MagickSetResourceLimit(WidthResource,
                                      MagickSizeType(std::min<int64_t>(maxPixels, 1 << 24)));
        Wand().MagickSetResourceLimit(HeightResource,
                                      MagickSizeType(std::min<int64_t>(maxPixels, 1 << 24)));
        Wand().MagickSetResourceLimit(AreaResource, MagickSizeType(maxPixels));
        Wand().MagickSetResourceLimit(MemoryResource, MagickSizeType(4) << 30);
        Wand().MagickSetResourceLimit(MapResource, MagickSizeType(4) << 30);
        // No pixel cache on disk: an image too big for memory is refused.
        Wand().MagickSetResourceLimit(DiskResource, 0);
        // An animation's frames beyond the first are never used.
        Wand().MagickSetResourceLimit(ListLengthResource, 256);
    });
}

MagickWand* SxImageRgbaBytes::GetMagickImage() const {
    EnsureMagickWandStarted();
    if (!Wand().failure.empty())
        return nullptr;
    MagickWand* wand = Wand().NewMagickWand();
    if (!wand)
        return nullptr;
    if (!pixels || width <= 0 || height <= 0 ||
        Wand().MagickConstituteImage(wand, size_t(width), size_t(height), "ARGB", CharPixel,
                                     pixels) == MagickFalse) {
        Wand().DestroyMagickWand(wand);
        return nullptr;
    }
    return wand;
}

void SxImageRgbaBytes::UpdateFromMagickImage(MagickWand* wand) {
    if (!wand)
        return;
    // A wand smaller than the buffer would leave part of it undefined: the
    // buffer is then kept as it was.
    Wand().MagickSetFirstIterator(wand);
    if (pixels && width > 0 && height > 0 && Wand().MagickGetNumberImages(wand) > 0 &&
        Wand().MagickGetImageWidth(wand) >= size_t(width) &&
        Wand().MagickGetImageHeight(wand) >= size_t(height))
        Wand().MagickExportImagePixels(wand, 0, 0, size_t(width), size_t(height), "ARGB", CharPixel,
                                       pixels);
    Wand().DestroyMagickWand(wand);
}

bool QuantiseColours(SxImageRgbaBytes* image, uint64_t colours) {
    if (!image)
        return false;
    MagickWand* wand = image->GetMagickImage();
    if (!wand)
        return false;
    Wand().MagickQuantizeImage(wand, size_t(colours), RGBColorspace, 0,
                               MagickFalse /* no dithering */, MagickFalse);
    image->UpdateFromMagickImage(wand);
    return true;
}

namespace codec {
namespace {

// The wand's pending exception as text, cleared.
std::string TakeException(MagickWand* wand) {
    ExceptionType severity = UndefinedException;
    char* text = Wand().MagickGetException(wand, &severity);
    std::string message = text && *text ? text : "unknown error";
    if (text)
        Wand().MagickRelinquishMemory(text);
    Wand().MagickClearException(wand);
    return message;
}

// `pixels` is the picture's size when known (0 before the header is read).
bool FailFromWand(MagickWand* wand, const std::string& name, const char* format,
                  ImageStatus* status, int64_t pixels = 0) {
    const std::string msg = TakeException(wand);
    auto has = [&](const char* w) { return msg.find(w) != std::string::npos; };
    if (has("exceeds limit") || has("too large") || has("ListLength"))
        return Fail(status, ImageError::TooLarge, name, "image too large (" + msg + ")");
    // The coders say "memory allocation failed" when damaged data asks them
    // for a nonsensical table (a colour map, a line buffer); the pixels
    // themselves live in the pixel cache, whose shortage is reported as
    // such, and only for a picture that is large is that a real shortage.
    if (has("cache resources exhausted") && pixels > (int64_t(64) << 20))
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory (" + msg + ")");
    if (has("MemoryAllocationFailed") || has("memory allocation failed") ||
        has("cache resources exhausted"))
        return Fail(status, ImageError::Truncated, name, "file is damaged (" + msg + ")");
    if (has("end-of-file") || has("InsufficientImageData") || has("insufficient image data"))
        return Fail(status, ImageError::Truncated, name, "file is truncated (" + msg + ")");
    if (has("not supported") || has("NoDecodeDelegate") || has("Unsupported"))
        return Fail(status, ImageError::Unsupported, name,
                    std::string("unsupported ") + format + " variant (" + msg + ")");
    return Fail(status, ImageError::Truncated, name, "file is damaged (" + msg + ")");
}

// The subimage suffix "[0]" as the wand's file name makes the coder stop after
// the first image: a Photoshop file's merged picture without its layers, an
// animation's first frame. The pixels still come from the blob.
bool FirstImageOnly(MagickWand* wand) {
    return Wand().MagickSetFilename(wand, "[0]") == MagickTrue;
}

// The colour profile and the orientation the file carries.
void ReadProfiles(MagickWand* wand, DecodeExtras* extras) {
    size_t length = 0;
    unsigned char* icc = Wand().MagickGetImageProfile(wand, "icc", &length);
    if (icc) {
        extras->icc.assign(icc, icc + length);
        Wand().MagickRelinquishMemory(icc);
    }
    unsigned char* exif = Wand().MagickGetImageProfile(wand, "exif", &length);
    if (exif) {
        extras->orientation = ExifBlockOrientation(exif, length);
        Wand().MagickRelinquishMemory(exif);
        return;
    }
    const OrientationType o = Wand().MagickGetImageOrientation(wand);
    if (o >= TopLeftOrientation && o <= LeftBottomOrientation)
        extras->orientation = int(o);
}

struct WandOwner {
    MagickWand* w;
    ~WandOwner() {
        if (w)
            Wand().DestroyMagickWand(w);
    }
};

} // namespace

const std::string& MagickLoadFailure() {
    return Wand().failure;
}

bool MagickHasFormat(const char* format) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    EnsureMagickWandStarted();
    if (!Wand().failure.empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(format);
    if (it != known.end())
        return it->second;
    size_t count = 0;
    char** names = Wand().MagickQueryFormats(format, &count);
    bool found = false;
    for (size_t i = 0; names && i < count; ++i)
        if (std::string(names[i]) == format)
            found = true;
    if (names)
        Wand().MagickRelinquishMemory(names);
    known[format] = found;
    return found;
}

namespace {

uint32_t Little16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t Little24(const uint8_t* p) {
    return Little16(p) | uint32_t(p[2]) << 16;
}

// The canvas size a WebP file announces in its first chunk (lossy, lossless
// or extended), or false when the file has none of them. The library's WebP
// reader decodes the whole picture even when only asked for its size, so the
// pixel limit is checked from these bytes before the library sees the file.
bool WebpCanvasSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
    if (size < 30 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return false;
    const uint8_t* chunk = data + 12;
    const uint8_t* body = data + 20;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // A key frame: 3 bytes of frame tag, the start code, then 14-bit sizes.
        if (body[3] != 0x9d || body[4] != 0x01 || body[5] != 0x2a)
            return false;
        *width = Little16(body + 6) & 0x3fff;
        *height = Little16(body + 8) & 0x3fff;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (body[0] != 0x2f)
            return false;
        const uint32_t bits = Little24(body + 1) | uint32_t(body[4]) << 24;
        *width = int64_t(bits & 0x3fff) + 1;
        *height = int64_t((bits >> 14) & 0x3fff) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        *width = int64_t(Little24(body + 4)) + 1;
        *height = int64_t(Little24(body + 7)) + 1;
        return true;
    }
    return false;
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeMagick(const uint8_t* data, size_t size, const char* format,
                                               const std::string& name, ImageStatus* status,
                                               DecodeExtras* extras) {
    EnsureMagickWandStarted();
    if (!Wand().failure.empty()) {
        Fail(status, ImageError::Unsupported, name,
             std::string(format) + " files cannot be read on this system (" + Wand().failure + ")");
        return nullptr;
    }
    // The size is checked from the header before any pixels are read: a
    // WebP's from its first chunk (the library would decode the whole picture
    // to tell it), any other format's by asking the library.
    int64_t pingedPixels = 0;
    if (std::strcmp(format, "WEBP") == 0) {
        int64_t width = 0, height = 0;
        if (!WebpCanvasSize(data, size, &width, &height)) {
            Fail(status, ImageError::Truncated, name, "file is damaged (no WebP picture header)");
            return nullptr;
        }
        if (!CheckDimensions(width, height, name, status))
            return nullptr;
        pingedPixels = width * height;
    } else {
        WandOwner ping{Wand().NewMagickWand()};
        if (!ping.w || Wand().MagickSetFormat(ping.w, format) == MagickFalse ||
            !FirstImageOnly(ping.w)) {
            Fail(status, ImageError::OutOfMemory, name, "not enough memory");
            return nullptr;
        }
        if (Wand().MagickPingImageBlob(ping.w, data, size) == MagickFalse) {
            FailFromWand(ping.w, name, format, status);
            return nullptr;
        }
        if (Wand().MagickGetNumberImages(ping.w) == 0) {
            Fail(status, ImageError::Truncated, name, "file is damaged (no picture in it)");
            return nullptr;
        }
        Wand().MagickSetFirstIterator(ping.w);
        if (!CheckDimensions(int64_t(Wand().MagickGetImageWidth(ping.w)),
                             int64_t(Wand().MagickGetImageHeight(ping.w)), name, status))
            return nullptr;
        pingedPixels = int64_t(Wand().MagickGetImageWidth(ping.w)) *
                       int64_t(Wand().MagickGetImageHeight(ping.w));
    }
    WandOwner wand{Wand().NewMagickWand()};
    if (!wand.w || Wand().MagickSetFormat(wand.w, format) == MagickFalse ||
        !FirstImageOnly(wand.w)) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    if (Wand().MagickReadImageBlob(wand.w, data, size) == MagickFalse) {
        FailFromWand(wand.w, name, format, status, pingedPixels);
        return nullptr;
    }
    if (Wand().MagickGetNumberImages(wand.w) == 0) {
        Fail(status, ImageError::Truncated, name, "file is damaged (no picture in it)");
        return nullptr;
    }
    // The first image: a Photoshop file's merged picture, an animation's
    // first frame.
    Wand().MagickSetFirstIterator(wand.w);
    const int64_t width = int64_t(Wand().MagickGetImageWidth(wand.w));
    const int64_t height = int64_t(Wand().MagickGetImageHeight(wand.w));
    if (!CheckDimensions(width, height, name, status))
        return nullptr;
    const ColorspaceType space = Wand().MagickGetImageColorspace(wand.w);
    if (space != sRGBColorspace && space != RGBColorspace && space != GRAYColorspace &&
        space != UndefinedColorspace &&
        Wand().MagickTransformImageColorspace(wand.w, sRGBColorspace) == MagickFalse) {
        FailFromWand(wand.w, name, format, status);
        return nullptr;
    }
    const bool hasAlpha = Wand().MagickGetImageAlphaChannel(wand.w) == MagickTrue;
    auto image = NewBuffer(int32_t(width), int32_t(height), name, status);
    if (!image)
        return nullptr;
    if (Wand().MagickExportImagePixels(wand.w, 0, 0, size_t(width), size_t(height), "ARGB",
                                       CharPixel, image->pixels) == MagickFalse) {
        FailFromWand(wand.w, name, format, status);
        return nullptr;
    }
    ReadProfiles(wand.w, extras);
    if (hasAlpha) {
        ConvertToSrgb(image.get(), extras);
        extras->icc.clear();
        PremultiplyInPlace(image.get());
    } else {
        SxRgbaBytes* px = image->pixels;
        for (int64_t i = 0, n = image->PixelCount(); i < n; ++i)
            px[i].alpha = 255;
    }
    Succeed(status);
    return image;
}

} // namespace codec
