// TIFF through libtiff: the first page of any file libtiff's RGBA reader
// understands (8 and 16 bits, grey, RGB, RGBA, palette, CMYK; uncompressed,
// LZW, Deflate, PackBits, ...), read from memory. Written with LZW as 8-bit
// RGB when every pixel is opaque, else RGBA with unassociated (straight)
// alpha, which is what the buffer holds when it is written. The strips are
// compressed on every worker by the LZW coder below and placed by libtiff.
//
// libtiff's messages go to per-file handlers that keep them for the status;
// nothing is printed.
#include "CodecInternal.h"
#include "Parallel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <tiffio.h>

namespace codec {
namespace {

struct TiffContext {
    // reading from memory
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    // writing to a file
    AtomicFile* file = nullptr;
    ImageStatus* status = nullptr;
    bool writeFailed = false;
    std::string message; // libtiff's first error
    std::string missing; // the first warning that tells of missing pixel data
};

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* ctx = static_cast<TiffContext*>(user);
    if (ctx && ctx->message.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        ctx->message = buf;
        (void)module;
    }
    return 1; // handled: the global handler is not called
}

// Most warnings are about odd tags and change nothing; those of a codec that
// ran out of data (libjpeg's "Premature end", a short strip) mean missing
// pixels, which the picture would otherwise show as grey or black.
int OnWarning(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* ctx = static_cast<TiffContext*>(user);
    if (!ctx || !ctx->missing.empty())
        return 1;
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    const std::string text = buf;
    for (const char* word : {"Premature end", "Corrupt JPEG data", "Not enough data"})
        if (text.find(word) != std::string::npos)
            ctx->missing = text;
    return 1;
}

// Messages libtiff raises before a file handle exists go to the global
// handlers; these stay silent.
void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
    auto* ctx = static_cast<TiffContext*>(h);
    if (n <= 0 || ctx->pos >= ctx->size)
        return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), ctx->size - ctx->pos);
    std::memcpy(buf, ctx->data + ctx->pos, size_t(count));
    ctx->pos += count;
    return tmsize_t(count);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* ctx = static_cast<TiffContext*>(h);
    uint64_t base = whence == SEEK_CUR ? ctx->pos : whence == SEEK_END ? ctx->size : 0;
    ctx->pos = base + off;
    return ctx->pos;
}
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<TiffContext*>(h)->size;
}
int MemMap(thandle_t h, void** base, toff_t* size) {
    auto* ctx = static_cast<TiffContext*>(h);
    *base = const_cast<uint8_t*>(ctx->data);
    *size = ctx->size;
    return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

tmsize_t FdRead(thandle_t h, void* buf, tmsize_t n) {
    return ::read(static_cast<TiffContext*>(h)->file->fd(), buf, size_t(n));
}
tmsize_t FdWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* ctx = static_cast<TiffContext*>(h);
    if (!ctx->file->write(buf, size_t(n), ctx->status)) {
        ctx->writeFailed = true;
        return -1;
    }
    return n;
}
toff_t FdSeek(thandle_t h, toff_t off, int whence) {
    return toff_t(::lseek(static_cast<TiffContext*>(h)->file->fd(), off_t(off), whence));
}
int FdClose(thandle_t) {
    return 0;
} // the atomic file owns the descriptor
toff_t FdSize(thandle_t h) {
    struct stat st {};
    return ::fstat(static_cast<TiffContext*>(h)->file->fd(), &st) == 0 ? toff_t(st.st_size) : 0;
}
int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}

TIFFOpenOptions* MakeOptions(TiffContext* ctx) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, ctx);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, ctx);
    // No single working buffer (a strip, a tile, a tag array) may exceed this.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(2) << 30);
    return opts;
}

bool LooksTruncated(const std::string& msg) {
    for (const char* word : {"Read error", "read error", "Seek error", "past end", "Cannot read",
                             "EOF", "end of file"})
        if (msg.find(word) != std::string::npos)
            return true;
    return false;
}

std::string DamageReason(const std::string& msg) {
    // libtiff's own wording of a short strip is confusing (it can print a
    // wrapped-around byte count); the plain fact serves better.
    if (LooksTruncated(msg))
        return "file is truncated";
    return msg.empty() ? std::string("file is damaged") : "file is damaged (" + msg + ")";
}

