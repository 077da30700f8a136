/*
 * Answers questions about image file formats from one constant table: which format some bytes, an
 * extension or a name belong to, and which formats can be written or opened as photos. Each lookup
 * scans the rows in table order and returns the first match. Returned pointers and references
 * point into the static table, so they stay valid for the whole run and are not the caller's to
 * free. The text functions build their lists from the same rows, so a row that gains an encoder
 * appears in them without further edits.
 */
#include "ImageFormats.h"

#include "CodecInternal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The length test comes first, so short input is a mismatch and memcmp stays inside the buffer.
// len is passed in because some signatures contain zero bytes: strlen would count 3 for "II*\0"
// instead of 4.
bool Starts(const uint8_t* d, size_t n, const char* magic, size_t len, size_t at = 0) {
    return n >= at + len && std::memcmp(d + at, magic, len) == 0;
}

bool IsJpeg(const uint8_t* d, size_t n) {
    return Starts(d, n, "\xFF\xD8\xFF", 3);
}
bool IsPng(const uint8_t* d, size_t n) {
    return Starts(d, n, "\x89PNG\r\n\x1A\n", 8);
}
bool IsTiff(const uint8_t* d, size_t n) {
    return Starts(d, n, "II*\0", 4) || Starts(d, n, "MM\0*", 4) || Starts(d, n, "II+\0", 4) ||
           Starts(d, n, "MM\0+", 4);
}
bool IsPsd(const uint8_t* d, size_t n) {
    return Starts(d, n, "8BPS\0\x01", 6) || Starts(d, n, "8BPS\0\x02", 6);
}
bool IsGif(const uint8_t* d, size_t n) {
    return Starts(d, n, "GIF87a", 6) || Starts(d, n, "GIF89a", 6);
}
// RIFF also holds other kinds of file, so the tag at offset 8 decides. The size in bytes 4 to 7 is
// not checked.
bool IsWebp(const uint8_t* d, size_t n) {
    return Starts(d, n, "RIFF", 4) && Starts(d, n, "WEBP", 4, 8);
}
// "BM" plus a header size field of a known BMP variant, so that a text file
// starting with "BM" is not handed over.
bool IsBmp(const uint8_t* d, size_t n) {
    if (!Starts(d, n, "BM", 2) || n < 18)
        return false;
    // Built byte by byte, so neither host byte order nor alignment matters: 28 00 00 00 gives 40.
    // The last byte read is d[17], hence the minimum of 18.
    const uint32_t header =
        uint32_t(d[14]) | uint32_t(d[15]) << 8 | uint32_t(d[16]) << 16 | uint32_t(d[17]) << 24;
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}

// Adapts saveJPEGImage to the three-parameter encoder slot of the table, fixing its extra argument
// at 1.0f.
bool WriteJpeg(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status) {
    return saveJPEGImage(image, path, 1.0f, status);
}

// In the order the save dialog offers them; the signatures are tried in this
// order too (no two can match the same bytes).
// clang-format off
constexpr ImageFormat kFormats[] = {
//   id                   name         extensions         alias   MIME types
//   signature  own decoder          coder    encoder         alpha  photo
    {ImageFormatId::JPEG, "JPEG",      {"jpg", nullptr},  "jpeg", {"image/jpeg", nullptr},
     &IsJpeg,   &codec::DecodeJpeg,  nullptr, &WriteJpeg,     false, true},
    {ImageFormatId::TIFF, "TIFF",      {"tif", "tiff"},   nullptr, {"image/tiff", nullptr},
     &IsTiff,   &codec::DecodeTiff,  nullptr, &saveTIFFImage, true,  true},
    {ImageFormatId::PNG,  "PNG",       {"png", nullptr},  nullptr, {"image/png", nullptr},
     &IsPng,    &codec::DecodePng,   nullptr, &savePNGImage,  true,  true},
    {ImageFormatId::PSD,  "Photoshop", {"psd", nullptr},  nullptr,
     {"image/vnd.adobe.photoshop", "image/x-psd"},
     &IsPsd,    nullptr,             "PSD",   nullptr,        true,  true},
    {ImageFormatId::BMP,  "BMP",       {"bmp", nullptr},  nullptr, {"image/bmp", nullptr},
     &IsBmp,    nullptr,             "BMP",   nullptr,        true,  false},
    {ImageFormatId::GIF,  "GIF",       {"gif", nullptr},  nullptr, {"image/gif", nullptr},
     &IsGif,    nullptr,             "GIF",   nullptr,        true,  false},
    {ImageFormatId::WEBP, "WebP",      {"webp", nullptr}, nullptr, {"image/webp", nullptr},
     &IsWebp,   nullptr,             "WEBP",  nullptr,        true,  false},
};
// clang-format on

bool SameText(std::string_view a, const char* b) {
    // Unused table slots are null and match nothing, not even empty text. Equal lengths let the
    // loop index b by a's size.
    if (!b || a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "a, b or c"
std::string InWords(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // With three items, i = 1 adds a comma and i = 2, the last, adds " or ".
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
    // A new id needs its own row, or it would silently get the JPEG one.
    return kFormats[0]; // every id has a row
}

const ImageFormat* SniffImageFormat(const uint8_t* data, size_t size) {
    for (const ImageFormat& f : kFormats)
        if (f.matches(data, size))
            return &f;
    return nullptr;
}

// Takes the extension without its dot, in either case: "TIFF" matches the second slot of its row,
// ".tif" matches nothing. Aliases such as "jpeg" are left to FormatNamed.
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
    // A dot before the last slash belongs to a directory: "/a.b/photo" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string WritableFormatNames() {
    std::vector<std::string> names;
    for (const ImageFormat& f : kFormats)
        if (f.encode)
            names.push_back(f.extensions[0]);
    return InWords(names);
}

// Further extensions are listed whatever withAliases says. With it the result is ".jpg, .jpeg,
// .tif, .tiff or .png"; without it only ".jpeg" goes.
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
    // Every type ends in a semicolon, the last one included.
    for (const ImageFormat& f : kFormats)
        if (f.opensAsPhoto)
            for (const char* m : f.mimeTypes)
                if (m)
                    out += std::string(m) + ";";
    return out;
}
