// The headers of the formats the quantiser library decodes (Photoshop, BMP,
// GIF, WebP), read here before the library sees the file. The library's
// coders take the whole picture's pixel memory as soon as they have read the
// size (the Photoshop coder even before it looks for the pixel data), so a
// file of a few bytes that claims a huge canvas is refused from its header:
// every picture must be one its bytes can hold.
#include "CodecInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace codec {
namespace {

uint32_t Le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le24(const uint8_t* p) {
    return Le16(p) | uint32_t(p[2]) << 16;
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}
uint32_t Be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Be32(const uint8_t* p) {
    return Be16(p) << 16 | Be16(p + 2);
}
uint64_t Be64(const uint8_t* p) {
    return uint64_t(Be32(p)) << 32 | Be32(p + 4);
}

// The most pixels one byte of compressed data can stand for, where a format's
// coding has no fixed cost a pixel: LZW's longest strings (about 2,730 pixels
// a byte at 12-bit codes), run-length coding's runs and skips, WebP's
// single-colour and predicted areas. Real photos stay far below it.
constexpr uint64_t kPixelsPerByte = 4096;
// Deflate's largest expansion (about 1032 to 1).
constexpr uint64_t kDeflateRatio = 1032;

bool Damaged(const std::string& name, ImageStatus* status, const std::string& what) {
    return Fail(status, ImageError::Truncated, name, "file is damaged (" + what + ")");
}

bool Truncated(const std::string& name, ImageStatus* status) {
    return Fail(status, ImageError::Truncated, name, "file is truncated");
}

bool MoreThanItsBytes(int64_t width, int64_t height, size_t size, const std::string& name,
                      ImageStatus* status) {
    return Damaged(name, status,
                   "its header announces " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, more than its " + std::to_string(size) +
                       " bytes can hold");
}

// Resource 0x0421 (version information) of a Photoshop file's image
// resources [start, end) says whether the merged picture is a real one (its
// fifth byte); without that resource it is.
bool PsdHasMergedPicture(const uint8_t* d, size_t start, size_t end) {
    for (size_t r = start; end - r >= 12;) {
        if (std::memcmp(d + r, "8BIM", 4) != 0)
            break;
        const uint32_t id = Be16(d + r + 4);
        size_t p = r + 6;
        const size_t nameLength = (size_t(d[p]) + 2) & ~size_t(1); // Pascal string, even
        if (end - p < nameLength + 4)
            break;
        p += nameLength;
        const uint64_t blockLength = Be32(d + p);
        p += 4;
        if (blockLength > end - p)
            break;
        if (id == 0x0421 && blockLength > 4 && d[p + 4] == 0)
            return false;
        r = p + size_t((blockLength + 1) & ~uint64_t(1));
        if (r > end)
            break;
    }
    return true;
}

// Whether `data` bytes can hold the merged picture's `rows` rows (every
// channel's) of `rowBytes` each in the given compression.
bool PsdMergedFits(uint32_t compression, bool big, uint64_t data, uint64_t rows,
                   uint64_t rowBytes) {
    switch (compression) {
    case 0: // raw
        return data / rows >= rowBytes;
    case 1: // PackBits rows, after a table of their lengths
        return data / rows >= (big ? 4 : 2) + 2 * ((rowBytes + 127) / 128);
    default: // deflate
        return data * kDeflateRatio / rows >= rowBytes;
    }
}

// The layers section [layersStart, +layersLength) of a Photoshop file: the
// layer information's length, the count, then the records; each layer's
// channel data (lengths in its record) follows the records. Adds the layers'
// pixels to *pixels; false (status set) for a layer its bytes cannot hold or
// too many pixels in all.
bool CheckPsdLayers(const uint8_t* d, size_t n, bool big, uint64_t depth, size_t layersStart,
                    uint64_t layersLength, const std::string& name, ImageStatus* status,
                    int64_t* pixels) {
    const size_t field = big ? 8 : 4;
    if (layersLength < field)
        return true;
    const uint64_t infoLength = big ? Be64(d + layersStart) : Be32(d + layersStart);
    if (infoLength < 2 || infoLength > layersLength - field)
        return true; // no layers: the library reads the merged picture
    size_t p = layersStart + field;
    const size_t end = p + size_t(infoLength);
    const uint64_t count = uint64_t(std::abs(int(int16_t(Be16(d + p)))));
    p += 2;
    uint64_t layerPixels = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (end - p < 18)
            return Truncated(name, status);
        const int64_t top = int32_t(Be32(d + p)), left = int32_t(Be32(d + p + 4));
        const int64_t bottom = int32_t(Be32(d + p + 8)), right = int32_t(Be32(d + p + 12));
        const uint64_t layerChannels = Be16(d + p + 16);
        p += 18;
        const size_t perChannel = big ? 10 : 6;
        if (layerChannels > 56 || (end - p) / perChannel < layerChannels)
            return Truncated(name, status);
        uint64_t layerBytes = 0;
        for (uint64_t c = 0; c < layerChannels; ++c, p += perChannel)
            layerBytes += big ? Be64(d + p + 2) : Be32(d + p + 2);
        if (end - p < 16)
            return Truncated(name, status);
        const uint64_t extra = Be32(d + p + 12);
        p += 16;
        if (extra > end - p)
            return Truncated(name, status);
        p += size_t(extra);
        if (right < left || bottom < top)
            continue; // the library refuses it as it is
        const uint64_t w = uint64_t(right - left), h = uint64_t(bottom - top);
        if (w == 0 || h == 0)
            continue;
        if (!CheckDimensions(int64_t(w), int64_t(h), name, status))
            return false;
        // Deflate is the densest coding a layer's channel may use.
        if (layerBytes > n || layerBytes * kDeflateRatio / h < (w * depth + 7) / 8)
            return MoreThanItsBytes(int64_t(w), int64_t(h), n, name, status);
        layerPixels += w * h;
        if (layerPixels > uint64_t(GetImageLoadOptions().maxPixels))
            return Fail(status, ImageError::TooLarge, name,
                        "image too large (its layers hold more than " +
                            std::to_string(GetImageLoadOptions().maxPixels) + " pixels)");
    }
    *pixels += int64_t(layerPixels);
    return true;
}

