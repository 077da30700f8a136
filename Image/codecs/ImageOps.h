// Image files: decoding into buffers and encoding buffers into the formats of
// the format table (ImageFormats.h).
//
// Loads keep the quiet contract (null on failure) but can also tell why they
// failed; writes report whether the file was written and are atomic: a file is
// written aside in the same folder and renamed into place, so a failed or
// interrupted write leaves no partial file and never damages an existing one.
#pragma once

#include "Imager.h"
#include "Progress.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class ImageError {
    None,
    Missing,       // no file at the path
    Unreadable,    // exists but cannot be read (permissions, a folder, I/O error)
    NotAnImage,    // the bytes are not a format we decode
    Truncated,     // the file ends before its pixels do, or its data is damaged
    TooLarge,      // the header announces more pixels than the limit
    Unsupported,   // a recognised format with a variant we do not decode
    OutOfMemory,   // pixel memory could not be obtained
    CannotWrite,   // the output could not be written
    UnknownFormat, // the output extension names no format we write
    Cancelled      // the write was cancelled through its progress
};

struct ImageStatus {
    ImageStatus() = default;
    ImageStatus(ImageError c, std::string m) : code(c), message(std::move(m)) {}

    ImageError code = ImageError::None;
    std::string message; // one line naming the file and the reason
    // What a successful decode had to leave out (an unreadable colour profile
    // or metadata), one line each naming the file. Not failures.
    std::vector<std::string> warnings;
    // The system's error number behind a CannotWrite (ENOSPC, EACCES, EEXIST
    // for an output that may not be replaced, ...), or 0 when there is none.
    int systemError = 0;
    bool ok() const { return code == ImageError::None; }
};

// What a photo file says beside its pixels, kept to be written into saved
// copies: EXIF (in TIFF layout), IPTC datasets and the XMP packet.
struct PhotoMetadata {
    std::vector<uint8_t> exif;
    std::vector<uint8_t> iptc;
    std::string xmp;
    // The print resolution the file's own header records (JFIF density, PNG
    // pHYs), in pixels per inch (unit 2) or per centimetre (unit 3); 0 when
    // it records none. EXIF's resolution, when it has one, comes first.
    double xResolution = 0, yResolution = 0;
    int resolutionUnit = 0;
    // Whether the pixels were turned upright as they were decoded; when not,
    // the saved file keeps the orientation the photo recorded.
    bool upright = true;
    bool empty() const { return exif.empty() && iptc.empty() && xmp.empty() && xResolution <= 0; }
};

// Process-wide options of the loaders; the platform layer fills them from the
// user's settings at start-up.
struct ImageLoadOptions {
    int64_t maxPixels = 400'000'000; // headers announcing more are refused before allocating
    int scrambleShift = 0x5A;        // byte shift of the scrambled-resource form
    std::string resourceFolder;      // where relative paths are looked up
    // Turn pictures upright by the orientation their files record (EXIF, the
    // TIFF tag, HEIF's rotation and mirroring); off gives the stored pixels.
    bool applyOrientation = true;
};
ImageLoadOptions& GetImageLoadOptions();

// Decodes exactly this file (no resource look-up, no second attempt). Every
// decode turns the picture upright (see applyOrientation) and converts
// colours from an embedded profile to sRGB; untagged and sRGB-tagged files
// keep exactly their decoded bytes. Colours come straight, not multiplied by
// alpha, as the looks and the writers take them (for an opaque photo the two
// are the same bytes). With `metadata`, the file's EXIF, IPTC and XMP are
// read into it as well.
std::unique_ptr<SxImageRgbaBytes> DecodeImageFile(const std::string& path,
                                                  ImageStatus* status = nullptr,
                                                  PhotoMetadata* metadata = nullptr);
// Reads only the EXIF, IPTC and XMP of an image file, through the metadata
// library, without decoding its pixels (a HEIF file's blocks may need the
// decode); false with *status when the file cannot be read or is of no
// format we decode.
bool ReadImageFileMetadata(const std::string& path, PhotoMetadata* metadata,
                           ImageStatus* status = nullptr);
// Decodes bytes already in memory; name is used in messages only.
std::unique_ptr<SxImageRgbaBytes> DecodeImageBytes(const uint8_t* data, size_t size,
                                                   const std::string& name,
                                                   ImageStatus* status = nullptr,
                                                   PhotoMetadata* metadata = nullptr);

// Absolute path if a file exists there, else resource folder + "/" + path;
// falls back to the scrambled form. Caller owns the result; null on failure.
// Unlike the photo decodes above, the colours of translucent pixels come
// multiplied by alpha (the resources' form).
SxImageRgbaBytes* LoadImage(const std::string& path, ImageStatus* status = nullptr);
SxImageAlphaByte* LoadGrayImage(const std::string& path, ImageStatus* status = nullptr);

