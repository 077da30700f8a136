// The one table of image file formats: their names, the extensions files are
// named by, MIME types, encoder and whether they keep transparency. The lists
// of formats above the image layer are built from it: the save dialog's types, the open dialog's
// and the drop rule's extensions, `kestrova-cli render --format` and `convert`, and the desktop
// entry's MIME types (written at build time).
#pragma once

#include "ImageOps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

enum class ImageFormatId : int { JPEG, TIFF, PNG, PSD, HEIF, BMP, GIF, WEBP };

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
    // Writes the whole file atomically; null for a format that is only read.
    bool (*encode)(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status);
    bool keepsAlpha;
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

// Lists for messages and help texts, from the formats that have an encoder:
// "jpg, tif or png" (first extensions), ".jpg, .tif, .tiff or .png" (all
// extensions) and, with the aliases, ".jpg, .jpeg, .tif, .tiff or .png".
std::string WritableFormatNames();
std::string WritableExtensions(bool withAliases = false);
// The MIME types of the formats offered as photos, each followed by ';' as a
// desktop entry lists them.
std::string PhotoMimeTypes();