// About this many bytes a strip: small enough for any reader's buffers,
// a thousand strips of a camera photo to share among the workers.
constexpr int64_t kTiffStripBytes = 64 * 1024;
// Strips are compressed in pieces of about this many rows.
constexpr int kTiffRowsPerPiece = 64;

// The LZW of TIFF's compression 5: codes 0-255 are bytes, 256 clears the
// table, 257 ends the strip, new strings take codes from 258 up; codes are 9
// to 12 bits wide, packed most significant bit first, and the width grows one
// code early (when the next free code no longer fits the width in use), as
// every TIFF reader expects. When code 4094 would be handed out the table is
// cleared and starts over. Each strip is one complete code stream.
//
// The strings are found in one open-addressed table of 32-bit slots, each
// holding its string's (prefix code, next byte) and its own code, so a probe
// reads one slot; 8192 slots for at most 3838 strings keep the probes short,
// and the whole table (32 KiB) stays in the core's first cache while it is
// wiped at every clear. Codes gather in a 64-bit word whose whole bytes go
// out after every code, into memory reserved for the most a strip can take
// (and the 8 bytes each store reaches past it).
class LzwEncoder {
  public:
    // Appends the strip's code stream to `out`.
    static void Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
        // At most one code of 12 bits a byte, a clear code each 3838 codes,
        // the first clear, the end code and the last bits.
        const size_t start = out.size();
        out.resize(start + size + size / 2 + size / 1024 + 16);
        LzwEncoder coder(out.data() + start);
        coder.encode(data, size);
        out.resize(start + size_t(coder.m_at - (out.data() + start)));
    }

  private:
    static constexpr unsigned kClear = 256;
    static constexpr unsigned kEnd = 257;
    static constexpr unsigned kFirst = 258;
    static constexpr unsigned kMaxCode = 4095;
    static constexpr unsigned kSlotBits = 13;
    static constexpr uint32_t kSlots = 1u << kSlotBits;

    explicit LzwEncoder(uint8_t* at) : m_at(at) {}

    // A string's key: its prefix code and next byte, 20 bits; the slot holds
    // key << 12 | code, never 0 (codes start at 258).
    // Its first slot, by multiplication: the codes and bytes of a photo are
    // far from random, and a plain mix of their bits (a shift and an exclusive
    // or) crowds them into runs of full slots that the probes must walk.
    static uint32_t slot(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

    void encode(const uint8_t* data, size_t size) {
        put(kClear);
        if (size == 0) {
            put(kEnd);
            flushBits();
            return;
        }
        clearTable();
        uint32_t prefix = data[0];
        for (size_t i = 1; i < size; ++i) {
            const uint32_t c = data[i];
            const uint32_t key = (prefix << 8) | c;
            uint32_t slot = this->slot(key);
            uint32_t held;
            while ((held = m_table[slot]) != 0 && held >> 12 != key)
                slot = (slot + 1) & (kSlots - 1);
            // A known string grows by the byte; an unknown one sends its
            // prefix's code and takes the next code, and the byte starts the
            // next string. Both are worked out without a branch: which one
            // it is cannot be foreseen in a photo's bytes.
            const uint32_t miss = held == 0;
            const uint32_t missMask = 0u - miss;
            m_table[slot] = miss ? (key << 12) | m_next : held;
            putMasked(prefix & missMask, m_width & missMask);
            m_next += miss;
            prefix = miss ? c : held & 0xFFF;
            if (m_next >= m_limit) [[unlikely]]
                nextCodeLimit();
        }
        put(prefix);
        // The reader adds an entry for this last code too, and may widen first.
        ++m_next;
        if (m_next == kMaxCode - 1) {
            put(kClear);
            m_width = 9;
        } else if (m_next > (1u << m_width) - 1) {
            ++m_width;
        }
        put(kEnd);
        flushBits();
    }

    // The next code reached the width's last one: at 4094 the table starts
    // over, before that the codes widen by a bit.
    void nextCodeLimit() {
        if (m_next == kMaxCode - 1) {
            put(kClear);
            clearTable();
        } else {
            ++m_width;
            m_limit = std::min((1u << m_width), kMaxCode - 1);
        }
    }

    void clearTable() {
        std::memset(m_table, 0, sizeof m_table);
        m_next = kFirst;
        m_width = 9;
        m_limit = 512;
    }

    // Appends `width` bits of code (none for width 0): the bits held, at most
    // 7 before and 19 after, go out as the top of an 8-byte store, and `at`
    // moves past the whole bytes among them.
    void putMasked(uint32_t code, uint32_t width) {
        m_bits = (m_bits << width) | code;
        m_held += width;
        const uint64_t top = __builtin_bswap64((m_bits << (63 - m_held)) << 1);
        std::memcpy(m_at, &top, 8);
        m_at += m_held >> 3;
        m_held &= 7;
    }
    void put(uint32_t code) { putMasked(code, m_width); }

    void flushBits() {
        if (m_held > 0)
            *m_at++ = uint8_t(m_bits << (8 - m_held));
        m_held = 0;
        m_bits = 0;
    }

    uint8_t* m_at;
    uint32_t m_table[kSlots];
    uint32_t m_next = kFirst;
    uint32_t m_width = 9;
    uint32_t m_limit = 512; // 1 << m_width, or 4094 at 12 bits
    uint64_t m_bits = 0;
    uint32_t m_held = 0;
};

