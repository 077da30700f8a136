// Shared pieces of the file codecs: status helpers, the pixel-limit check,
// alpha conversions, the per-format decoders and encoders, and atomic files.
// Private to Image/; callers use ImageOps.h.
#pragma once

#include "ImageFormats.h"
#include "ImageOps.h"
#include "Streaming.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

// The most bytes one byte of deflate data can inflate to: a match of 258
// bytes takes about two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;

// A buffer of width x height pixels (already checked), or null with
// OutOfMemory.
std::unique_ptr<SxImageRgbaBytes> NewBuffer(int32_t width, int32_t height, const std::string& name,
                                            ImageStatus* status);

// colour = colour * alpha / 255, rounded to nearest, for every pixel.
void PremultiplyInPlace(SxImageRgbaBytes* image);
// A premultiplied pixel's straight colours: colour * 255 / alpha, rounded
// and clamped; alpha 0 gives black.
inline SxRgbaBytes Unpremultiplied(SxRgbaBytes p) {
    const unsigned a = p.alpha;
    if (a == 255)
        return p;
    if (a == 0)
        return SxRgbaBytes::Make(0, 0, 0, 0);
    auto un = [a](unsigned c) { return uint8_t(std::min(255u, (c * 255 + a / 2) / a)); };
    return SxRgbaBytes::Make(p.alpha, un(p.red), un(p.green), un(p.blue));
}
// True when every pixel's alpha is 255.
bool IsOpaque(const SxImageRgbaBytes* image);

// The colours a file stored, as its decoder found them (before any
// conversion to RGB); Unknown where a decoder does not say.
enum class SourceColours { Unknown, Grey, Rgb, Cmyk };

// What a decoder found beside the pixels, for the steps that follow every
// decode: the colour conversion to sRGB and turning the picture upright.
struct DecodeExtras {
    SourceColours colours = SourceColours::Unknown; // a profile of other colours is ignored
    std::vector<uint8_t> icc;                       // the embedded colour profile, empty when none
    int orientation = 1;                            // EXIF orientation 1-8 of the stored pixels
    // Set by a decoder that has already turned the picture upright itself.
    bool upright = false;
    // The pixels are still the file's CMYK samples (bytes C, M, Y, K in each
    // pixel, inverted when cmykInverted) for the profile to convert; only a
    // decoder that found a usable CMYK profile leaves them so.
    bool rawCmyk = false;
    bool cmykInverted = false;
    std::vector<std::string> warnings; // one line each, without the file name
    // Metadata a container keeps in its own blocks (HEIF): EXIF in TIFF
    // layout and the XMP packet, read here rather than by the metadata
    // library.
    bool ownMetadata = false;
    std::vector<uint8_t> exif;
    std::string xmp;
    // Told about the buffer and each band of rows as they are decoded, by a
    // decoder that can (null: nobody follows the decode). It announces rows
    // only when no step after the decode changes them, and sets rowsAnnounced.
    RowFeed* feed = nullptr;
    bool rowsAnnounced = false;
};

// Decoders of bytes in memory; name appears in messages only. Each checks the
// limit before allocating and never prints. `extras` is never null.
std::unique_ptr<SxImageRgbaBytes> DecodeJpeg(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras);
std::unique_ptr<SxImageRgbaBytes> DecodePng(const uint8_t* data, size_t size,
                                            const std::string& name, ImageStatus* status,
                                            DecodeExtras* extras);
std::unique_ptr<SxImageRgbaBytes> DecodeTiff(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras);
// `format` is one of the fixed raster formats the sniffer recognised.
std::unique_ptr<SxImageRgbaBytes> DecodeMagick(const uint8_t* data, size_t size, const char* format,
                                               const std::string& name, ImageStatus* status,
                                               DecodeExtras* extras);
// HEIF containers (HEIC and AVIF); the decoder applies the file's own
// rotation and mirroring unless orientation is turned off.
std::unique_ptr<SxImageRgbaBytes> DecodeHeif(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras);