// A Photoshop file: header, colour-mode data, image resources, layers and
// masks, then the merged picture. The merged picture's data must be there in
// full for its compression; a file without a real merged picture is read
// from its layers, each of which must then hold its own pixels.
bool CheckPsd(const uint8_t* d, size_t n, const std::string& name, ImageStatus* status,
              BridgeHeader* out) {
    if (n < 26)
        return Truncated(name, status);
    const bool big = Be16(d + 4) == 2; // PSB: 64-bit lengths
    const uint64_t channels = Be16(d + 12);
    const int64_t height = Be32(d + 14), width = Be32(d + 18);
    const uint64_t depth = Be16(d + 22);
    if (!CheckDimensions(width, height, name, status))
        return false;
    if (channels < 1 || channels > 56 || (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return Damaged(name, status,
                       "its header has " + std::to_string(channels) + " channels of " +
                           std::to_string(depth) + " bits");
    out->width = width;
    out->height = height;
    size_t at = 26;
    auto skipSection = [&](bool wide, size_t* start, uint64_t* length) {
        const size_t field = wide ? 8 : 4;
        if (n - at < field)
            return false;
        *length = wide ? Be64(d + at) : Be32(d + at);
        at += field;
        *start = at;
        if (*length > n - at)
            return false;
        at += size_t(*length);
        return true;
    };
    size_t start = 0;
    uint64_t length = 0;
    if (!skipSection(false, &start, &length)) // colour-mode data
        return Truncated(name, status);
    if (!skipSection(false, &start, &length)) // image resources
        return Truncated(name, status);
    const bool hasMerged = PsdHasMergedPicture(d, start, start + size_t(length));
    size_t layersStart = 0;
    uint64_t layersLength = 0;
    if (!skipSection(big, &layersStart, &layersLength))
        return Truncated(name, status);

    // The merged picture: its compression, then the channels one after another.
    if (n - at < 2)
        return Truncated(name, status);
    const uint32_t compression = Be16(d + at);
    const uint64_t rowBytes = (uint64_t(width) * depth + 7) / 8;
    if (!PsdMergedFits(compression, big, n - at - 2, uint64_t(height) * channels, rowBytes))
        return MoreThanItsBytes(width, height, n, name, status);
    out->pixels = width * height;
    if (hasMerged)
        return true;
    return CheckPsdLayers(d, n, big, depth, layersStart, layersLength, name, status, &out->pixels);
}

// A BMP: file header, then an info header of 12 (OS/2) or 40 and more bytes.
bool CheckBmp(const uint8_t* d, size_t n, const std::string& name, ImageStatus* status,
              BridgeHeader* out) {
    if (n < 26)
        return Truncated(name, status);
    const uint32_t offset = Le32(d + 10);
    const uint32_t header = Le32(d + 14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (header == 12) {
        width = Le16(d + 18);
        height = Le16(d + 20);
        bits = Le16(d + 24);
    } else {
        if (n < 34)
            return Truncated(name, status);
        width = int32_t(Le32(d + 18));
        height = std::abs(int64_t(int32_t(Le32(d + 22)))); // negative: top-down rows
        bits = Le16(d + 28);
        compression = Le32(d + 30);
    }
    if (!CheckDimensions(width, height, name, status))
        return false;
    out->width = width;
    out->height = height;
    out->pixels = width * height;
    if (offset > n)
        return Truncated(name, status);
    const uint64_t data = n - offset;
    bool fits = true;
    switch (compression) {
    case 0: // uncompressed rows, each padded to 4 bytes
    case 3: // bit fields
    case 6: {
        const uint64_t stride = (uint64_t(width) * std::max<uint32_t>(bits, 1) + 31) / 32 * 4;
        fits = data / uint64_t(height) >= stride;
        break;
    }
    default: // run-length coded, or an embedded JPEG or PNG
        fits = data * kPixelsPerByte / uint64_t(height) >= uint64_t(width);
        break;
    }
    if (!fits)
        return MoreThanItsBytes(width, height, n, name, status);
    return true;
}

// A GIF: the screen, an optional colour table, then extensions up to the
// first image's descriptor and its LZW data. Only the first frame is decoded.
bool CheckGif(const uint8_t* d, size_t n, const std::string& name, ImageStatus* status,
              BridgeHeader* out) {
    if (n < 13)
        return Truncated(name, status);
    size_t at = 13;
    if (d[10] & 0x80)
        at += 3 * (size_t(2) << (d[10] & 7));
    // Sub-blocks: a length byte and that many bytes, up to a length of 0.
    auto skipBlocks = [&](uint64_t* bytes) {
        while (at < n && d[at] != 0) {
            *bytes += d[at];
            at += 1 + size_t(d[at]);
        }
        if (at >= n)
            return false;
        ++at;
        return true;
    };
    while (at < n) {
        const uint8_t block = d[at];
        if (block == 0x21) { // an extension: its label, then sub-blocks
            at += 2;
            uint64_t ignored = 0;
            if (!skipBlocks(&ignored))
                return Truncated(name, status);
            continue;
        }
        if (block != 0x2C)
            return Damaged(name, status, block == 0x3B ? "no picture in it" : "bad block");
        if (n - at < 10)
            return Truncated(name, status);
        const int64_t width = Le16(d + at + 5), height = Le16(d + at + 7);
        const uint8_t flags = d[at + 9];
        at += 10;
        if (flags & 0x80)
            at += 3 * (size_t(2) << (flags & 7));
        if (!CheckDimensions(width, height, name, status))
            return false;
        out->width = width;
        out->height = height;
        out->pixels = width * height;
        at += 1; // the LZW minimum code size
        uint64_t lzw = 0;
        if (at < n)
            skipBlocks(&lzw); // a frame cut short is the decoder's to report
        if (lzw * kPixelsPerByte < uint64_t(width) * uint64_t(height))
            return MoreThanItsBytes(width, height, n, name, status);
        return true;
    }
    return Truncated(name, status);
}

bool CheckWebp(const uint8_t* d, size_t n, const std::string& name, ImageStatus* status,
               BridgeHeader* out) {
    int64_t width = 0, height = 0;
    if (!WebpCanvasSize(d, n, &width, &height))
        return Damaged(name, status, "no WebP picture header");
    if (!CheckDimensions(width, height, name, status))
        return false;
    out->width = width;
    out->height = height;
    out->pixels = width * height;
    if (uint64_t(n) * kPixelsPerByte < uint64_t(width) * uint64_t(height))
        return MoreThanItsBytes(width, height, n, name, status);
    return true;
}

} // namespace

bool WebpCanvasSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
    if (size < 30 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return false;
    const uint8_t* chunk = data + 12;
    const uint8_t* body = data + 20;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // A key frame: 3 bytes of frame tag, the start code, then 14-bit sizes.
        if (body[3] != 0x9d || body[4] != 0x01 || body[5] != 0x2a)
            return false;
        *width = Le16(body + 6) & 0x3fff;
        *height = Le16(body + 8) & 0x3fff;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (body[0] != 0x2f)
            return false;
        const uint32_t bits = Le24(body + 1) | uint32_t(body[4]) << 24;
        *width = int64_t(bits & 0x3fff) + 1;
        *height = int64_t((bits >> 14) & 0x3fff) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        *width = int64_t(Le24(body + 4)) + 1;
        *height = int64_t(Le24(body + 7)) + 1;
        return true;
    }
    return false;
}

namespace {

// The largest 'ispe' (image spatial extent) property in the 'meta' box of an
// ISO media file: iprp > ipco > ispe.
bool HeifLargestExtent(const uint8_t* d, size_t n, int64_t* width, int64_t* height) {
    // The boxes [begin, end) at one level: calls `box(type, body, bodyEnd)`.
    auto walk = [&](size_t begin, size_t end, auto&& box) {
        for (size_t at = begin; end - at >= 8;) {
            uint64_t length = Be32(d + at);
            size_t header = 8;
            if (length == 1) {
                if (end - at < 16)
                    return;
                length = Be64(d + at + 8);
                header = 16;
            } else if (length == 0) {
                length = end - at;
            }
            if (length < header || length > end - at)
                return;
            box(d + at + 4, at + header, at + size_t(length));
            at += size_t(length);
        }
    };
    bool found = false;
    walk(0, n, [&](const uint8_t* type, size_t body, size_t bodyEnd) {
        if (std::memcmp(type, "meta", 4) != 0 || bodyEnd - body < 4)
            return;
        walk(body + 4, bodyEnd, [&](const uint8_t* t2, size_t b2, size_t e2) {
            if (std::memcmp(t2, "iprp", 4) != 0)
                return;
            walk(b2, e2, [&](const uint8_t* t3, size_t b3, size_t e3) {
                if (std::memcmp(t3, "ipco", 4) != 0)
                    return;
                walk(b3, e3, [&](const uint8_t* t4, size_t b4, size_t e4) {
                    if (std::memcmp(t4, "ispe", 4) != 0 || e4 - b4 < 12)
                        return;
                    const int64_t w = Be32(d + b4 + 4), h = Be32(d + b4 + 8);
                    if (w * h > *width * *height || !found) {
                        *width = w;
                        *height = h;
                        found = true;
                    }
                });
            });
        });
    });
    return found && *width > 0 && *height > 0;
}

} // namespace

bool CheckBridgeHeader(const uint8_t* data, size_t size, const char* format,
                       const std::string& name, ImageStatus* status, BridgeHeader* out) {
    *out = BridgeHeader{};
    if (std::strcmp(format, "PSD") == 0)
        return CheckPsd(data, size, name, status, out);
    if (std::strcmp(format, "BMP") == 0)
        return CheckBmp(data, size, name, status, out);
    if (std::strcmp(format, "GIF") == 0)
        return CheckGif(data, size, name, status, out);
    if (std::strcmp(format, "WEBP") == 0)
        return CheckWebp(data, size, name, status, out);
    return Fail(status, ImageError::Unsupported, name,
                std::string("unsupported format (") + format + ")");
}

} // namespace codec

bool HeaderPictureSize(const uint8_t* d, size_t n, int64_t* width, int64_t* height) {
    using namespace codec;
    auto starts = [&](const char* magic, size_t length) {
        return n >= length && std::memcmp(d, magic, length) == 0;
    };
    *width = *height = 0;
    if (starts("8BPS", 4) && n >= 26) {
        *height = Be32(d + 14);
        *width = Be32(d + 18);
    } else if (starts("BM", 2) && n >= 26) {
        if (Le32(d + 14) == 12) {
            *width = Le16(d + 18);
            *height = Le16(d + 20);
        } else {
            *width = int32_t(Le32(d + 18));
            *height = std::abs(int64_t(int32_t(Le32(d + 22))));
        }
    } else if ((starts("GIF87a", 6) || starts("GIF89a", 6)) && n >= 10) {
        *width = Le16(d + 6);
        *height = Le16(d + 8);
    } else if (starts("RIFF", 4)) {
        if (!WebpCanvasSize(d, n, width, height))
            return false;
    } else if (n >= 12 && std::memcmp(d + 4, "ftyp", 4) == 0) {
        if (!HeifLargestExtent(d, n, width, height))
            return false;
    }
    return *width > 0 && *height > 0;
}
