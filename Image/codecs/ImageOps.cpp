// Image files: reading whole files, choosing the decoder from the leading
// bytes, the scrambled-resource fallback, writing by extension, and the
// status messages shared by all codecs.
#include "ImageOps.h"

#include "ImageFormats.h"

#include "CodecInternal.h"
#include "Parallel.h"
#include "Streaming.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace codec {

bool Fail(ImageStatus* status, ImageError code, const std::string& name,
          const std::string& reason) {
    if (status) {
        status->code = code;
        status->message = name + ": " + reason;
    }
    return false;
}

bool CheckDimensions(int64_t width, int64_t height, const std::string& name, ImageStatus* status) {
    if (width <= 0 || height <= 0)
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (image size " + std::to_string(width) + " x " +
                        std::to_string(height) + ")");
    const int64_t limit = GetImageLoadOptions().maxPixels;
    const bool overLimit = width > limit / height || width * height > limit;
    const bool overIndex = width > std::numeric_limits<int32_t>::max() ||
                           height > std::numeric_limits<int32_t>::max() ||
                           width * height > std::numeric_limits<int64_t>::max() / 8;
    if (overLimit || overIndex) {
        const int64_t mega = limit / 1'000'000;
        std::string limitText = limit % 1'000'000 == 0 ? std::to_string(mega) + " megapixels"
                                                       : std::to_string(limit) + " pixels";
        return Fail(status, ImageError::TooLarge, name,
                    "image too large (" + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, limit " + limitText + ")");
    }
    return true;
}

std::unique_ptr<SxImageRgbaBytes> NewBuffer(int32_t width, int32_t height, const std::string& name,
                                            ImageStatus* status) {
    SxRgbaBytes* memory = SxImageRgbaBytes::allocatePixels(int64_t(width) * height);
    if (!memory) {
        Fail(status, ImageError::OutOfMemory, name,
             "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels");
        return nullptr;
    }
    // No large pages are asked for (MADV_HUGEPAGE): they save most of the
    // page faults of a fresh photo on a quiet machine, but where memory is
    // fragmented the kernel compacts it while the decoder waits, and on a
    // busy machine runs stalled that way (bench/README.md, "Image files").
    return std::make_unique<SxImageRgbaBytes>(memory, width, height);
}

namespace {
// c * a / 255 rounded to nearest; exact for all byte pairs (255 is odd, so
// there are no ties).
inline uint8_t MulDiv255(unsigned c, unsigned a) {
    unsigned t = c * a + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}
} // namespace

void PremultiplyInPlace(SxImageRgbaBytes* image) {
    SxRgbaBytes* px = image->pixels;
    ParallelRanges(image->pixelCount(), 1 << 16, [px](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            SxRgbaBytes& p = px[i];
            if (p.alpha == 255)
                continue;
            p.red = MulDiv255(p.red, p.alpha);
            p.green = MulDiv255(p.green, p.alpha);
            p.blue = MulDiv255(p.blue, p.alpha);
        }
    });
}

bool IsOpaque(const SxImageRgbaBytes* image) {
    return AllOpaque(image->pixels, image->pixelCount());
}

bool WasCancelled(const WorkProgress* progress, const std::string& name, ImageStatus* status) {
    if (!progress || !progress->cancelled())
        return false;
    Fail(status, ImageError::Cancelled, name, "cancelled (nothing was written)");
    return true;
}

} // namespace codec

using codec::Fail;

ImageLoadOptions& GetImageLoadOptions() {
    static ImageLoadOptions options;
    return options;
}

void ScrambleImageBytes(uint8_t* data, size_t size, int shift) {
    const uint8_t s = uint8_t(shift & 0xFF);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(data[i] + s);
}

void UnscrambleImageBytes(uint8_t* data, size_t size, int shift) {
    const uint8_t s = uint8_t(shift & 0xFF);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(data[i] - s);
}

void UnpremultiplyAlpha(SxImageRgbaBytes* image) {
    if (!image || !image->pixels)
        return;
    SxRgbaBytes* px = image->pixels;
    ParallelRanges(image->pixelCount(), 1 << 16, [px](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i)
            px[i] = codec::Unpremultiplied(px[i]);
    });
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// A file's bytes go straight into their buffer: its elements are not zeroed
// first (time before its decode could start; bench/README.md, "Image files"),
// and a large buffer is backed by large pages.
template <class T> struct UnzeroedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UnzeroedAllocator<U>; };
    UnzeroedAllocator() = default;
    template <class U> UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        T* memory = std::allocator<T>::allocate(n);
        AdviseLargePages(memory, n * sizeof(T));
        return memory;
    }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using FileBytes = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;