// The orientation tag (0x0112) of EXIF data in TIFF layout ("II*\0" or
// "MM\0*" first); 1 when absent, unreadable or outside 1-8.
int ExifOrientation(const uint8_t* tiff, size_t size);
// The same from a JPEG APP1 payload or a WebP/PNG EXIF block, which may
// start with "Exif\0\0".
int ExifBlockOrientation(const uint8_t* data, size_t size);
// Whether a JPEG APP1 payload (or EXIF in TIFF layout) says the camera
// recorded its wide-gamut colour option without a profile: ColorSpace
// uncalibrated (65535) with the interoperability index "R03".
bool ExifBlockSaysCameraWideRgb(const uint8_t* data, size_t size);
// Turns the picture upright from EXIF orientation 2-8 (1 and unknown values
// leave it alone). Null with OutOfMemory when a new buffer is needed and
// cannot be had.
std::unique_ptr<SxImageRgbaBytes> Orient(std::unique_ptr<SxImageRgbaBytes> image, int orientation,
                                         const std::string& name, ImageStatus* status);

// Whether `icc` is a profile of CMYK data that can convert to sRGB.
bool IsUsableCmykProfile(const std::vector<uint8_t>& icc);
// Converts decoded pixels from the embedded profile to sRGB in place, on all
// cores. No profile, an sRGB profile or an unusable one leave the pixels
// exactly as they are (an unusable one adds a warning). Raw CMYK pixels are
// converted in every case (naively when the profile fails after all).
void ConvertToSrgb(SxImageRgbaBytes* image, DecodeExtras* extras);
// Converts the rows of a picture to sRGB while its decoder makes the next
// ones, on a thread of its own, so that a tagged photo costs little more
// than an untagged one. Each pixel is converted exactly as ConvertToSrgb
// converts it.
class RowConverter {
  public:
    // Null when the profile calls for no RGB conversion (none, sRGB, not
    // RGB, unusable: ConvertToSrgb then does or reports what is left).
    // `feed`, when given (started on image), is told of the rows as they are
    // converted, for a picture whose converted rows are final.
    static std::unique_ptr<RowConverter> start(SxImageRgbaBytes* image, DecodeExtras* extras,
                                               RowFeed* feed = nullptr);
    ~RowConverter(); // stops without finishing (a failed decode)
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;

    // Rows [0, rows) hold their final decoded pixels.
    void rowsReady(int rows);
    // Every row is decoded: converts the rest (on the worker threads) and
    // returns when all are, and leaves nothing for ConvertToSrgb to do.
    void finish();

  private:
    RowConverter() = default;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    DecodeExtras* m_extras = nullptr;
};

// Converts 16-bit RGB samples (with a straight alpha fourth, when four
// channels) from a profile to 8-bit sRGB in one step, so that a smooth
// wide-gamut picture keeps its fine steps; alpha is reduced to 8 bits and
// the colours stay straight.
class Rgb16Converter {
  public:
    // Null when the profile calls for no RGB conversion (none, sRGB, not RGB,
    // unusable): such a file is reduced to 8 bits and handled as before.
    static std::unique_ptr<Rgb16Converter> Make(const std::vector<uint8_t>& icc, int channels);
    ~Rgb16Converter();
    // One row of `width` pixels of native-endian samples.
    void row(const uint16_t* samples, int width, SxRgbaBytes* out) const;

  private:
    Rgb16Converter() = default;
    struct Transform16;
    std::unique_ptr<Transform16> m_transform;
    int m_channels = 3;
};

// The HDR transfers of nclx colour information: PQ and HLG.
constexpr int kTransferPq = 16, kTransferHlg = 18;
// Maps an HDR picture to SDR sRGB in `image` (of the picture's size): 16-bit
// little-endian samples of `bits` bits, 3 channels or 4 (straight alpha,
// which stays straight), `stride` bytes a row, in the given primaries and
// white. Reference white (203 nits) comes out near full scale and the
// picture's brighter light rolls off below it (the BT.2390 EETF). False,
// leaving `image` alone, for any other transfer.
bool ToneMapHdr(const uint8_t* plane, int stride, int bits, int channels, int transfer,
                const double primaries[6], const double white[2], SxImageRgbaBytes* image);

// The direct evaluation of matrix profile `icc` (as decoding uses it) on
// `count` pixels in place, one pixel at a time, or as a row the way decoding
// converts rows (`asRows`); false when `icc` is not a profile it serves. The
// two give the same bytes.
bool EvaluateMatrixProfile(const std::vector<uint8_t>& icc, SxRgbaBytes* pixels, int count,
                           bool asRows);

