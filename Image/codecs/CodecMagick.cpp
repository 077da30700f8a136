// The quantiser library (MagickWand): starting it once with resource limits,
// the bridge between buffers and wands, and decoding of the few raster
// formats we hand it (Photoshop, BMP, GIF, WebP).
//
// Files reach the library only as bytes in memory with an explicit format
// set, so no file can make it pick another coder, run a helper program, read
// another file or fetch an address.
#include "CodecInternal.h"

#include <wand/MagickWand.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// The library folds the case of format and coder names with the C library's
// tolower, which follows the locale the program takes from its environment:
// in a Turkish one "GIF" lowers to no coder the library knows. Its calls run
// in the C locale on the calling thread, which this holds while it lives.
class ClassicLocale {
  public:
    ClassicLocale() : m_previous(classic() ? ::uselocale(classic()) : locale_t(0)) {}
    ~ClassicLocale() {
        if (m_previous)
            ::uselocale(m_previous);
    }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

  private:
    static locale_t classic() {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t m_previous;
};

// The library and the many it brings (a cost at every start: bench/README.md,
// "libraries loaded when needed") are loaded when first needed: by a
// Photoshop, BMP, GIF or WebP file, or by a look that quantises its colours.
// Each of its functions is reached through a pointer of the same name.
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
    X(MagickSetFormat)                                                                             \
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
#define KESTROVA_WAND_LOOKUP(name) opened.find(lib.name, #name);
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

namespace {

// The library's own resource limits follow the pixel limit: sides and area
// as ours (the header checks refuse first; these stop anything a coder makes
// beyond them), and pixel memory for two pictures of the largest size at the
// library's 10 bytes a pixel (its four samples and the index channel of CMYK
// and colour-mapped pictures): the decoded picture and the copy a colour
// conversion or a Photoshop file's layers may hold beside it. Nothing goes to
// a pixel cache on disk: a picture too big for memory is refused. A
// Photoshop file's layer count (up to 32,767) must fit the list length even
// when only its merged picture is read. Set again when the limit changes.
void ApplyResourceLimits() {
    static std::mutex mutex;
    static int64_t applied = -1;
    std::lock_guard<std::mutex> lock(mutex);
    const int64_t maxPixels = std::max<int64_t>(1, GetImageLoadOptions().maxPixels);
    if (maxPixels == applied)
        return;
    applied = maxPixels;
    const MagickSizeType side = MagickSizeType(std::min<int64_t>(maxPixels, INT32_MAX));
    constexpr MagickSizeType kCacheBytesPerPixel = sizeof(PixelPacket) + sizeof(IndexPacket);
    MagickSizeType memory = 0;
    if (__builtin_mul_overflow(MagickSizeType(maxPixels), 2 * kCacheBytesPerPixel, &memory))
        memory = MagickSizeType(INT64_MAX);
    Wand().MagickSetResourceLimit(WidthResource, side);
    Wand().MagickSetResourceLimit(HeightResource, side);
    Wand().MagickSetResourceLimit(AreaResource, MagickSizeType(maxPixels));
    Wand().MagickSetResourceLimit(MemoryResource, memory);
    Wand().MagickSetResourceLimit(MapResource, memory);
    Wand().MagickSetResourceLimit(DiskResource, 0);
    Wand().MagickSetResourceLimit(ListLengthResource, 32768);
}

// The system's policy file caps the library's resources (Debian's at 256 MiB
// of pixel memory and 16,384 pixels a side), which refuses valid camera
// photos. The library reads its policy files in the order of its
// configuration path and takes a resource's first entry, so a file of ours,
// put first on the path while the library starts, lifts those caps; the
// limits proper are then set from the pixel limit. The system's other rules
// (the coders and paths it forbids) still hold: our file names resources
// only.
class LiftedResourceCaps {
  public:
    LiftedResourceCaps() {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrova-policy-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return;
        m_folder = folder;
        m_file = m_folder + "/policy.xml";
        std::string xml = "<policymap>\n";
        for (const char* name : {"memory", "map", "area", "width", "height", "list-length"})
            xml += std::string("  <policy domain=\"resource\" name=\"") + name +
                   "\" value=\"1000000000000000000\"/>\n";
        xml += "</policymap>\n";
        FILE* out = std::fopen(m_file.c_str(), "we");
        const bool written = out && std::fwrite(xml.data(), 1, xml.size(), out) == xml.size() &&
                             std::fclose(out) == 0;
        if (!written) {
            if (out && std::ferror(out))
                std::fclose(out);
            return;
        }
        const char* old = std::getenv(kVariable);
        if (old) {
            m_hadOld = true;
            m_old = old;
        }
        ::setenv(kVariable, (old && *old ? m_folder + ":" + m_old : m_folder).c_str(), 1);
    }
    ~LiftedResourceCaps() {
        if (m_folder.empty())
            return;
        if (m_hadOld)
            ::setenv(kVariable, m_old.c_str(), 1);
        else
            ::unsetenv(kVariable);
        std::remove(m_file.c_str());
        ::rmdir(m_folder.c_str());
    }