// The page's layout in words, for a variant the reader cannot convert:
// "16-bit CMYK", "32-bit RGB".
std::string DescribeVariant(TIFF* tif) {
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::string model;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        model = "grey";
        break;
    case PHOTOMETRIC_RGB:
        model = "RGB";
        break;
    case PHOTOMETRIC_PALETTE:
        model = "palette";
        break;
    case PHOTOMETRIC_SEPARATED:
        model = "CMYK";
        break;
    case PHOTOMETRIC_YCBCR:
        model = "YCbCr";
        break;
    case PHOTOMETRIC_CIELAB:
        model = "CIE Lab";
        break;
    default:
        model = "photometric " + std::to_string(photometric);
    }
    return std::to_string(bits) + "-bit " + model + ", " + std::to_string(samples) +
           " samples per pixel";
}

// The most raw bytes one byte of a strip or tile can honestly decode to
// under each compression, so that a directory announcing more pixels than the
// file's bytes hold is refused before the picture's memory is taken.
uint64_t BestRatio(TIFF* tif, uint16_t compression, uint32_t width) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS: // a two-byte run stands for 128 bytes
        return 64;
    case COMPRESSION_LZW: // a 12-bit code stands for at most 4,096 bytes
        return 2731;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return kMaxDeflateRatio;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        // Every 8 x 8 block of a component takes at least a bit of Huffman
        // data (512 bytes of 8-bit samples a byte); twice that leaves room.
        return 1024;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {
        // A row the same as the one above costs a single bit.
        const uint64_t rowBytes = TIFFScanlineSize64(tif);
        return std::max<uint64_t>(rowBytes, (uint64_t(width) + 7) / 8) * 8;
    }
    default:
        // LZMA, Zstandard and the rest: a block of 128 KiB of one byte in a
        // handful of bytes.
        return 32768;
    }
}

// Whether the strips or tiles of the page can hold its picture: their bytes
// inside the file, times the compression's best ratio, must reach the raw
// size the page needs. False with the status filled.
bool StripsCanHoldThePicture(TIFF* tif, uint64_t fileSize, uint32_t width, uint32_t height,
                             const std::string& name, ImageStatus* status) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, std::max<uint32_t>(height, 1));
    const uint32_t stripsPerPlane = uint32_t((uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
    const uint64_t tileBytes = tiled ? TIFFTileSize64(tif) : 0;
    const uint64_t fullStripBytes = tiled ? 0 : TIFFVStripSize64(tif, rowsPerStrip);
    uint64_t needed = 0, claimed = 0, inside = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t raw = tileBytes;
        if (!tiled) {
            const uint32_t first = (i % std::max<uint32_t>(stripsPerPlane, 1)) * rowsPerStrip;
            raw = first + rowsPerStrip <= height
                      ? fullStripBytes
                      : TIFFVStripSize64(tif, height > first ? height - first : 0);
        }
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        // Sums stay far below overflow, and still far above any real need.
        constexpr uint64_t kCap = uint64_t(1) << 62;
        needed = std::min(needed + std::min(raw, kCap), kCap);
        claimed = std::min(claimed + std::min(bytes, kCap), kCap);
        if (offset < fileSize)
            inside += std::min(bytes, fileSize - offset);
    }
    inside = std::min(inside, fileSize);
    const uint64_t ratio = BestRatio(tif, compression, width);
    const auto holds = [&](uint64_t bytes) { return needed / ratio <= bytes; };
    if (!holds(claimed))
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (its header announces " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, more than its " +
                        std::to_string(fileSize) + " bytes can hold)");
    if (!holds(inside))
        return Fail(status, ImageError::Truncated, name,
                    "file is truncated (its " + std::string(tiled ? "tiles" : "strips") +
                        " end past the end of the file)");
    return true;
}

