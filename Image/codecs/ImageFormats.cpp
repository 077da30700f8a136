#include "ImageFormats.h"

#include "CodecInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using codec::AtomicFile;

// The rows' encoders over the codecs' own.

// A JPEG holds at most one segment of XMP; a larger packet of the photo's is
// left out (this program's own properties are still written), and the save
// says so.
bool WriteJpeg(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& o,
               ImageStatus* status) {
    if (!codec::EncodeJpeg(&image, file, o.quality, status, o.extras, o.progress, o.makeRows))
        return false;
    if (status && o.extras && o.extras->xmpLeftOut > 0)
        status->warnings.push_back(file.path() + ": its XMP metadata was left out (" +
                                   std::to_string(o.extras->xmpLeftOut) + " bytes, more than the " +
                                   std::to_string(codec::kMaxJpegXmp) + " a JPEG segment holds)");
    return true;
}

bool WritePng(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& o,
              ImageStatus* status) {
    return codec::EncodePng(&image, file, status, o.extras, o.progress);
}

// TIFF's EXIF lives in a directory of its own, which the metadata library
// adds to the encoded file (with the rest of the metadata and the profile):
// the strips are written in parallel first, then the file written so far is
// read back and rewritten with its metadata, before it replaces anything, so
// a cancel or a failure still leaves the old file alone. The print
// resolution is the encoder's to write: the metadata library keeps a TIFF's
// own resolution tags.
bool WriteTiff(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& o,
               ImageStatus* status) {
    if (!o.extras || !o.extras->hasMetadata() || !o.metadata)
        return codec::EncodeTiff(&image, file, status, o.extras, o.progress, o.makeRows);
    codec::FileExtras resolution;
    resolution.xResolution = o.extras->xResolution;
    resolution.yResolution = o.extras->yResolution;
    resolution.resolutionUnit = o.extras->resolutionUnit;
    if (!codec::EncodeTiff(&image, file, status, &resolution, o.progress, o.makeRows) ||
        codec::WasCancelled(o.progress, file.path(), status))
        return false;
    std::vector<uint8_t> bytes;
    if (!file.readBack(bytes, status))
        return false;
    std::string problem;
    if (!codec::WriteMetadata(bytes, *o.metadata, &problem))
        return codec::Fail(status, ImageError::CannotWrite, file.path(),
                           "cannot write (its metadata: " + problem + ")");
    return file.rewrite(bytes.data(), bytes.size(), status);
}

} // namespace

// Encoders in codec files of their own, named only by their rows.
namespace codec {
bool EncodeWebp(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& options,
                ImageStatus* status);
bool EncodeAvif(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& options,
                ImageStatus* status);
} // namespace codec