// How a picture is saved beyond its pixels.
//
// With a progress, the writer announces the picture's rows to it and reports
// them as they are encoded; once it is cancelled the writer stops at its next
// piece, removes its temporary file (an existing file of that name stays as it
// was) and answers false with Cancelled.
struct PhotoSaveOptions {
    // The opened photo's metadata, written describing the saved picture
    // (upright unless it was kept as stored, its size, sRGB, no thumbnail,
    // this program as the software, the photo's print resolution in every
    // format's own fields). Null writes none.
    const PhotoMetadata* metadata = nullptr;
    // Leave out every location field: EXIF GPS, XMP's GPS, city, state,
    // country and location, IPTC's city to country name.
    bool stripLocation = false;
    bool tagSrgb = true; // embed the sRGB profile
    // 0 to 1, for a format that takes a quality (the format table says
    // which): JPEG at 1 keeps full chroma resolution, WebP at 1 is lossless.
    float quality = 1.0f;
    WorkProgress* progress = nullptr;
    // False: an existing file is never replaced, even one made while this
    // write was under way (the write then fails with EEXIST).
    bool replaceExisting = true;
    // A digest of how the picture was made, written as this program's own XMP
    // property (also when the photo's metadata is left out), so a later batch
    // can tell its own finished outputs from other files. Empty writes none,
    // and a value the photo carried from an earlier render is never copied.
    std::string renderSettings;
    // What this program records of the look the picture was made with, as
    // properties of its own XMP namespace (LookRecordOf reads them back):
    // written also when the photo's metadata is left out, since it describes
    // this program's work and nothing of the photo. A record the photo
    // carried from an earlier save is never copied. Empty writes none.
    std::map<std::string, std::string> lookRecord;
};

// The render-settings digest a saved file's metadata carries (see
// PhotoSaveOptions::renderSettings); empty when it carries none.
std::string RenderSettingsOf(const PhotoMetadata& metadata);
// The look record a saved file's metadata carries (see
// PhotoSaveOptions::lookRecord), property by property; empty when it carries
// none or its XMP cannot be read.
std::map<std::string, std::string> LookRecordOf(const PhotoMetadata& metadata);

// Writes by extension, compared without case: any first or further
// extension of a writable format in the format table ("jpg", "png",
// "tif"/"tiff", ...), at quality 1.0 unless the options say otherwise, tagged
// sRGB (SaveImageFile in ImageFormats.h, with the format the extension
// names). Any other extension writes nothing and answers false with
// UnknownFormat. The plain writers below add no profile and no metadata
// (thumbnails and generated resources).
bool SaveOSImage(const SxImageRgbaBytes* image, const std::string& path,
                 ImageStatus* status = nullptr, const PhotoSaveOptions& options = {});
// PNG and TIFF pictures are compressed in pieces on every worker thread and
// stitched into one file; the pieces follow from the picture's size alone, so
// the bytes do not depend on the thread count.
bool saveJPEGImage(const SxImageRgbaBytes* image, const std::string& path, float quality,
                   ImageStatus* status = nullptr, WorkProgress* progress = nullptr);
bool savePNGImage(const SxImageRgbaBytes* image, const std::string& path,
                  ImageStatus* status = nullptr, WorkProgress* progress = nullptr);
bool saveTIFFImage(const SxImageRgbaBytes* image, const std::string& path,
                   ImageStatus* status = nullptr, WorkProgress* progress = nullptr);

// The pixel size the leading bytes of a Photoshop, BMP, GIF, WebP or
// HEIF/AVIF file announce, without decoding (`head` holds the file's first
// bytes; 64 KiB is enough for the HEIF boxes of ordinary files): a GIF's
// screen, a HEIF file's largest picture (a grid's whole size). False when
// the bytes are of another format or say no size.
bool HeaderPictureSize(const uint8_t* head, size_t size, int64_t* width, int64_t* height);

// Starts the quantiser library once per process (thread-safe, idempotent) and
// sets its resource limits.
void EnsureMagickWandStarted();
// The colour quantiser: reduces image to at most `colours` colours in place
// (RGB colour space, tree depth 0, no dithering, no error measure). Answers
// false, leaving image alone, when the quantiser cannot take it.
bool QuantiseColours(SxImageRgbaBytes* image, uint64_t colours);

// The scrambled-resource form: every byte shifted forward by `shift` modulo
// 256. LoadImage's second attempt undoes it with GetImageLoadOptions().scrambleShift.
void ScrambleImageBytes(uint8_t* data, size_t size, int shift);
void UnscrambleImageBytes(uint8_t* data, size_t size, int shift);

// LoadImage's buffers carry premultiplied colours, the writers expect
// straight ones: colour = colour * 255 / alpha, rounded; alpha 0 gives black.
void UnpremultiplyAlpha(SxImageRgbaBytes* image);