// The samples of a page of 8 or 16 bits, row by row as stored and
// interleaved whatever the file's layout (strips or tiles, samples together
// or in planes), for the steps that must see them before any reduction:
// CMYK samples for their profile, 16-bit RGB for a wide-gamut profile. `row`
// gets each row's `samples` samples (16-bit ones native-endian) and fills
// the buffer's row. False once a strip or tile cannot be read (`ctx.message`
// or `ctx.missing` says why).
template <class Row>
bool ReadStoredRows(TIFF* tif, SxImageRgbaBytes* image, const TiffContext& ctx, int samples,
                    int bits, Row row) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool planes = planar == PLANARCONFIG_SEPARATE;
    const size_t bytes = size_t(bits / 8);
    const size_t pixel = bytes * size_t(samples);
    const int w = image->width, h = image->height;
    // Copies `count` pixels of plane `s` (all samples when interleaved).
    auto place = [&](uint8_t* to, const uint8_t* from, int count, int s) {
        if (!planes) {
            std::memcpy(to, from, size_t(count) * pixel);
            return;
        }
        for (int i = 0; i < count; ++i)
            std::memcpy(to + size_t(i) * pixel + size_t(s) * bytes, from + size_t(i) * bytes,
                        bytes);
    };
    const int planeCount = planes ? samples : 1;
    if (!TIFFIsTiled(tif)) {
        const tmsize_t size = TIFFScanlineSize(tif);
        if (size <= 0 || size_t(size) < size_t(w) * (planes ? bytes : pixel))
            return false;
        std::vector<uint8_t> line(size_t(w) * pixel);
        std::vector<uint8_t> plane(static_cast<size_t>(size));
        // Planes are stored one after the other, so each is read through.
        if (planes && planeCount > 1) {
            std::vector<uint8_t> all(size_t(w) * pixel * size_t(h));
            for (int s = 0; s < planeCount; ++s)
                for (int y = 0; y < h; ++y) {
                    if (TIFFReadScanline(tif, plane.data(), uint32_t(y), uint16_t(s)) != 1 ||
                        !ctx.missing.empty())
                        return false;
                    place(all.data() + size_t(y) * size_t(w) * pixel, plane.data(), w, s);
                }
            for (int y = 0; y < h; ++y)
                row(all.data() + size_t(y) * size_t(w) * pixel, image->GetRowPtr(y));
            return true;
        }
        for (int y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, plane.data(), uint32_t(y), 0) != 1 || !ctx.missing.empty())
                return false;
            place(line.data(), plane.data(), w, 0);
            row(line.data(), image->GetRowPtr(y));
        }
        return true;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileSize = TIFFTileSize(tif);
    if (tw == 0 || th == 0 || tileSize <= 0 ||
        size_t(tileSize) < size_t(tw) * size_t(th) * (planes ? bytes : pixel))
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    const size_t bandRows = std::min<size_t>(th, size_t(h));
    std::vector<uint8_t> band(size_t(w) * pixel * bandRows);
    for (uint32_t ty = 0; ty < uint32_t(h); ty += th) {
        const int rows = int(std::min<uint32_t>(th, uint32_t(h) - ty));
        for (uint32_t tx = 0; tx < uint32_t(w); tx += tw) {
            const int cols = int(std::min<uint32_t>(tw, uint32_t(w) - tx));
            for (int s = 0; s < planeCount; ++s) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, uint16_t(s)) < 0 ||
                    !ctx.missing.empty())
                    return false;
                const size_t tileRow = size_t(tw) * (planes ? bytes : pixel);
                for (int r = 0; r < rows; ++r)
                    place(band.data() + (size_t(r) * size_t(w) + tx) * pixel,
                          tile.data() + size_t(r) * tileRow, cols, s);
            }
        }
        for (int r = 0; r < rows; ++r)
            row(band.data() + size_t(r) * size_t(w) * pixel, image->GetRowPtr(int(ty) + r));
    }
    return true;
}