// The naive CMYK conversion of one row of raw samples (bytes C, M, Y, K) to
// A, R, G, B in place.
void CmykRowToArgb(uint8_t* row, int width, bool inverted);
// A matrix profile from CIE xy primaries (red, green, blue) and white, with
// the sRGB curve or gamma 2.2; empty when it cannot be made.
std::vector<uint8_t> MakeRgbProfile(const double primaries[6], const double white[2],
                                    bool srgbCurve);
// The matrix profile of that camera colour option: the 1998 wide-gamut
// primaries, D65 white, gamma 563/256.
const std::vector<uint8_t>& CameraWideRgbProfile();
// A small sRGB profile that saved files carry.
const std::vector<uint8_t>& SrgbProfile();

// EXIF, IPTC and XMP of a photo file in memory, without the tags that only
// describe the file's own layout. False (and `out` empty) when it has none;
// metadata that cannot be read fills `problem` and is left out.
bool ReadMetadata(const uint8_t* data, size_t size, PhotoMetadata* out, std::string* problem);
// The same from blocks a decoder found (EXIF in TIFF layout, an XMP packet).
bool MetadataFromBlocks(const std::vector<uint8_t>& exif, const std::string& xmp,
                        PhotoMetadata* out, std::string* problem);

struct WriteMetadataOptions {
    const PhotoMetadata* metadata = nullptr; // null: none
    bool stripLocation = false;
    const std::vector<uint8_t>* icc = nullptr; // the profile to tag the file with
    int width = 0, height = 0;                 // of the saved picture
    std::string software;
    ImageFormatId format = ImageFormatId::JPEG; // of the saved file
    std::string renderSettings;                 // this program's XMP property; empty: none
    const std::map<std::string, std::string>* lookRecord = nullptr; // likewise
};
// What a photo save writes into the file beside the pixels, ready for the
// encoders.
struct FileExtras {
    const std::vector<uint8_t>* icc = nullptr; // the colour profile, or none
    std::vector<uint8_t> exif;                 // EXIF in TIFF layout
    std::string xmp;                           // the XMP packet
    std::vector<uint8_t> iptc;                 // IPTC datasets
    // The print resolution for the format's own fields (JFIF density, pHYs,
    // the TIFF tags), the same as the EXIF's: pixels per inch (unit 2) or
    // per centimetre (unit 3); unit 0 writes none.
    double xResolution = 0, yResolution = 0;
    int resolutionUnit = 0;
    // The size of the XMP packet left out of a JPEG, whose one segment could
    // not hold it (only this program's own properties are then written); 0
    // when nothing was left out.
    size_t xmpLeftOut = 0;
    bool hasMetadata() const { return !exif.empty() || !xmp.empty() || !iptc.empty(); }
};
// The options' metadata as the saved file describes it, and the profile;
// false with `problem` when the metadata cannot be prepared.
bool PrepareMetadata(const WriteMetadataOptions& options, FileExtras* out, std::string* problem);

// Adds metadata and a colour profile to the bytes of a file just encoded (a
// TIFF's EXIF needs a directory of its own, which the encoder does not
// write); false with `problem` when they cannot be added.
bool WriteMetadata(std::vector<uint8_t>& file, const WriteMetadataOptions& options,
                   std::string* problem);
// What the header of a file for the quantiser library announces.
struct BridgeHeader {
    int64_t width = 0, height = 0; // of the picture decoded
    int64_t pixels = 0;            // all the library will hold: the picture and any layers read
};
// Reads the header of a Photoshop, BMP, GIF or WebP file (`format` as the
// sniffer named it) before the library sees the file, and refuses a picture
// beyond the pixel limit, a damaged header, and a picture (or layer) that
// claims more pixels than the file's bytes can hold: false with *status.
bool CheckBridgeHeader(const uint8_t* data, size_t size, const char* format,
                       const std::string& name, ImageStatus* status, BridgeHeader* out);
// The canvas size a WebP file announces in its first chunk (lossy, lossless
// or extended), or false when the file has none of them.
bool WebpCanvasSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height);
// The render digest an XMP packet carries; empty when none.
std::string RenderSettingsOf(const std::string& xmpPacket);
// The look record an XMP packet carries; empty when none.
std::map<std::string, std::string> LookRecordOf(const std::string& xmpPacket);
// Why the quantiser library could not be opened; empty when it was.
const std::string& MagickLoadFailure();
// Whether the quantiser library was built with a coder for `format`.
bool MagickHasFormat(const char* format);

