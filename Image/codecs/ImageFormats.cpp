#include "ImageFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool WriteJpeg(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status) {
    return saveJPEGImage(image, path, 1.0f, status);
}

bool WriteTiff(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status) {
    return saveTIFFImage(image, path, status);
}

bool WritePng(const SxImageRgbaBytes* image, const std::string& path, ImageStatus* status) {
    return savePNGImage(image, path, status);
}

// In the order the save dialog offers them.
// clang-format off
constexpr ImageFormat kFormats[] = {
//   id                   name         extensions         alias    MIME types
//   encoder         alpha  photo
    {ImageFormatId::JPEG, "JPEG",      {"jpg", nullptr},  "jpeg",  {"image/jpeg", nullptr, nullptr},
     &WriteJpeg,     false, true},
    {ImageFormatId::TIFF, "TIFF",      {"tif", "tiff"},   nullptr, {"image/tiff", nullptr, nullptr},
     &WriteTiff,     true,  true},
    {ImageFormatId::PNG,  "PNG",       {"png", nullptr},  nullptr, {"image/png", nullptr, nullptr},
     &WritePng,      true,  true},
    {ImageFormatId::PSD,  "Photoshop", {"psd", nullptr},  nullptr,
     {"image/vnd.adobe.photoshop", "image/x-psd", nullptr},
     nullptr,        true,  true},
    {ImageFormatId::HEIF, "HEIF",      {"heic", "heif"},  "avif",
     {"image/heic", "image/heif", "image/avif"},
     nullptr,        true,  true},
    {ImageFormatId::BMP,  "BMP",       {"bmp", nullptr},  nullptr, {"image/bmp", nullptr, nullptr},
     nullptr,        true,  false},
    {ImageFormatId::GIF,  "GIF",       {"gif", nullptr},  nullptr, {"image/gif", nullptr, nullptr},
     nullptr,        true,  false},
    {ImageFormatId::WEBP, "WebP",      {"webp", nullptr}, nullptr, {"image/webp", nullptr, nullptr},
     nullptr,        true,  false},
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

std::string WritableFormatNames() {
    std::vector<std::string> names;
    for (const ImageFormat& f : kFormats)
        if (f.encode)
            names.push_back(f.extensions[0]);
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