// Whether the page's samples can be read by ReadStoredRows.
bool StoredRowsReadable(TIFF* tif, uint16_t bits) {
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    return format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16);
}

// The page's orientation (top-left for a value out of range), also in the
// extras, and its colour profile into the extras.
uint16_t ReadOrientationAndProfile(TIFF* tif, DecodeExtras* extras) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    extras->orientation = orientation;
    uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0)
        extras->icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLength);
    return orientation;
}

// The picture's samples as stored, each row given to `row` to place in the
// buffer; the status tells how it went.
template <class Row>
bool ReadStoredPicture(TIFF* tif, SxImageRgbaBytes* image, const TiffContext& ctx, int samples,
                       int bits, Row row, const std::string& name, ImageStatus* status) {
    try {
        if (ReadStoredRows(tif, image, ctx, samples, bits, row)) {
            Succeed(status);
            return true;
        }
    } catch (const std::bad_alloc&) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return false;
    }
    Fail(status, ImageError::Truncated, name,
         ctx.missing.empty() ? DamageReason(ctx.message)
                             : "file is truncated (" + ctx.missing + ")");
    return false;
}

// Every other page through libtiff's own reader, into the buffer as straight
// ARGB; false (status set) when libtiff cannot read it.
bool ReadThroughLibrary(TIFF* tif, const TiffContext& ctx, SxImageRgbaBytes* image,
                        uint16_t orientation, const std::string& name, ImageStatus* status) {
    auto* raster = reinterpret_cast<uint32_t*>(image->pixels);
    // Asking for the file's own orientation gives the rows as stored, top row
    // first; the picture is turned upright afterwards like every format's.
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(image->width), uint32_t(image->height), raster,
                                   orientation, 1)) {
        if (ctx.message.find("can not handle") != std::string::npos) {
            Fail(status, ImageError::Unsupported, name,
                 "unsupported TIFF variant (" + DescribeVariant(tif) + ")");
            return false;
        }
        Fail(status, ImageError::Truncated, name, DamageReason(ctx.message));
        return false;
    }
    if (!ctx.missing.empty()) {
        Fail(status, ImageError::Truncated, name, "file is truncated (" + ctx.missing + ")");
        return false;
    }
    // libtiff packs each pixel as one word (A << 24 | B << 16 | G << 8 | R),
    // colours premultiplied (it multiplies unassociated alpha in itself); the
    // buffer wants the bytes A, R, G, B with straight colours.
    SxRgbaBytes* px = image->pixels;
    ParallelRanges(image->pixelCount(), 1 << 16, [px](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            uint32_t v;
            std::memcpy(&v, &px[i], 4);
            px[i] = SxRgbaBytes::Make(uint8_t(TIFFGetA(v)), uint8_t(TIFFGetR(v)),
                                      uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v)));
            if (px[i].alpha != 255)
                px[i] = Unpremultiplied(px[i]);
        }
    });
    return true;
}

// The colours a page's photometric interpretation holds.
SourceColours ColoursOf(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE
               ? SourceColours::Grey
           : photometric == PHOTOMETRIC_SEPARATED ? SourceColours::Cmyk
                                                  : SourceColours::Rgb;
}