// How many leading bytes decide the format: enough for a HEIF file's list of
// brands.
constexpr size_t kSniffBytes = 256;

// An ISO media file ("ftyp" box) whose major or compatible brands name a
// HEIF still image: HEVC-coded (HEIC), AV1-coded (AVIF) or generic.
bool IsHeif(const uint8_t* d, size_t n) {
    if (n < 16 || std::memcmp(d + 4, "ftyp", 4) != 0)
        return false;
    const size_t box = size_t(d[0]) << 24 | size_t(d[1]) << 16 | size_t(d[2]) << 8 | size_t(d[3]);
    if (box < 16)
        return false;
    const size_t end = std::min(box, n);
    auto isHeifBrand = [](const uint8_t* b) {
        for (const char* brand :
             {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
            if (std::memcmp(b, brand, 4) == 0)
                return true;
        return false;
    };
    if (isHeifBrand(d + 8))
        return true;
    for (size_t at = 16; at + 4 <= end; at += 4)
        if (isHeifBrand(d + at))
            return true;
    return false;
}

// The decoder is chosen from the leading bytes only; the file name's
// extension is never consulted. Every HEIF container (HEIC and AVIF alike)
// is the HEIF row's: one decoder reads them all.
const ImageFormat* Sniff(const uint8_t* d, size_t n) {
    auto starts = [&](const char* magic, size_t len, size_t at = 0) {
        return n >= at + len && std::memcmp(d + at, magic, len) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3))
        return &FormatInfo(ImageFormatId::JPEG);
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return &FormatInfo(ImageFormatId::PNG);
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return &FormatInfo(ImageFormatId::TIFF);
    if (starts("8BPS\0\x01", 6) || starts("8BPS\0\x02", 6))
        return &FormatInfo(ImageFormatId::PSD);
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return &FormatInfo(ImageFormatId::GIF);
    if (starts("RIFF", 4) && starts("WEBP", 4, 8))
        return &FormatInfo(ImageFormatId::WEBP);
    if (IsHeif(d, n))
        return &FormatInfo(ImageFormatId::HEIF);
    // "BM" plus a header size field of a known BMP variant, so that a text
    // file starting with "BM" is not handed over.
    if (starts("BM", 2) && n >= 18) {
        uint32_t header =
            uint32_t(d[14]) | uint32_t(d[15]) << 8 | uint32_t(d[16]) << 16 | uint32_t(d[17]) << 24;
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
            header == 108 || header == 124)
            return &FormatInfo(ImageFormatId::BMP);
    }
    return nullptr;
}

// Whether the leading bytes of a file are worth reading the rest for.
using HeadCheck = bool (*)(const uint8_t* head, size_t size);

bool KnownHead(const uint8_t* head, size_t size) {
    return Sniff(head, size) != nullptr;
}

bool KnownOrScrambledHead(const uint8_t* head, size_t size) {
    if (KnownHead(head, size))
        return true;
    uint8_t copy[kSniffBytes];
    const size_t n = std::min(size, sizeof copy);
    std::memcpy(copy, head, n);
    UnscrambleImageBytes(copy, n, GetImageLoadOptions().scrambleShift);
    return KnownHead(copy, n);
}

bool ReadFully(int fd, uint8_t* out, size_t size, size_t* done) {
    *done = 0;
    while (*done < size) {
        ssize_t r = ::read(fd, out + *done, size - *done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            break; // shrank while reading: decode what is there
        *done += size_t(r);
    }
    return true;
}

// Reads a whole file; null with Missing or Unreadable. A file whose leading
// bytes `check` refuses is read no further: NotAnImage.
bool ReadWholeFile(const std::string& path, FileBytes& out, ImageStatus* status,
                   HeadCheck check = nullptr) {
    // Non-blocking, so that a named pipe given as a photo cannot stall the
    // open; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail(status, ImageError::Missing, path, "no such file");
        return Fail(status, ImageError::Unreadable, path,
                    std::string("cannot read (") + std::strerror(errno) + ")");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return Fail(status, ImageError::Unreadable, path,
                    std::string("cannot read (") + std::strerror(e) + ")");
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail(status, ImageError::Unreadable, path, "is a folder, not an image file");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(status, ImageError::Unreadable, path, "is not a regular file");
    }
    if (check && st.st_size > 0) {
        uint8_t head[kSniffBytes];
        size_t got = 0;
        if (!ReadFully(fd, head, sizeof head, &got)) {
            int e = errno;
            ::close(fd);
            return Fail(status, ImageError::Unreadable, path,
                        std::string("cannot read (") + std::strerror(e) + ")");
        }
        if (got > 0 && !check(head, got)) {
            ::close(fd);
            return Fail(status, ImageError::NotAnImage, path, "not an image (unrecognised format)");
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            int e = errno;
            ::close(fd);
            return Fail(status, ImageError::Unreadable, path,
                        std::string("cannot read (") + std::strerror(e) + ")");
        }
    }
    try {
        out.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Fail(status, ImageError::OutOfMemory, path, "not enough memory to read the file");
    }
    size_t done = 0;
    if (!ReadFully(fd, out.data(), out.size(), &done)) {
        int e = errno;
        ::close(fd);
        return Fail(status, ImageError::Unreadable, path,
                    std::string("cannot read (") + std::strerror(e) + ")");
    }
    out.resize(done);
    ::close(fd);
    return true;
}

