// The one table of image file formats: their names, the extensions files are
// named by, MIME types, decoder, encoder and what the encoder can do. The
// lists of formats above the image layer are built from it: the save dialog's
// types, the open dialog's and the drop rule's extensions, `kestrova-cli
// render --format` and `convert`, and the desktop entry's MIME types (written
// at build time). Every write goes through a row's encoder (SaveImageFile).
#pragma once

#include "ImageOps.h"
#include "Streaming.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace codec {
class AtomicFile;
struct DecodeExtras;
struct FileExtras;
struct WriteMetadataOptions;
} // namespace codec

// Every format the program reads or writes. The command line, the window and
// the codecs all name a format by this.
enum class ImageFormatId : int { JPEG, TIFF, PNG, WEBP, AVIF, PSD, HEIF, BMP, GIF };

// What an encoder is given beside the picture and the file.
struct EncodeOptions {
    float quality = 1.0f; // 0 to 1, for a format that takes one
    // The colour profile and metadata prepared for the file, or null for a
    // plain file (thumbnails, generated resources).
    const codec::FileExtras* extras = nullptr;
    // How they were prepared, for an encoder that adds metadata to its
    // encoded bytes afterwards; null with extras.
    const codec::WriteMetadataOptions* metadata = nullptr;
    // Told of the rows as they are encoded (the save has announced the
    // picture's height); once cancelled the encoder stops at its next piece.
    WorkProgress* progress = nullptr;
    // For a format that writes rows as they come: called for every band of
    // rows before it is read (see SaveImageFile). Others get every row made
    // before they start, and null here.
    const MakeRows* makeRows = nullptr;
};

struct ImageFormat {
    ImageFormatId id;
    const char* name; // "JPEG", as the save dialog and messages say it
    // The extensions a file of the format is named by, lower case; the first
    // is the one a saved file gets. A file name ending in one of them is
    // written in this format.
    std::array<const char*, 2> extensions;
    // One more name for the format where a user names it (the save dialog's
    // name field, the open dialog, drops, --format), e.g. "jpeg"; or null.
    const char* alias;
    std::array<const char*, 3> mimeTypes;
    // Decodes a file's bytes (name in messages only); null for a format that
    // the quantiser library decodes through its coder `magickCoder`.
    std::unique_ptr<SxImageRgbaBytes> (*decode)(const uint8_t* data, size_t size,
                                                const std::string& name, ImageStatus* status,
                                                codec::DecodeExtras* extras);
    const char* magickCoder;
    // Writes the file's bytes into the open file, which the caller commits;
    // false with *status filled on failure. Null for a format that is only
    // read. Warnings (what the file could not hold) go to status->warnings.
    bool (*encode)(const SxImageRgbaBytes& image, codec::AtomicFile& file,
                   const EncodeOptions& options, ImageStatus* status);
    bool takesQuality;    // the encoder reads options.quality
    bool keepsAlpha;      // transparency survives; otherwise saves flatten over white first
    bool rowsAsTheyCome;  // the encoder calls makeRows band by band as it compresses
    bool carriesMetadata; // EXIF, XMP and the colour profile go into the file
    // Offered as a photo: the open dialog's filter, the drop rule, the
    // desktop entry. The others are still decoded when their bytes arrive.
    bool opensAsPhoto;
};

// Every format, in the order the save dialog and the messages list them.
std::span<const ImageFormat> ImageFormats();
const ImageFormat& FormatInfo(ImageFormatId id);
// The format a file named with this extension is written in (one of its
// `extensions`, compared without case), or null.
const ImageFormat* FormatForExtension(std::string_view extension);
// The format a user means by this name: an extension or the alias, without
// case ("jpg", "JPEG", "tiff"), or null.
const ImageFormat* FormatNamed(std::string_view name);
// The last extension of a path's file name, lower case; empty when none.
std::string LowerExtension(const std::string& path);

// Which formats a list names.
enum class FormatsListed {
    Writable,    // those with an encoder
    WithQuality, // those whose encoder takes a quality
    Photos,      // those offered as photos (opensAsPhoto)
    All,         // every format the program reads or writes
};
// Lists for messages and help texts: "jpg, tif or png" (first extensions),
// ".jpg, .tif, .tiff or .png" (all extensions) and, with the aliases,
// ".jpg, .jpeg, .tif, .tiff or .png".
std::string WritableFormatNames(FormatsListed which = FormatsListed::Writable);
std::string WritableExtensions(bool withAliases = false);
// The formats' own names in words: "JPEG, TIFF or PNG".
std::string FormatNamesInWords(FormatsListed which);
// The MIME types of the formats offered as photos, each followed by ';' as a
// desktop entry lists them.
std::string PhotoMimeTypes();

// The one save of a picture to a file: exactly `path`, whatever its
// extension, in `format`, atomically (written aside and renamed into place;
// a failure or a cancel leaves no file and any existing one as it was).
// Tagged sRGB and with the metadata the options give, where the format
// carries them; at options.quality where it takes one. Answers false with
// *status naming the file and the reason; a format that is only read is
// UnknownFormat.
//
// With makeRows the picture's rows are made while the file is written:
// makeRows is called once for every row, before the encoder reads it, in
// calls that may come from several threads at once (never twice for a row).
// A format that writes rows as they come compresses a large picture in bands
// on the worker threads, each band's rows made 16 at a time just before they
// are compressed, so a band is compressed while its own later rows and later
// bands are still being made; a small picture, and any picture of another
// format, has all its rows made by one call first. The bytes are those of making every row and then
// saving. When makeRows answers false nothing is written and the status says the picture could not
// be made (the caller knows why).
bool SaveImageFile(const SxImageRgbaBytes* image, const std::string& path, ImageFormatId format,
                   ImageStatus* status, const PhotoSaveOptions& options = {},
                   const MakeRows* makeRows = nullptr);