// A shared library opened when first needed and kept loaded for the rest of
// the run, its functions looked up by name. `failure` says why it could not
// be opened, or the first function it lacks; it is empty when all were found.
// A library that could not be mapped for want of memory says "not enough
// memory to load ..." (see LibraryFailure).
// Fails a decode that needs a library which could not be opened: OutOfMemory
// when memory was short, otherwise Unsupported with `cannotRead` ("HEIF
// photos cannot be read on this system") and the reason.
bool LibraryFailure(const std::string& failure, const std::string& cannotRead,
                    const std::string& name, ImageStatus* status);
class OpenedLibrary {
  public:
    explicit OpenedLibrary(const char* soname);
    template <class Function> void find(Function*& pointer, const char* name) {
        pointer = reinterpret_cast<Function*>(symbol(name));
    }
    const std::string& failure() const { return m_failure; }

  private:
    void* symbol(const char* name);
    std::string m_soname;
    std::string m_failure;
    void* m_handle = nullptr;
};

// A file written aside in the destination's folder (named as TempFiles.h
// describes) and renamed over the destination by Commit. Until Commit
// succeeds nothing at the destination changes; a destroyed, uncommitted file
// removes its temporary.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false with CannotWrite on failure. Without
    // `replace` an existing destination is refused, now and at the rename
    // (status->systemError is then EEXIST).
    bool open(const std::string& path, ImageStatus* status, bool replace = true);
    int fd() const { return m_fd; }
    // Writes all of data; false with CannotWrite on failure.
    bool write(const void* data, size_t size, ImageStatus* status);
    // Flushes to disk, gives the file ordinary permissions, renames it into
    // place and flushes the folder; false with CannotWrite (and the temporary
    // removed) on failure.
    bool commit(ImageStatus* status);
    // Removes the temporary file (also done by the destructor).
    void abort();
    const std::string& path() const { return m_path; }
    // Everything written so far; false with CannotWrite on failure.
    bool readBack(std::vector<uint8_t>& out, ImageStatus* status);
    // Replaces everything written so far by data.
    bool rewrite(const void* data, size_t size, ImageStatus* status);

  private:
    std::string m_path;   // as given, for messages
    std::string m_target; // what is replaced: m_path, or a link's target
    std::string m_folder; // m_target's folder, flushed after the rename
    std::string m_tempPath;
    int m_tempSlot = -1; // its registration with the interrupt cleanup
    bool m_replace = true;
    int m_fd = -1;
    int m_keepMode = -1;      // an existing destination's permissions, kept on replace
    uint64_t m_written = 0;   // bytes written through write since the start
    uint64_t m_startedTo = 0; // of which the disk was asked to start on this many
};

// The largest XMP packet a JPEG holds: one APP1 segment (65,533 bytes after
// its length) less the 29 bytes of the XMP namespace that start it. A larger
// packet is left out of a JPEG, and the save says so in its warnings.
constexpr size_t kMaxJpegXmp = 65533 - 29;

// Encoders of a straight-alpha buffer into an open atomic file. They write the
// file's bytes only; the caller commits.
// `extras` (optional) adds a colour profile and, for JPEG and PNG, metadata.
// With a progress they report each row as it is encoded (the caller has
// announced the picture's height) and stop early, answering false with
// Cancelled, once it is cancelled. makeRows (optional) is called for every
// band of rows before it is read, as SaveImageFile describes.
bool EncodeJpeg(const SxImageRgbaBytes* image, AtomicFile& file, float quality, ImageStatus* status,
                const FileExtras* extras = nullptr, WorkProgress* progress = nullptr,
                const MakeRows* makeRows = nullptr);
bool EncodePng(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
               const FileExtras* extras = nullptr, WorkProgress* progress = nullptr);
bool EncodeTiff(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
                const FileExtras* extras = nullptr, WorkProgress* progress = nullptr,
                const MakeRows* makeRows = nullptr);

// Compresses pieces 0 .. count - 1 of a file on the worker threads and hands
// them to `write` in piece order (one call at a time), so that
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