// The first attempt's failures after which the scrambled form is worth a try.
bool MayBeScrambled(ImageError e) {
    return e == ImageError::NotAnImage || e == ImageError::Truncated ||
           e == ImageError::Unsupported;
}

std::unique_ptr<SxImageRgbaBytes> DecodeWithFallback(FileBytes& bytes, const std::string& name,
                                                     ImageStatus* status) {
    ImageStatus first;
    auto image = DecodeImageBytes(bytes.data(), bytes.size(), name, &first);
    if (image || !MayBeScrambled(first.code) || bytes.empty()) {
        if (status)
            *status = first;
        return image;
    }
    UnscrambleImageBytes(bytes.data(), bytes.size(), GetImageLoadOptions().scrambleShift);
    ImageStatus second;
    image = DecodeImageBytes(bytes.data(), bytes.size(), name, &second);
    if (status) {
        // A file recognised only once unscrambled reports its own fault;
        // otherwise the plain reading's reason is the one that makes sense.
        *status = (first.code == ImageError::NotAnImage && second.code != ImageError::NotAnImage)
                      ? second
                      : first;
        if (image)
            *status = ImageStatus{};
    }
    return image;
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

namespace {

std::unique_ptr<SxImageRgbaBytes> DecodeFormat(const ImageFormat* format, const uint8_t* data,
                                               size_t size, const std::string& name,
                                               ImageStatus* status, codec::DecodeExtras* extras) {
    if (!format) {
        Fail(status, ImageError::NotAnImage, name, "not an image (unrecognised format)");
        return nullptr;
    }
    if (format->decode)
        return format->decode(data, size, name, status, extras);
    // Without the library at all, its decoder says which and why.
    if (codec::MagickLoadFailure().empty() && !codec::MagickHasFormat(format->magickCoder)) {
        Fail(status, ImageError::Unsupported, name,
             std::string("unsupported format (no ") + format->magickCoder + " decoder available)");
        return nullptr;
    }
    return codec::DecodeMagick(data, size, format->magickCoder, name, status, extras);
}

// Every format's picture reaches the rest of the program in sRGB and upright,
// whatever its file recorded. With a feed, the metadata is read before the
// pixels, so that whoever follows the rows has it once the feed starts; the
// JPEG decoder announces rows it decodes only when no later step here changes
// them, and everything else is announced once it is final, at the end.
std::unique_ptr<SxImageRgbaBytes> DecodeBytes(const uint8_t* data, size_t size,
                                              const std::string& name, ImageStatus* status,
                                              PhotoMetadata* metadata, RowFeed* feed) {
    if (metadata)
        *metadata = PhotoMetadata{};
    if (!data || size == 0) {
        Fail(status, ImageError::NotAnImage, name, "not an image (file is empty)");
        return nullptr;
    }
    const ImageFormat* format = Sniff(data, size);
    std::string metadataProblem;
    // Only HEIF keeps its metadata in blocks its decoder reads.
    const bool metadataFirst = metadata && !(format && format->id == ImageFormatId::HEIF);
    if (metadataFirst)
        codec::ReadMetadata(data, size, metadata, &metadataProblem);
    codec::DecodeExtras extras;
    extras.feed = feed;
    std::unique_ptr<SxImageRgbaBytes> image;
    try {
        image = DecodeFormat(format, data, size, name, status, &extras);
    } catch (const std::bad_alloc&) {
        // Libraries written in C++ (libheif and the decoders it brings) let
        // a failed allocation through as an exception.
        Fail(status, ImageError::OutOfMemory, name, "not enough memory to decode it");
    }
    if (image)
        codec::ConvertToSrgb(image.get(), &extras);
    if (image && GetImageLoadOptions().applyOrientation && !extras.upright)
        image = codec::Orient(std::move(image), extras.orientation, name, status);
    if (!image) {
        // A photo that cannot be opened has no metadata either, unless rows
        // were already announced: whoever follows them may be reading it.
        if (metadata && !extras.rowsAnnounced)
            *metadata = PhotoMetadata{};
        return nullptr;
    }
    if (metadata && !metadataFirst) {
        if (extras.ownMetadata)
            codec::MetadataFromBlocks(extras.exif, extras.xmp, metadata, &metadataProblem);
        else
            codec::ReadMetadata(data, size, metadata, &metadataProblem);
    }
    if (!metadataProblem.empty())
        extras.warnings.push_back(metadataProblem);
    if (status)
        for (const std::string& w : extras.warnings)
            status->warnings.push_back(name + ": " + w);
    if (feed && !extras.rowsAnnounced) {
        feed->start(image.get(), !codec::IsOpaque(image.get()));
        feed->advance(image->height);
    }
    return image;
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeImageBytes(const uint8_t* data, size_t size,
                                                   const std::string& name, ImageStatus* status,
                                                   PhotoMetadata* metadata) {
    return DecodeBytes(data, size, name, status, metadata, nullptr);
}

std::unique_ptr<SxImageRgbaBytes> DecodeImageFile(const std::string& path, ImageStatus* status,
                                                  PhotoMetadata* metadata) {
    if (metadata)
        *metadata = PhotoMetadata{};
    FileBytes bytes;
    if (!ReadWholeFile(path, bytes, status, KnownHead))
        return nullptr;
    return DecodeImageBytes(bytes.data(), bytes.size(), path, status, metadata);
}

bool ReadImageFileMetadata(const std::string& path, PhotoMetadata* metadata, ImageStatus* status) {
    *metadata = PhotoMetadata{};
    FileBytes bytes;
    if (!ReadWholeFile(path, bytes, status, KnownHead))
        return false;
    std::string problem; // unreadable metadata is no metadata
    codec::ReadMetadata(bytes.data(), bytes.size(), metadata, &problem);
    codec::Succeed(status);
    return true;
}

std::unique_ptr<SxImageRgbaBytes> DecodeImageFile(const std::string& path, ImageStatus* status,
                                                  RowFeed& feed, PhotoMetadata* metadata) {
    std::unique_ptr<SxImageRgbaBytes> image;
    try {
        FileBytes bytes;
        if (ReadWholeFile(path, bytes, status, KnownHead))
            image = DecodeBytes(bytes.data(), bytes.size(), path, status, metadata, &feed);
    } catch (...) {
        feed.finish(false);
        throw;
    }
    feed.finish(image != nullptr);
    return image;
}

SxImageRgbaBytes* LoadImage(const std::string& path, ImageStatus* status) {
    std::string file;
    if (IsAbsolute(path) && Exists(path)) {
        file = path;
    } else {
        const std::string& folder = GetImageLoadOptions().resourceFolder;
        std::string candidate = folder + "/" + path;
        if (folder.empty() || !Exists(candidate)) {
            Fail(status, ImageError::Missing, path, "no such file");
            return nullptr;
        }
        file = candidate;
    }
    FileBytes bytes;
    if (!ReadWholeFile(file, bytes, status, KnownOrScrambledHead))
        return nullptr;
    std::unique_ptr<SxImageRgbaBytes> image = DecodeWithFallback(bytes, file, status);
    // Resources keep the platform decoder's form: colours multiplied by alpha.
    if (image)
        codec::PremultiplyInPlace(image.get());
    return image.release();
}

SxImageAlphaByte* LoadGrayImage(const std::string& path, ImageStatus* status) {
    std::unique_ptr<SxImageRgbaBytes> rgba(LoadImage(path, status));
    if (!rgba)
        return nullptr;
    return new SxImageAlphaByte(rgba.get());
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

bool CheckWritable(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return Fail(status, ImageError::CannotWrite, path, "cannot write (no image to write)");
    return true;
}

// What a photo save writes beside the pixels, prepared before encoding: the
// profile and, for a format that carries them, the metadata.
bool PreparePhotoData(const SxImageRgbaBytes* image, const std::string& path,
                      const ImageFormat& format, const PhotoSaveOptions& options,
                      codec::FileExtras* extras, codec::WriteMetadataOptions* w,
                      ImageStatus* status) {
    w->format = format.id;
    w->metadata = format.carriesMetadata && options.metadata && !options.metadata->empty()
                      ? options.metadata
                      : nullptr;
    w->stripLocation = options.stripLocation;
    w->icc = options.tagSrgb ? &codec::SrgbProfile() : nullptr;
    w->width = image ? image->width : 0;
    w->height = image ? image->height : 0;
    w->software = "Kestrova " KESTROVA_VERSION;
    w->renderSettings = format.carriesMetadata ? options.renderSettings : std::string();
    w->lookRecord = format.carriesMetadata ? &options.lookRecord : nullptr;
    std::string problem;
    if (!codec::PrepareMetadata(*w, extras, &problem))
        return Fail(status, ImageError::CannotWrite, path,
                    "cannot write (its metadata: " + problem + ")");
    return true;
}

// Encodes through the format's row into a file written aside, which replaces
// the destination only once it is complete. Without `replace` an existing
// file at path is left alone and the write fails. What the encoder warns
// about is kept in *status past the success.
bool WriteAtomically(const SxImageRgbaBytes* image, const std::string& path,
                     const ImageFormat& format, const EncodeOptions& options, ImageStatus* status,
                     bool replace) {
    if (!CheckWritable(image, path, status))
        return false;
    if (options.progress)
        options.progress->expect(image->height);
    codec::AtomicFile file;
    if (!file.open(path, status, replace))
        return false;
    bool encoded = false;
    try {
        encoded = format.encode(*image, file, options, status);
    } catch (const std::bad_alloc&) {
        // Encoders written in C++ let a failed allocation through.
        Fail(status, ImageError::OutOfMemory, path, "not enough memory to encode it");
    }
    if (!encoded || codec::WasCancelled(options.progress, path, status)) {
        file.abort();
        // Every failure names the file and a reason, whatever the encoder said.
        if (status && (status->ok() || status->message.empty()))
            Fail(status, ImageError::CannotWrite, path,
                 std::string("cannot write (the ") + format.name + " encoder gave no reason)");
        return false;
    }
    std::vector<std::string> warnings;
    if (status)
        warnings = std::move(status->warnings);
    if (!file.commit(status))
        return false;
    codec::Succeed(status);
    if (status)
        status->warnings = std::move(warnings);
    return true;
}

// A plain file: no profile, no metadata.
bool SavePlain(const SxImageRgbaBytes* image, const std::string& path, ImageFormatId format,
               float quality, ImageStatus* status, WorkProgress* progress) {
    if (status)
        status->warnings.clear();
    EncodeOptions options;
    options.quality = quality;
    options.progress = progress;
    return WriteAtomically(image, path, FormatInfo(format), options, status, true);
}

} // namespace

bool SaveImageFile(const SxImageRgbaBytes* image, const std::string& path, ImageFormatId id,
                   ImageStatus* status, const PhotoSaveOptions& options, const MakeRows* makeRows) {
    if (status)
        status->warnings.clear();
    const ImageFormat& format = FormatInfo(id);
    if (!format.encode)
        return Fail(status, ImageError::UnknownFormat, path,
                    std::string("cannot write (") + format.name + " files are only read; write " +
                        WritableExtensions() + ")");
    if (!CheckWritable(image, path, status))
        return false;
    if (makeRows && !format.rowsAsTheyCome && !(*makeRows)(0, image->height))
        return Fail(status, ImageError::CannotWrite, path,
                    "cannot write (the picture could not be made)");
    codec::FileExtras extras;
    codec::WriteMetadataOptions w;
    if (!PreparePhotoData(image, path, format, options, &extras, &w, status))
        return false;
    EncodeOptions encode;
    encode.quality = options.quality;
    encode.extras = &extras;
    encode.metadata = &w;
    encode.progress = options.progress;
    encode.makeRows = format.rowsAsTheyCome ? makeRows : nullptr;
    return WriteAtomically(image, path, format, encode, status, options.replaceExisting);
}

bool SaveOSImage(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status,
                 const PhotoSaveOptions& options) {
    const std::string ext = LowerExtension(path);
    const ImageFormat* format = FormatForExtension(ext);
    if (!format || !format->encode)
        return Fail(status, ImageError::UnknownFormat, path,
                    (ext.empty() ? std::string("no file extension")
                                 : "unknown image format '." + ext + "'") +
                        " (use " + WritableExtensions() + ")");
    return SaveImageFile(image, path, format->id, status, options);
}

bool saveJPEGImage(const SxImageRgbaBytes* image, const std::string& path, float quality,
                   ImageStatus* status, WorkProgress* progress) {
    return SavePlain(image, path, ImageFormatId::JPEG, quality, status, progress);
}

bool savePNGImage(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status,
                  WorkProgress* progress) {
    return SavePlain(image, path, ImageFormatId::PNG, 1.0f, status, progress);
}

bool saveTIFFImage(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status,
                   WorkProgress* progress) {
    return SavePlain(image, path, ImageFormatId::TIFF, 1.0f, status, progress);
}
