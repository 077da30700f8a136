// Shared pieces of the file codecs: status helpers, the pixel-limit check,
// alpha conversions, the per-format decoders and encoders, and atomic files.
// Private to Image/; callers use ImageOps.h.
#pragma once

#include "ImageOps.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace codec {

// Fills *status (when given) and returns false, so that a failing step can
// end with `return Fail(...)`.
bool Fail(ImageStatus* status, ImageError code, const std::string& name, const std::string& reason);
inline void Succeed(ImageStatus* status) {
    if (status)
        *status = ImageStatus{};
}

// Refuses a header's dimensions before any pixel memory is taken: zero or
// negative sizes are damaged data, more than GetImageLoadOptions().maxPixels
// (or more than a buffer can index) is TooLarge.
bool CheckDimensions(int64_t width, int64_t height, const std::string& name, ImageStatus* status);

// A buffer of width x height pixels (already checked), or null with
// OutOfMemory.
std::unique_ptr<SxImageRgbaBytes> NewBuffer(int32_t width, int32_t height, const std::string& name,
                                            ImageStatus* status);

// colour = colour * alpha / 255, rounded to nearest, for every pixel.
void PremultiplyInPlace(SxImageRgbaBytes* image);
// True when every pixel's alpha is 255.
bool IsOpaque(const SxImageRgbaBytes* image);

// Decoders of bytes in memory; name appears in messages only. Each checks the
// limit before allocating and never prints.
std::unique_ptr<SxImageRgbaBytes> DecodeJpeg(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status);
std::unique_ptr<SxImageRgbaBytes> DecodePng(const uint8_t* data, size_t size,
                                            const std::string& name, ImageStatus* status);
std::unique_ptr<SxImageRgbaBytes> DecodeTiff(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status);
// `format` is one of the fixed raster formats the sniffer recognised.
std::unique_ptr<SxImageRgbaBytes> DecodeMagick(const uint8_t* data, size_t size, const char* format,
                                               const std::string& name, ImageStatus* status);
// Whether the quantiser library was built with a coder for `format`.
bool MagickHasFormat(const char* format);

// A file written aside in the destination's folder (".name.XXXXXX") and
// renamed over the destination by Commit. Until Commit succeeds nothing at
// the destination changes; a destroyed, uncommitted file removes its
// temporary.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false with CannotWrite on failure.
    bool Open(const std::string& path, ImageStatus* status);
    int fd() const { return fd_; }
    // Writes all of data; false with CannotWrite on failure.
    bool Write(const void* data, size_t size, ImageStatus* status);
    // Flushes to disk, gives the file ordinary permissions and renames it into
    // place; false with CannotWrite (and the temporary removed) on failure.
    bool Commit(ImageStatus* status);
    // Removes the temporary file (also done by the destructor).
    void Abort();
    const std::string& path() const { return path_; }

  private:
    std::string path_;   // as given, for messages
    std::string target_; // what is replaced: path_, or a link's target
    std::string tempPath_;
    int tempSlot_ = -1; // its registration with the interrupt cleanup
    int fd_ = -1;
    int keepMode_ = -1; // an existing destination's permissions, kept on replace
};

// Encoders of a straight-alpha buffer into an open atomic file. They write the
// file's bytes only; the caller commits.
// With a progress they report each row as it is encoded (the caller has
// announced the picture's height) and stop early, answering false with
// Cancelled, once it is cancelled.
bool EncodeJpeg(const SxImageRgbaBytes* image, AtomicFile& file, float quality, ImageStatus* status,
                WorkProgress* progress = nullptr);
bool EncodePng(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
               WorkProgress* progress = nullptr);
bool EncodeTiff(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
                WorkProgress* progress = nullptr);

// Compresses pieces 0 .. count - 1 of a file on the worker threads and hands
// them to `write` in piece order (one call at a time, under a lock), so that
// only the pieces finished ahead of an earlier one wait in memory. Workers
// take the next piece in order. `compress` fills `out` (cleared, its memory
// kept from an earlier piece) and answers false on failure, after filling
// *status; `write` does the same. Before each piece the progress is looked
// at: once it is cancelled no further piece starts, and the answer is false
// with Cancelled. After each piece is written, `rowsOf(index)` rows are
// reported to the progress.
struct PieceJob {
    int count = 0;
    std::function<bool(int index, std::vector<uint8_t>& out, ImageStatus* status)> compress;
    std::function<bool(int index, const std::vector<uint8_t>& bytes, ImageStatus* status)> write;
    std::function<int64_t(int index)> rowsOf;
};
bool CompressPiecesInOrder(const PieceJob& job, const std::string& name, ImageStatus* status,
                           WorkProgress* progress);

// True (with Cancelled in *status) when `progress` was cancelled.
bool WasCancelled(const WorkProgress* progress, const std::string& name, ImageStatus* status);

} // namespace codec