uint8_t To8(uint16_t v) {
    return uint8_t((unsigned(v) * 255 + 32767) / 65535);
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeTiff(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras) {
    SilenceGlobalHandlers();
    TiffContext ctx;
    ctx.data = data;
    ctx.size = size;
    TIFFOpenOptions* opts = MakeOptions(&ctx);
    TIFF* tif = TIFFClientOpenExt(name.c_str(), "r", &ctx, MemRead, MemWrite, MemSeek, MemClose,
                                  MemSize, MemMap, MemUnmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        Fail(status, ImageError::Truncated, name, DamageReason(ctx.message));
        return nullptr;
    }
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tif};

    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (!CheckDimensions(width, height, name, status))
        return nullptr;
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif, why)) {
        Fail(status, ImageError::Unsupported, name,
             std::string("unsupported TIFF variant (") + why + ")");
        return nullptr;
    }
    const uint16_t orientation = ReadOrientationAndProfile(tif, extras);
    if (!StripsCanHoldThePicture(tif, size, width, height, name, status))
        return nullptr;
    auto image = NewBuffer(int32_t(width), int32_t(height), name, status);
    if (!image)
        return nullptr;
    uint16_t photometric = 0, samples = 1, bits = 1, inks = INKSET_CMYK, extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    extras->colours = ColoursOf(photometric);
    const bool readable = StoredRowsReadable(tif, bits);
    auto stored = [&](auto row) {
        return ReadStoredPicture(tif, image.get(), ctx, samples, bits, row, name, status);
    };
    // CMYK samples with their own profile stay as they are for it to convert
    // (libtiff's reader would apply the plain ink formula).
    if (readable && photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && samples == 4 &&
        IsUsableCmykProfile(extras->icc)) {
        extras->rawCmyk = true;
        extras->cmykInverted = false;
        const int w = image->width;
        const bool wide = bits == 16;
        const bool ok = stored([w, wide](const uint8_t* in, SxRgbaBytes* out) {
            auto* bytes = reinterpret_cast<uint8_t*>(out);
            if (!wide) {
                std::memcpy(bytes, in, size_t(w) * 4);
                return;
            }
            const auto* in16 = reinterpret_cast<const uint16_t*>(in);
            for (int i = 0; i < w * 4; ++i)
                bytes[i] = To8(in16[i]);
        });
        return ok ? std::move(image) : nullptr;
    }
    // 16-bit RGB with a profile that changes colours is converted from its
    // 16 bits, before any reduction to 8.
    const bool straightAlpha =
        samples == 4 && extra == 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    if (readable && bits == 16 && photometric == PHOTOMETRIC_RGB &&
        (samples == 3 || straightAlpha)) {
        if (auto converter = Rgb16Converter::Make(extras->icc, samples)) {
            const int w = image->width;
            const bool ok = stored([&converter, w](const uint8_t* in, SxRgbaBytes* out) {
                converter->row(reinterpret_cast<const uint16_t*>(in), w, out);
            });
            if (!ok)
                return nullptr;
            extras->icc.clear(); // converted; the alpha stays straight, as decoders give it
            return image;
        }
    }
    // 8-bit RGB with straight alpha (as our own writer stores it) is taken as
    // stored: libtiff's reader would multiply the alpha in, and dividing it
    // out again would cost every translucent colour up to a level.
    if (readable && bits == 8 && photometric == PHOTOMETRIC_RGB && straightAlpha) {
        const int w = image->width;
        const bool ok = stored([w](const uint8_t* in, SxRgbaBytes* out) {
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = SxRgbaBytes::Make(in[3], in[0], in[1], in[2]);
        });
        return ok ? std::move(image) : nullptr;
    }
    if (!ReadThroughLibrary(tif, ctx, image.get(), orientation, name, status))
        return nullptr;
    Succeed(status);
    return image;
}

namespace {

// The page's tags: size, samples, LZW, the profile and resolution the
// extras carry, and the rows a strip holds.
bool SetPageTags(TIFF* tif, const SxImageRgbaBytes* image, int channels, bool opaque,
                 const FileExtras* extras, int rowsPerStrip) {
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image->width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image->height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (ok && !opaque) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && extras && extras->icc && !extras->icc->empty())
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(extras->icc->size()),
                          extras->icc->data());
    if (ok && extras && extras->resolutionUnit)
        ok =
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(extras->xResolution)) &&
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(extras->yResolution)) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                         uint16_t(extras->resolutionUnit == 3 ? RESUNIT_CENTIMETER : RESUNIT_INCH));
    if (ok)
        ok = TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    return ok;
}

