// Turning pictures upright: the EXIF orientation tag read from the few bytes
// of EXIF data a decoder hands over (and the camera's colour-space tags
// beside it), and the eight flips and turns.
#include "CodecInternal.h"
#include "Parallel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace codec {

namespace {

// The few tags a decoder reads itself from EXIF data in TIFF layout.
class ExifReader {
  public:
    ExifReader(const uint8_t* tiff, size_t size) : m_tiff(tiff), m_size(size) {
        if (!tiff || size < 8)
            return;
        if (std::memcmp(tiff, "II*\0", 4) == 0)
            m_little = true;
        else if (std::memcmp(tiff, "MM\0*", 4) == 0)
            m_little = false;
        else
            return;
        m_valid = true;
    }
    // The first directory's offset, or 0.
    uint32_t first() const { return m_valid ? u32(4) : 0; }
    // The entry of `tag` in the directory at `ifd`: its offset, or 0 when it
    // has none. A count that runs past the data is cut to what is there.
    size_t find(uint32_t ifd, unsigned tag) const {
        if (!m_valid || ifd < 8 || ifd > m_size - 2)
            return 0;
        const unsigned count = u16(ifd);
        for (unsigned i = 0; i < count; ++i) {
            const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
            if (at + 12 > m_size)
                break;
            if (u16(at) == tag)
                return at;
        }
        return 0;
    }
    // A SHORT of count 1, or -1.
    int Short(uint32_t ifd, unsigned tag) const {
        const size_t at = find(ifd, tag);
        if (!at || u16(at + 2) != 3 || u32(at + 4) != 1)
            return -1;
        return int(u16(at + 8));
    }
    // A LONG (or the IFD type) of count 1: a directory's offset, or 0.
    uint32_t pointer(uint32_t ifd, unsigned tag) const {
        const size_t at = find(ifd, tag);
        if (!at || (u16(at + 2) != 4 && u16(at + 2) != 13) || u32(at + 4) != 1)
            return 0;
        return u32(at + 8);
    }
    // ASCII text of at most four bytes (held in the entry), without its NUL.
    std::string shortText(uint32_t ifd, unsigned tag) const {
        const size_t at = find(ifd, tag);
        if (!at || u16(at + 2) != 2 || u32(at + 4) > 4)
            return {};
        std::string text(reinterpret_cast<const char*>(m_tiff + at + 8), u32(at + 4));
        return text.substr(0, text.find('\0'));
    }

  private:
    unsigned u16(size_t at) const {
        return m_little ? unsigned(m_tiff[at]) | unsigned(m_tiff[at + 1]) << 8
                        : unsigned(m_tiff[at]) << 8 | unsigned(m_tiff[at + 1]);
    }
    uint32_t u32(size_t at) const {
        return m_little ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16
                        : uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2));
    }
    const uint8_t* m_tiff;
    size_t m_size;
    bool m_little = true;
    bool m_valid = false;
};

const uint8_t* SkipExifHeader(const uint8_t* data, size_t* size) {
    if (data && *size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        *size -= 6;
        return data + 6;
    }
    return data;
}

} // namespace

int ExifOrientation(const uint8_t* tiff, size_t size) {
    const ExifReader exif(tiff, size);
    const int value = exif.Short(exif.first(), 0x0112);
    return value >= 1 && value <= 8 ? value : 1;
}

bool ExifBlockSaysCameraWideRgb(const uint8_t* data, size_t size) {
    const uint8_t* tiff = SkipExifHeader(data, &size);
    const ExifReader exif(tiff, size);
    const uint32_t photo = exif.pointer(exif.first(), 0x8769); // the Exif directory
    if (!photo || exif.Short(photo, 0xA001) != 0xFFFF)         // ColorSpace: uncalibrated
        return false;
    const uint32_t interop = exif.pointer(photo, 0xA005);
    return interop && exif.shortText(interop, 0x0001) == "R03"; // InteropIndex
}

int ExifBlockOrientation(const uint8_t* data, size_t size) {
    if (data && size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0)
        return ExifOrientation(data + 6, size - 6);
    return ExifOrientation(data, size);
}

std::unique_ptr<SxImageRgbaBytes> Orient(std::unique_ptr<SxImageRgbaBytes> image, int orientation,
                                         const std::string& name, ImageStatus* status) {
    if (!image || !image->pixels || orientation < 2 || orientation > 8)
        return image;
    const int w = image->width, h = image->height;
    if (orientation <= 4) {
        // Mirrored and half-turned pictures keep their size: rows are swapped
        // and reversed in place, pairs from both ends on each worker.
        const bool mirror = orientation == 2 || orientation == 3;
        const bool flip = orientation == 3 || orientation == 4;
        SxImageRgbaBytes* img = image.get();
        const int64_t rows = flip ? (h + 1) / 2 : h;
        ParallelRanges(rows, 16, [&](int64_t begin, int64_t end) {
            for (int64_t y = begin; y < end; ++y) {
                SxRgbaBytes* top = img->GetRowPtr(int(y));
                SxRgbaBytes* bottom = img->GetRowPtr(flip ? h - 1 - int(y) : int(y));
                if (top == bottom) {
                    if (mirror)
                        std::reverse(top, top + w);
                    continue;
                }
                if (mirror) {
                    std::reverse(top, top + w);
                    std::reverse(bottom, bottom + w);
                }
                std::swap_ranges(top, top + w, bottom);
            }
        });
        return image;
    }
    // 5-8 swap width and height: a new buffer, each output row gathered from
    // a column of the stored picture.
    auto out = NewBuffer(h, w, name, status);
    if (!out)
        return nullptr;
    const SxImageRgbaBytes* in = image.get();
    SxImageRgbaBytes* o = out.get();
    const int ow = h, oh = w;
    // Square tiles, so that the stored picture's columns are read from a few
    // cache lines at a time rather than one row apart each.
    constexpr int kTile = 64;
    const int64_t tileRows = (oh + kTile - 1) / kTile;
    ParallelRanges(tileRows, 1, [&](int64_t begin, int64_t end) {
        for (int64_t tile = begin; tile < end; ++tile) {
            const int y0 = int(tile) * kTile, y1 = std::min(oh, y0 + kTile);
            for (int x0 = 0; x0 < ow; x0 += kTile) {
                const int x1 = std::min(ow, x0 + kTile);
                for (int y = y0; y < y1; ++y) {
                    SxRgbaBytes* row = o->GetRowPtr(y);
                    for (int x = x0; x < x1; ++x) {
                        // Output (x, y) comes from stored (sx, sy).
                        int sx, sy;
                        switch (orientation) {
                        case 5: // transposed
                            sx = y;
                            sy = x;
                            break;
                        case 6: // turned 90 degrees clockwise to view
                            sx = y;
                            sy = h - 1 - x;
                            break;
                        case 7: // transverse
                            sx = w - 1 - y;
                            sy = h - 1 - x;
                            break;
                        default: // 8: turned 90 degrees anticlockwise to view
                            sx = w - 1 - y;
                            sy = x;
                            break;
                        }
                        row[x] = in->pixels[int64_t(sy) * w + sx];
                    }
                }
            }
        }
    });
    return out;
}

} // namespace codec