  private:
    static constexpr const char* kVariable = "MAGICK_CONFIGURE_PATH";
    std::string m_folder, m_file, m_old;
    bool m_hadOld = false;
};

} // namespace

void EnsureMagickWandStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!Wand().failure.empty())
            return; // nothing to start: its users say why
        ClassicLocale classic;
        {
            // The policy files are read while the library starts (its
            // resource limits are set from them then).
            LiftedResourceCaps lifted;
            Wand().MagickWandGenesis();
            ApplyResourceLimits();
        }
        // Exceptions stay in the wand that raised them; nothing is printed.
        Wand().SetErrorHandler(nullptr);
        Wand().SetWarningHandler(nullptr);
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
    ClassicLocale classic;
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

bool FailFromWand(MagickWand* wand, const std::string& name, const char* format,
                  ImageStatus* status) {
    const std::string msg = TakeException(wand);
    auto has = [&](const char* w) { return msg.find(w) != std::string::npos; };
    if (has("exceeds limit") || has("too large") || has("ListLength"))
        return Fail(status, ImageError::TooLarge, name, "image too large (" + msg + ")");
    // The pixels live in the library's pixel cache. Their size was checked
    // against the file's bytes before the library saw it, so a cache that
    // cannot be had is a real shortage of memory.
    if (has("cache resources exhausted"))
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory (" + msg + ")");
    // The coders say "memory allocation failed" when damaged data asks them
    // for a nonsensical table (a colour map, a line buffer).
    if (has("MemoryAllocationFailed") || has("memory allocation failed"))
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

// Asking the library for its list of formats would load every coder it has
// (over a hundred modules and the libraries they bring); setting the format
// on a wand loads the one coder that reads it.
bool MagickHasFormat(const char* format) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    EnsureMagickWandStarted();
    if (!Wand().failure.empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    ClassicLocale classic;
    auto it = known.find(format);
    if (it != known.end())
        return it->second;
    WandOwner wand{Wand().NewMagickWand()};
    const bool found = wand.w && Wand().MagickSetFormat(wand.w, format) == MagickTrue;
    known[format] = found;
    return found;
}

std::unique_ptr<SxImageRgbaBytes> DecodeMagick(const uint8_t* data, size_t size, const char* format,
                                               const std::string& name, ImageStatus* status,
                                               DecodeExtras* extras) {
    EnsureMagickWandStarted();
    ClassicLocale classic;
    if (!Wand().failure.empty()) {
        LibraryFailure(Wand().failure, std::string(format) + " files cannot be read on this system",
                       name, status);
        return nullptr;
    }
    // The header is read here first: the library's coders take the whole
    // picture's memory as soon as they know its size.
    ApplyResourceLimits();
    BridgeHeader header;
    if (!CheckBridgeHeader(data, size, format, name, status, &header))
        return nullptr;
    WandOwner wand{Wand().NewMagickWand()};
    if (!wand.w || Wand().MagickSetFormat(wand.w, format) == MagickFalse ||
        !FirstImageOnly(wand.w)) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    if (Wand().MagickReadImageBlob(wand.w, data, size) == MagickFalse) {
        FailFromWand(wand.w, name, format, status);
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
    extras->colours = space == GRAYColorspace   ? SourceColours::Grey
                      : space == CMYKColorspace ? SourceColours::Cmyk
                                                : SourceColours::Rgb;
    // CMYK with its own profile (a Photoshop file's): the samples stay as
    // they are for the profile to convert (the library's own conversion to
    // sRGB is the plain ink formula).
    if (space == CMYKColorspace && Wand().MagickGetImageAlphaChannel(wand.w) != MagickTrue) {
        ReadProfiles(wand.w, extras);
        if (IsUsableCmykProfile(extras->icc)) {
            auto image = NewBuffer(int32_t(width), int32_t(height), name, status);
            if (!image)
                return nullptr;
            if (Wand().MagickExportImagePixels(wand.w, 0, 0, size_t(width), size_t(height), "CMYK",
                                               CharPixel, image->pixels) == MagickFalse) {
                FailFromWand(wand.w, name, format, status);
                return nullptr;
            }
            extras->rawCmyk = true;
            extras->cmykInverted = false;
            Succeed(status);
            return image;
        }
    }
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
    if (!hasAlpha) {
        SxRgbaBytes* px = image->pixels;
        for (int64_t i = 0, n = image->pixelCount(); i < n; ++i)
            px[i].alpha = 255;
    }
    Succeed(status);
    return image;
}

} // namespace codec