// A piece's rows made just before they are packed, and marked in *rowsMade;
// for an opaque page, false (setting *translucent) at a pixel that is not.
bool MakePieceRows(const SxImageRgbaBytes* image, const MakeRows& makeRows, int first, int rows,
                   bool opaque, const std::string& path, std::vector<uint8_t>* rowsMade,
                   std::atomic<bool>* translucent, ImageStatus* why) {
    bool made = false;
    try {
        made = makeRows(first, rows);
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made)
        return Fail(why, ImageError::CannotWrite, path,
                    "cannot write (the picture could not be made)");
    std::fill(rowsMade->begin() + first, rowsMade->begin() + first + rows, uint8_t(1));
    if (opaque)
        for (int y = first; y < first + rows; ++y) {
            const SxRgbaBytes* row = image->GetRowPtr(y);
            for (int x = 0; x < image->width; ++x)
                if (row[x].alpha != 255) {
                    translucent->store(true);
                    return Fail(why, ImageError::CannotWrite, path,
                                "cannot write (a strip is not opaque)");
                }
        }
    return true;
}

// Rows y0 to y1 of the picture as the strip stores them: RGB, or RGBA.
inline void PackStripRows(const SxImageRgbaBytes* image, int y0, int y1, bool opaque,
                          uint8_t* dst) {
    for (int y = y0; y < y1; ++y) {
        const SxRgbaBytes* src = image->GetRowPtr(y);
        for (int x = 0; x < image->width; ++x) {
            *dst++ = src[x].red;
            *dst++ = src[x].green;
            *dst++ = src[x].blue;
            if (!opaque)
                *dst++ = src[x].alpha;
        }
    }
}

// A piece's compressed strips, from strip `firstStrip` on: each ends in
// `bytes` where `ends` says. False (ctx->message says why) when libtiff
// takes one only in part.
bool WriteRawStrips(TIFF* tif, TiffContext* ctx, int firstStrip, const std::vector<uint8_t>& bytes,
                    const std::vector<size_t>& ends) {
    size_t start = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
        const tmsize_t size = tmsize_t(ends[k] - start);
        if (TIFFWriteRawStrip(tif, uint32_t(firstStrip + int(k)),
                              const_cast<uint8_t*>(bytes.data() + start), size) != size) {
            if (ctx->message.empty())
                ctx->message = "a strip could not be written";
            return false;
        }
        start = ends[k];
    }
    return true;
}