namespace {

// In the order the save dialog offers them.
// clang-format off
constexpr ImageFormat kFormats[] = {
//   id                   name         extensions         alias    MIME types
//   decoder            quantiser's coder
//   encoder     quality alpha  rows   metadata photo
    {ImageFormatId::JPEG, "JPEG",      {"jpg", nullptr},  "jpeg",  {"image/jpeg", nullptr, nullptr},
     &codec::DecodeJpeg, nullptr,
     &WriteJpeg, true,   false, true,  true,    true},
    {ImageFormatId::TIFF, "TIFF",      {"tif", "tiff"},   nullptr, {"image/tiff", nullptr, nullptr},
     &codec::DecodeTiff, nullptr,
     &WriteTiff, false,  true,  true,  true,    true},
    {ImageFormatId::PNG,  "PNG",       {"png", nullptr},  nullptr, {"image/png", nullptr, nullptr},
     &codec::DecodePng,  nullptr,
     &WritePng,  false,  true,  false, true,    true},
    {ImageFormatId::WEBP, "WebP",      {"webp", nullptr}, nullptr, {"image/webp", nullptr, nullptr},
     nullptr,            "WEBP",
     &codec::EncodeWebp, true, true, false, true, false},
    {ImageFormatId::AVIF, "AVIF",      {"avif", nullptr}, nullptr, {"image/avif", nullptr, nullptr},
     &codec::DecodeHeif, nullptr,
     &codec::EncodeAvif, true, true, false, true, true},
    {ImageFormatId::PSD,  "Photoshop", {"psd", nullptr},  nullptr,
     {"image/vnd.adobe.photoshop", "image/x-psd", nullptr},
     nullptr,            "PSD",
     nullptr,    false,  true,  false, false,   true},
    {ImageFormatId::HEIF, "HEIF",      {"heic", "heif"},  nullptr, {"image/heic", "image/heif", nullptr},
     &codec::DecodeHeif, nullptr,
     nullptr,    false,  true,  false, false,   true},
    {ImageFormatId::BMP,  "BMP",       {"bmp", nullptr},  nullptr, {"image/bmp", nullptr, nullptr},
     nullptr,            "BMP",
     nullptr,    false,  true,  false, false,   false},
    {ImageFormatId::GIF,  "GIF",       {"gif", nullptr},  nullptr, {"image/gif", nullptr, nullptr},
     nullptr,            "GIF",
     nullptr,    false,  true,  false, false,   false},
};
// clang-format on

// A to Z lowered, every other byte as it is: extensions and format names are
// ASCII, and std::tolower follows the locale (in a Turkish one 'I' does not
// lower to 'i', so ".TIFF" would not be a TIFF).
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, const char* b) {
    if (!b || a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// "a, b or c"
std::string InWords(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

} // namespace

std::span<const ImageFormat> ImageFormats() {
    return kFormats;
}

const ImageFormat& FormatInfo(ImageFormatId id) {
    for (const ImageFormat& f : kFormats)
        if (f.id == id)
            return f;
    return kFormats[0]; // every id has a row
}

const ImageFormat* FormatForExtension(std::string_view extension) {
    for (const ImageFormat& f : kFormats)
        for (const char* e : f.extensions)
            if (SameText(extension, e))
                return &f;
    return nullptr;
}

const ImageFormat* FormatNamed(std::string_view name) {
    if (const ImageFormat* f = FormatForExtension(name))
        return f;
    for (const ImageFormat& f : kFormats)
        if (SameText(name, f.alias))
            return &f;
    return nullptr;
}

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
    return ext;
}

bool Listed(const ImageFormat& f, FormatsListed which) {
    switch (which) {
    case FormatsListed::Writable:
        return f.encode != nullptr;
    case FormatsListed::WithQuality:
        return f.encode && f.takesQuality;
    case FormatsListed::Photos:
        return f.opensAsPhoto;
    case FormatsListed::All:
        return true;
    }
    return false;
}

std::string WritableFormatNames(FormatsListed which) {
    std::vector<std::string> names;
    for (const ImageFormat& f : kFormats)
        if (Listed(f, which))
            names.push_back(f.extensions[0]);
    return InWords(names);
}

std::string FormatNamesInWords(FormatsListed which) {
    std::vector<std::string> names;
    for (const ImageFormat& f : kFormats)
        if (Listed(f, which))
            names.push_back(f.name);
    return InWords(names);
}

std::string WritableExtensions(bool withAliases) {
    std::vector<std::string> names;
    for (const ImageFormat& f : kFormats) {
        if (!f.encode)
            continue;
        names.push_back(std::string(".") + f.extensions[0]);
        if (withAliases && f.alias)
            names.push_back(std::string(".") + f.alias);
        for (size_t i = 1; i < f.extensions.size(); ++i)
            if (f.extensions[i])
                names.push_back(std::string(".") + f.extensions[i]);
    }
    return InWords(names);
}

std::string PhotoMimeTypes() {
    std::string out;
    for (const ImageFormat& f : kFormats)
        if (f.opensAsPhoto)
            for (const char* m : f.mimeTypes)
                if (m)
                    out += std::string(m) + ";";
    return out;
}