// Writes the picture as one page with three samples a pixel (opaque) or four.
// With makeRows, each strip's rows are made just before they are packed and
// marked in *rowsMade; an opaque page then stops at the first strip that
// holds a pixel which is not opaque, setting *translucent.
bool WriteTiffPage(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
                   const FileExtras* extras, WorkProgress* progress, bool opaque,
                   const MakeRows* makeRows, std::vector<uint8_t>* rowsMade,
                   std::atomic<bool>* translucent) {
    SilenceGlobalHandlers();
    TiffContext ctx;
    ctx.file = &file;
    ctx.status = status;
    const int channels = opaque ? 3 : 4;
    // Past about 4 GB of data a classic TIFF cannot address its strips.
    const bool big = image->pixelCount() * channels > (int64_t(3) << 30);
    TIFFOpenOptions* opts = MakeOptions(&ctx);
    TIFF* tif = TIFFClientOpenExt(file.path().c_str(), big ? "w8" : "w", &ctx, FdRead, FdWrite,
                                  FdSeek, FdClose, FdSize, NoMap, NoUnmap, opts);
    TIFFOpenOptionsFree(opts);
    auto failed = [&]() {
        if (!ctx.writeFailed)
            Fail(status, ImageError::CannotWrite, file.path(),
                 "cannot write (" +
                     (ctx.message.empty() ? std::string("TIFF encoder failed") : ctx.message) +
                     ")");
        return false;
    };
    if (!tif)
        return failed();

    const size_t rowBytes = size_t(image->width) * size_t(channels);
    const int rowsPerStrip =
        int(std::clamp<int64_t>(kTiffStripBytes / int64_t(rowBytes), 1, image->height));
    const int strips = (image->height + rowsPerStrip - 1) / rowsPerStrip;
    bool ok = SetPageTags(tif, image, channels, opaque, extras, rowsPerStrip);

    // The strips are compressed on every worker, a piece of about 64 rows of
    // strips at a time (the rows a piece makes are rendered as one band), and
    // handed to libtiff in order; libtiff places them and writes the
    // directory. Each strip stays a code stream of its own.
    const int stripsPerPiece = std::max(1, kTiffRowsPerPiece / rowsPerStrip);
    const int pieces = (strips + stripsPerPiece - 1) / stripsPerPiece;
    auto stripsOf = [&](int piece) {
        return std::min(stripsPerPiece, strips - piece * stripsPerPiece);
    };
    auto rowsOf = [&](int piece) {
        return std::min(stripsPerPiece * rowsPerStrip,
                        image->height - piece * stripsPerPiece * rowsPerStrip);
    };
    // Where each strip of a piece ends in the piece's bytes.
    std::vector<std::vector<size_t>> stripEnds(size_t(std::max(pieces, 0)));
    if (ok) {
        PieceJob job;
        job.count = pieces;
        job.compress = [&](int piece, std::vector<uint8_t>& out, ImageStatus* why) {
            const int first = piece * stripsPerPiece * rowsPerStrip;
            const int rows = rowsOf(piece);
            if (makeRows && !MakePieceRows(image, *makeRows, first, rows, opaque, file.path(),
                                           rowsMade, translucent, why))
                return false;
            // A strip's bytes, in a buffer each worker keeps for its next strips.
            thread_local std::vector<uint8_t> raw;
            std::vector<size_t>& ends = stripEnds[size_t(piece)];
            ends.clear();
            for (int k = 0; k < stripsOf(piece); ++k) {
                const int y0 = first + k * rowsPerStrip;
                const int y1 = std::min(y0 + rowsPerStrip, image->height);
                raw.resize(size_t(y1 - y0) * rowBytes);
                PackStripRows(image, y0, y1, opaque, raw.data());
                LzwEncoder::Encode(raw.data(), raw.size(), out);
                ends.push_back(out.size());
            }
            return true;
        };
        job.write = [&](int piece, const std::vector<uint8_t>& bytes, ImageStatus*) {
            return WriteRawStrips(tif, &ctx, piece * stripsPerPiece, bytes,
                                  stripEnds[size_t(piece)]);
        };
        job.rowsOf = [&](int piece) { return int64_t(rowsOf(piece)); };
        ImageStatus why;
        if (!CompressPiecesInOrder(job, file.path(), &why, progress)) {
            TIFFClose(tif);
            if (why.code == ImageError::Cancelled || (makeRows && why.code != ImageError::None)) {
                if (status && !(translucent && translucent->load()))
                    *status = why;
                return false;
            }
            return failed();
        }
    }
    if (ok)
        ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok || ctx.writeFailed)
        return failed();
    return true;
}

} // namespace

bool EncodeTiff(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
                const FileExtras* extras, WorkProgress* progress, const MakeRows* makeRows) {
    if (!makeRows)
        return WriteTiffPage(image, file, status, extras, progress, IsOpaque(image), nullptr,
                             nullptr, nullptr);
    // Each strip's rows are made as the strip is compressed, on every worker,
    // the page taken to be opaque (as the render of an opaque photo is). A
    // strip that is not ends the attempt: the rows not made yet are made, and
    // the file starts over as the page with alpha that the whole picture
    // gives. Either way the bytes are those of the picture made first.
    std::vector<uint8_t> rowsMade(size_t(std::max(image->height, 0)), 0);
    std::atomic<bool> translucent{false};
    if (WriteTiffPage(image, file, status, extras, progress, true, makeRows, &rowsMade,
                      &translucent))
        return true;
    if (!translucent.load())
        return false;
    for (int32_t y = 0; y < image->height;) {
        if (rowsMade[size_t(y)]) {
            ++y;
            continue;
        }
        int32_t end = y;
        while (end < image->height && !rowsMade[size_t(end)])
            ++end;
        bool made = false;
        try {
            made = (*makeRows)(y, end - y);
        } catch (const std::bad_alloc&) {
            made = false;
        }
        if (!made)
            return Fail(status, ImageError::CannotWrite, file.path(),
                        "cannot write (the picture could not be made)");
        y = end;
    }
    if (!file.rewrite(nullptr, 0, status))
        return false;
    return WriteTiffPage(image, file, status, extras, progress, IsOpaque(image), nullptr, nullptr,
                         nullptr);
}

} // namespace codec
