// PNG through libpng: every colour type, bit depth and interlacing expanded
// to 8-bit ARGB with straight colours; written as 8-bit RGB when every pixel is
// opaque, else 8-bit RGBA (straight alpha, as PNG defines it), the image data
// deflated in parallel pieces (see Encoding).
//
// libpng's errors longjmp back to the caller; everything with a destructor
// lives in a context outside the jump's reach.
#include "CodecInternal.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace codec {
namespace {

struct PngContext {
    const std::string* name = nullptr;
    ImageStatus* status = nullptr;
    // reading
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    size_t nextChunk = 8; // where the next chunk header starts, after the signature
    bool truncated = false;
    // writing
    AtomicFile* file = nullptr;
    bool writeFailed = false;
    std::unique_ptr<SxImageRgbaBytes> image;
    std::vector<png_bytep> rows;
    DecodeExtras* extras = nullptr;
    const FileExtras* fileExtras = nullptr;
    std::string iptcText; // the IPTC datasets as a raw-profile text
    // A 16-bit RGB picture with a wide-gamut profile, converted row by row
    // from its 16 bits.
    std::unique_ptr<Rgb16Converter> wide;
    std::vector<uint16_t> wideRow;
    bool refused = false;
    std::string message;
};

// IPTC in the raw-profile text form PNG files carry it in: a name line, the
// byte count and the bytes in hex, 36 a line.
std::string RawProfileText(const char* name, const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = std::string("\n") + name + "\n";
    const std::string count = std::to_string(bytes.size());
    text += std::string(count.size() < 8 ? 8 - count.size() : 0, ' ') + count;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 36 == 0)
            text += '\n';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text + "\n";
}

[[noreturn]] void OnError(png_structp png, png_const_charp msg) {
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    ctx->message = msg ? msg : "unknown error";
    png_longjmp(png, 1);
}

// Damaged ancillary data is skipped quietly, but damage in the picture's own
// data (which libpng reports as a warning once the rows are read) is an error.
void OnWarning(png_structp png, png_const_charp msg) {
    // No local here may own memory: the jump below skips destructors.
    const char* text = msg ? msg : "";
    const bool inPixels =
        std::strncmp(text, "IDAT", 4) == 0 || std::strstr(text, "Not enough image data") != nullptr;
    const bool harmless = std::strstr(text, "Too much image data") != nullptr ||
                          std::strstr(text, "Extra compressed data") != nullptr;
    if (inPixels && !harmless) {
        auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
        ctx->message = text;
        png_longjmp(png, 1);
    }
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// libpng reads a file strictly in order: a chunk's 8-byte header, its data,
// its CRC. A header whose length runs past the end of the file is refused as
// it is read: libpng would otherwise allocate the announced length (up to
// 2 GB, from a few hundred bytes of file) before finding the data missing, as
// it only warns about an ancillary chunk above its size limit.
void ReadBytes(png_structp png, png_bytep out, size_t n) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (ctx->size - ctx->pos < n) {
        ctx->truncated = true;
        png_error(png, "file is truncated");
    }
    if (ctx->pos == ctx->nextChunk && n == 8) {
        const uint64_t length = BigEndian32(ctx->data + ctx->pos);
        const uint64_t left = ctx->size - ctx->pos;
        if (length + 12 > left) {
            ctx->truncated = true;
            png_error(png, "file is truncated");
        }
        ctx->nextChunk = ctx->pos + 12 + size_t(length);
    }
    std::memcpy(out, ctx->data + ctx->pos, n);
    ctx->pos += n;
}

void WriteBytes(png_structp png, png_bytep in, size_t n) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (!ctx->file->write(in, n, ctx->status)) {
        ctx->writeFailed = true;
        png_error(png, "write failed");
    }
}

void Flush(png_structp) {}

// The eXIf chunk's orientation, once the whole file is read.
void ReadExifOrientation(png_structp png, png_infop info, PngContext* ctx) {
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif)
        ctx->extras->orientation = ExifBlockOrientation(exif, exifLength);
}

// 16-bit colour converted from its profile (ctx->wide) row by row into the
// buffer: nothing of the profile is left for the step after the decode.
void DecodeWideRows(png_structp png, png_infop info, PngContext* ctx, png_uint_32 width,
                    png_uint_32 height, int channels, int interlace) {
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        png_set_swap(png); // samples in native order
    const bool interlaced = interlace == PNG_INTERLACE_ADAM7;
    if (interlaced)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * size_t(channels) * 2) {
        Fail(ctx->status, ImageError::Unsupported, *ctx->name, "unsupported PNG variant");
        ctx->refused = true;
        return;
    }
    ctx->image = NewBuffer(int32_t(width), int32_t(height), *ctx->name, ctx->status);
    if (!ctx->image) {
        ctx->refused = true;
        return;
    }
    // One row at a time; an interlaced picture's passes each add to every
    // row, so all of its rows are kept until the last pass.
    const size_t rowSamples = size_t(width) * size_t(channels);
    try {
        ctx->wideRow.assign(rowSamples * (interlaced ? height : 1), 0);
    } catch (const std::bad_alloc&) {
        Fail(ctx->status, ImageError::OutOfMemory, *ctx->name, "not enough memory");
        ctx->refused = true;
        return;
    }
    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(ctx->wideRow.data()), nullptr);
            ctx->wide->row(ctx->wideRow.data(), int(width), ctx->image->GetRowPtr(int(y)));
        }
    } else {
        for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, reinterpret_cast<png_bytep>(ctx->wideRow.data() + y * rowSamples),
                             nullptr);
        ParallelRanges(int64_t(height), 16, [ctx, rowSamples, width](int64_t begin, int64_t end) {
            for (int64_t y = begin; y < end; ++y)
                ctx->wide->row(ctx->wideRow.data() + size_t(y) * rowSamples, int(width),
                               ctx->image->GetRowPtr(int(y)));
        });
    }
    png_read_end(png, info);
    ReadExifOrientation(png, info, ctx);
}

// Every other picture as 8-bit ARGB straight into the buffer; its profile,
// if any, goes to the extras.
void DecodeEightBitRows(png_structp png, png_infop info, PngContext* ctx, png_uint_32 width,
                        png_uint_32 height, int depth, int colourType, int interlace,
                        bool hasAlpha) {
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    if (depth == 16)
        png_set_scale_16(png);
    if (!(colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (hasAlpha)
        png_set_swap_alpha(png); // RGBA to ARGB
    else
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        Fail(ctx->status, ImageError::Unsupported, *ctx->name, "unsupported PNG variant");
        ctx->refused = true;
        return;
    }
    ctx->image = NewBuffer(int32_t(width), int32_t(height), *ctx->name, ctx->status);
    if (!ctx->image) {
        ctx->refused = true;
        return;
    }
    // Row by row straight into the buffer (each pass of an interlaced file
    // adds its pixels to the rows): no table of row pointers, whose size a
    // header alone decides.
    const int passes = interlace == PNG_INTERLACE_ADAM7 ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(ctx->image->GetRowPtr(int(y))), nullptr);
    png_read_end(png, info);
    ReadExifOrientation(png, info, ctx);
    png_charp iccName = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_iCCP(png, info, &iccName, &compression, &icc, &iccLength) && icc)
        ctx->extras->icc.assign(icc, icc + iccLength);
}

__attribute__((noinline)) void DecodeBody(png_structp png, png_infop info, PngContext* ctx) {
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!CheckDimensions(width, height, *ctx->name, ctx->status)) {
        ctx->refused = true;
        return;
    }
    ctx->extras->colours =
        (colourType & PNG_COLOR_MASK_COLOR) ? SourceColours::Rgb : SourceColours::Grey;
    const bool hasAlpha =
        (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    if (depth == 16 && (colourType & PNG_COLOR_MASK_COLOR) &&
        !(colourType & PNG_COLOR_MASK_PALETTE) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_charp iccName = nullptr;
        int compression = 0;
        png_bytep icc = nullptr;
        png_uint_32 iccLength = 0;
        if (png_get_iCCP(png, info, &iccName, &compression, &icc, &iccLength) && icc)
            ctx->wide = Rgb16Converter::Make(std::vector<uint8_t>(icc, icc + iccLength), channels);
    }
    if (ctx->wide)
        DecodeWideRows(png, info, ctx, width, height, channels, interlace);
    else
        DecodeEightBitRows(png, info, ctx, width, height, depth, colourType, interlace, hasAlpha);
}

// ---------------------------------------------------------------------------
// Encoding
//
// libpng writes the signature, the header and any chunk before the image
// data; the image data itself is filtered and deflated here, in pieces of
// whole rows on every worker thread, and stitched into one zlib stream: the
// zlib header, each piece's raw deflate data (every piece but the last ends
// with a sync flush, so it stops on a byte boundary without ending the
// stream), and the Adler-32 of all the filtered bytes, combined from the
// pieces' own. Each piece starts with the last 32 KiB of filtered bytes before
// it as its dictionary, so matches reach back across piece boundaries as
// they would in one pass. The pieces follow from the picture's size alone,
// and so do the bytes. Each piece goes into the file as one IDAT chunk, then
// IEND follows.

// About this many filtered bytes a piece: tens of pieces for a camera photo.
constexpr int64_t kPngPieceBytes = 1 << 20;
constexpr size_t kDeflateWindow = 32768;

struct PngLayout {
    int channels = 3;    // RGB when opaque, else RGBA
    size_t rowBytes = 0; // without the filter byte
    int rowsPerPiece = 0;
    int pieces = 0;
};

PngLayout PlanPng(const SxImageRgbaBytes* image, bool opaque) {
    PngLayout layout;
    layout.channels = opaque ? 3 : 4;
    layout.rowBytes = size_t(image->width) * size_t(layout.channels);
    layout.rowsPerPiece =
        int(std::clamp<int64_t>(kPngPieceBytes / int64_t(layout.rowBytes + 1), 1, image->height));
    layout.pieces = (image->height + layout.rowsPerPiece - 1) / layout.rowsPerPiece;
    return layout;
}

// Row y in the file's sample order: R, G, B (and A, straight) per pixel.
void PackRow(const SxImageRgbaBytes* image, int y, int channels, uint8_t* out) {
    const SxRgbaBytes* src = image->GetRowPtr(y);
    const int w = image->width;
    if (channels == 3) {
        for (int x = 0; x < w; ++x) {
            out[0] = src[x].red;
            out[1] = src[x].green;
            out[2] = src[x].blue;
            out += 3;
        }
    } else {
        for (int x = 0; x < w; ++x) {
            out[0] = src[x].red;
            out[1] = src[x].green;
            out[2] = src[x].blue;
            out[3] = src[x].alpha;
            out += 4;
        }
    }
}

// The magnitude of a filtered byte read as signed.
inline unsigned Magnitude(uint8_t v) {
    return v < 128 ? v : 256u - v;
}

// The Paeth predictor written without branches on the bytes, so that the
// compiler can run it over many bytes at once: |p - a| = |b - c|,
// |p - b| = |a - c|, |p - c| = |a + b - 2c|.
inline int PaethOf(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// Byte i of the row under filter `type`: x is row[i], a the byte one pixel
// before it (0 in the first pixel), b the one above, c the one above a.
inline uint8_t Filtered(int type, int x, int a, int b, int c) {
    switch (type) {
    case 0:
        return uint8_t(x);
    case 1:
        return uint8_t(x - a);
    case 2:
        return uint8_t(x - b);
    case 3:
        return uint8_t(x - ((a + b) >> 1));
    default:
        return uint8_t(x - PaethOf(a, b, c));
    }
}

// The filtered row (filter type byte first) of `row` after `prev` (zeros for
// the first row). The type is chosen per row as libpng does by default: the
// one whose bytes, read as signed, have the smallest sum of magnitudes. The
// sums are taken first without storing any candidate, then only the chosen
// filter is written.
void FilterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out) {
    const size_t lead = std::min(n, size_t(bpp));
    uint64_t sum[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < lead; ++i)
        for (int t = 0; t < 5; ++t)
            sum[t] += Magnitude(Filtered(t, row[i], 0, prev[i], 0));
    // Blocks short enough for 32-bit sums (at most 128 a byte).
    constexpr size_t kBlock = size_t(1) << 24;
    for (size_t from = lead; from < n; from += kBlock) {
        const size_t to = std::min(n, from + kBlock);
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        for (size_t i = from; i < to; ++i) {
            const int x = row[i], a = row[i - size_t(bpp)], b = prev[i], c = prev[i - size_t(bpp)];
            s0 += Magnitude(uint8_t(x));
            s1 += Magnitude(uint8_t(x - a));
            s2 += Magnitude(uint8_t(x - b));
            s3 += Magnitude(uint8_t(x - ((a + b) >> 1)));
            s4 += Magnitude(uint8_t(x - PaethOf(a, b, c)));
        }
        sum[0] += s0;
        sum[1] += s1;
        sum[2] += s2;
        sum[3] += s3;
        sum[4] += s4;
    }
    int best = 0;
    for (int t = 1; t < 5; ++t)
        if (sum[t] < sum[best])
            best = t;
    out[0] = uint8_t(best);
    uint8_t* dst = out + 1;
    for (size_t i = 0; i < lead; ++i)
        dst[i] = Filtered(best, row[i], 0, prev[i], 0);
    const uint8_t* a = row;  // one pixel behind: a[i - lead] is row[i - bpp]
    const uint8_t* c = prev; // likewise above
    switch (best) {
    case 0:
        std::memcpy(dst, row, n);
        break;
    case 1:
        for (size_t i = lead; i < n; ++i)
            dst[i] = uint8_t(row[i] - a[i - lead]);
        break;
    case 2:
        for (size_t i = lead; i < n; ++i)
            dst[i] = uint8_t(row[i] - prev[i]);
        break;
    case 3:
        for (size_t i = lead; i < n; ++i)
            dst[i] = uint8_t(row[i] - ((a[i - lead] + prev[i]) >> 1));
        break;
    default:
        for (size_t i = lead; i < n; ++i)
            dst[i] = uint8_t(row[i] - PaethOf(a[i - lead], prev[i], c[i - lead]));
        break;
    }
}

// Filters rows [first, end) into `out` (appended), packing each row and
// keeping the one before it.
void FilterRows(const SxImageRgbaBytes* image, const PngLayout& layout, int first, int end,
                std::vector<uint8_t>& out) {
    const size_t n = layout.rowBytes;
    std::vector<uint8_t> prev(n, 0), row(n);
    if (first > 0)
        PackRow(image, first - 1, layout.channels, prev.data());
    const size_t at = out.size();
    out.resize(at + size_t(end - first) * (n + 1));
    uint8_t* dst = out.data() + at;
    for (int y = first; y < end; ++y) {
        PackRow(image, y, layout.channels, row.data());
        FilterRow(row.data(), prev.data(), n, layout.channels, dst);
        dst += n + 1;
        std::swap(prev, row);
    }
}

// Deflates one piece: its filtered rows with the 32 KiB before them as the
// dictionary. `out` receives the raw deflate bytes (with the zlib header
// before piece 0); `adler` the Adler-32 of the piece's filtered bytes.
bool DeflatePiece(const SxImageRgbaBytes* image, const PngLayout& layout, int index,
                  std::vector<uint8_t>& out, uint32_t* adler, const std::string& name,
                  ImageStatus* status) {
    const int first = index * layout.rowsPerPiece;
    const int end = std::min(image->height, first + layout.rowsPerPiece);
    const bool last = index == layout.pieces - 1;
    const size_t stride = layout.rowBytes + 1;

    // The dictionary: the filtered rows that hold the last 32 KiB before this piece.
    std::vector<uint8_t> filtered;
    size_t dictionary = 0;
    if (first > 0) {
        const int back =
            int(std::min<size_t>(size_t(first), (kDeflateWindow + stride - 1) / stride));
        FilterRows(image, layout, first - back, first, filtered);
        dictionary = std::min(filtered.size(), kDeflateWindow);
    }
    const size_t dictionaryStart = filtered.size() - dictionary;
    const size_t pieceStart = filtered.size();
    FilterRows(image, layout, first, end, filtered);
    const size_t pieceBytes = filtered.size() - pieceStart;
    *adler = uint32_t(adler32(1L, filtered.data() + pieceStart, uInt(pieceBytes)));

    if (index == 0) {
        // CMF: deflate with a 32 KiB window; FLG: the default level, no
        // preset dictionary, check bits making CMF * 256 + FLG a multiple of 31.
        // (The level bits are informational only.)
        out.push_back(0x78);
        out.push_back(0x9C);
    }
    const size_t headerEnd = out.size();
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    const uint8_t* dictionaryBytes = filtered.data() + dictionaryStart;
    const uint8_t* pieceBytesStart = filtered.data() + pieceStart;

    // Appends the piece deflated with `strategy` to `dst`; `lazy` tunes the
    // match search down (short hash chains, matches of 32 good enough).
    auto deflateInto = [&](int strategy, bool lazy, std::vector<uint8_t>& dst) {
        z_stream z{};
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, strategy) != Z_OK)
            return Fail(status, ImageError::CannotWrite, name, "cannot write (not enough memory)");
        struct End {
            z_stream* z;
            ~End() { deflateEnd(z); }
        } end_{&z};
        if (lazy)
            deflateTune(&z, 4, 8, 32, 16);
        if (dictionary > 0 && deflateSetDictionary(&z, dictionaryBytes, uInt(dictionary)) != Z_OK)
            return Fail(status, ImageError::CannotWrite, name, "cannot write (deflate refused)");
        size_t produced = dst.size();
        dst.resize(produced + deflateBound(&z, uLong(pieceBytes)) + 16);
        z.next_in = const_cast<uint8_t*>(pieceBytesStart);
        z.avail_in = uInt(pieceBytes);
        for (;;) {
            z.next_out = dst.data() + produced;
            z.avail_out = uInt(dst.size() - produced);
            const int rc = deflate(&z, flush);
            produced = dst.size() - z.avail_out;
            if (rc == Z_STREAM_END || (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0 && !last))
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return Fail(status, ImageError::CannotWrite, name, "cannot write (deflate failed)");
            dst.resize(dst.size() * 2);
        }
        dst.resize(produced);
        return true;
    };

    // Filtered photo rows are mostly small residues that only Huffman coding
    // and runs shrink: run-length matching compresses them within a fraction
    // of a per cent of a full match search at a fifth of its time. Where the
    // runs already take the piece below half its size (flat areas, posterised
    // colours), repeated strings further back pay too, so the piece is also
    // deflated with a short match search and the smaller of the two is kept.
    // The choice depends on the piece's bytes alone, never on the threads.
    if (!deflateInto(Z_RLE, false, out))
        return false;
    if ((out.size() - headerEnd) * 2 < pieceBytes) {
        std::vector<uint8_t> matched;
        if (!deflateInto(Z_FILTERED, true, matched))
            return false;
        if (matched.size() < out.size() - headerEnd) {
            out.resize(headerEnd);
            out.insert(out.end(), matched.begin(), matched.end());
        }
    }
    return true;
}

void PutBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool WriteChunk(AtomicFile& file, const char type[4], const uint8_t* data, size_t size,
                ImageStatus* status) {
    uint8_t head[8];
    PutBigEndian32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, uInt(size));
    uint8_t tail[4];
    PutBigEndian32(tail, uint32_t(crc));
    return file.write(head, 8, status) && (size == 0 || file.write(data, size, status)) &&
           file.write(tail, 4, status);
}

// libpng's part: signature, IHDR and whatever precedes the image data.
__attribute__((noinline)) void WriteHeaderBody(png_structp png, png_infop info,
                                               const SxImageRgbaBytes* image, bool opaque,
                                               const PngContext* ctx) {
    png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (const FileExtras* x = ctx->fileExtras) {
        // The profile and metadata chunks go before the picture data.
        if (x->icc && !x->icc->empty())
            png_set_iCCP(png, info, "sRGB", PNG_COMPRESSION_TYPE_BASE, x->icc->data(),
                         png_uint_32(x->icc->size()));
        if (!x->exif.empty())
            png_set_eXIf_1(png, info, png_uint_32(x->exif.size()),
                           const_cast<png_bytep>(x->exif.data()));
        if (x->resolutionUnit) {
            // Pixels per metre.
            const double perMetre = x->resolutionUnit == 3 ? 100.0 : 100.0 / 2.54;
            auto ppm = [&](double v) {
                return png_uint_32(std::clamp(std::lround(v * perMetre), 1L, 2147483647L));
            };
            png_set_pHYs(png, info, ppm(x->xResolution), ppm(x->yResolution), PNG_RESOLUTION_METER);
        }
        png_text texts[2] = {};
        int count = 0;
        if (!x->xmp.empty()) {
            texts[count].compression = PNG_ITXT_COMPRESSION_NONE;
            texts[count].key = const_cast<png_charp>("XML:com.adobe.xmp");
            texts[count].text = const_cast<png_charp>(x->xmp.c_str());
            texts[count].itxt_length = x->xmp.size();
            texts[count].lang = const_cast<png_charp>("");
            texts[count].lang_key = const_cast<png_charp>("");
            ++count;
        }
        if (!ctx->iptcText.empty()) {
            texts[count].compression = PNG_TEXT_COMPRESSION_zTXt;
            texts[count].key = const_cast<png_charp>("Raw profile type iptc");
            texts[count].text = const_cast<png_charp>(ctx->iptcText.c_str());
            texts[count].text_length = ctx->iptcText.size();
            ++count;
        }
        if (count > 0)
            png_set_text(png, info, texts, count);
    }
    png_write_info(png, info);
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodePng(const uint8_t* data, size_t size,
                                            const std::string& name, ImageStatus* status,
                                            DecodeExtras* extras) {
    // The size is refused from the header itself, before libpng starts.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
        !CheckDimensions(BigEndian32(data + 16), BigEndian32(data + 20), name, status))
        return nullptr;
    if (size < 26) {
        Fail(status, ImageError::Truncated, name, "file is truncated");
        return nullptr;
    }
    {
        // The rows as stored (a filter byte and the packed samples each)
        // cannot be more than the file's bytes can inflate to.
        const uint64_t width = BigEndian32(data + 16), height = BigEndian32(data + 20);
        const unsigned depth = data[24], colourType = data[25];
        const unsigned channels = colourType == 2   ? 3
                                  : colourType == 4 ? 2
                                  : colourType == 6 ? 4
                                                    : 1;
        const uint64_t raw = height * (1 + (width * channels * depth + 7) / 8);
        if (raw / kMaxDeflateRatio > size) {
            Fail(status, ImageError::Truncated, name,
                 "file is damaged (its header announces " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels, more than its " + std::to_string(size) +
                     " bytes can hold)");
            return nullptr;
        }
    }

    PngContext ctx;
    ctx.name = &name;
    ctx.status = status;
    ctx.data = data;
    ctx.size = size;
    ctx.extras = extras;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
    if (!png) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ctx.image.reset();
        if (ctx.truncated)
            Fail(status, ImageError::Truncated, name, "file is truncated");
        else if (ctx.message.find("exceeds user limit") != std::string::npos)
            Fail(status, ImageError::TooLarge, name, "image too large (" + ctx.message + ")");
        else if (ctx.message.find("Out of memory") != std::string::npos ||
                 ctx.message.find("out of memory") != std::string::npos)
            Fail(status, ImageError::OutOfMemory, name, "not enough memory (" + ctx.message + ")");
        else
            Fail(status, ImageError::Truncated, name, "file is damaged (" + ctx.message + ")");
        return nullptr;
    }
    const int64_t limit = std::min<int64_t>(GetImageLoadOptions().maxPixels, 0x7FFFFFFF);
    png_set_user_limits(png, png_uint_32(limit), png_uint_32(limit));
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_set_read_fn(png, &ctx, ReadBytes);
    DecodeBody(png, info, &ctx);
    png_destroy_read_struct(&png, &info, nullptr);
    if (ctx.refused)
        return nullptr;
    ConvertToSrgb(ctx.image.get(), extras);
    extras->icc.clear();
    Succeed(status);
    return std::move(ctx.image);
}

bool EncodePng(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
               const FileExtras* extras, WorkProgress* progress) {
    const bool opaque = IsOpaque(image);
    {
        PngContext ctx;
        ctx.name = &file.path();
        ctx.status = status;
        ctx.file = &file;
        ctx.fileExtras = extras;
        if (extras && !extras->iptc.empty())
            ctx.iptcText = RawProfileText("iptc", extras->iptc);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
        if (!png)
            return Fail(status, ImageError::CannotWrite, file.path(),
                        "cannot write (not enough memory)");
        png_infop info = png_create_info_struct(png);
        if (!info) {
            png_destroy_write_struct(&png, nullptr);
            return Fail(status, ImageError::CannotWrite, file.path(),
                        "cannot write (not enough memory)");
        }
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            if (!ctx.writeFailed)
                Fail(status, ImageError::CannotWrite, file.path(),
                     "cannot write (" + ctx.message + ")");
            return false;
        }
        png_set_write_fn(png, &ctx, WriteBytes, Flush);
        WriteHeaderBody(png, info, image, opaque, &ctx);
        png_destroy_write_struct(&png, &info);
    }

    const PngLayout layout = PlanPng(image, opaque);
    std::vector<uint32_t> adlers(size_t(layout.pieces), 1);
    uint32_t adler = 1;
    PieceJob job;
    job.count = layout.pieces;
    job.compress = [&](int index, std::vector<uint8_t>& out, ImageStatus* why) {
        return DeflatePiece(image, layout, index, out, &adlers[size_t(index)], file.path(), why);
    };
    job.write = [&](int index, const std::vector<uint8_t>& bytes, ImageStatus* why) {
        const int first = index * layout.rowsPerPiece;
        const int rows = std::min(layout.rowsPerPiece, image->height - first);
        adler = uint32_t(adler32_combine(adler, adlers[size_t(index)],
                                         z_off_t(size_t(rows) * (layout.rowBytes + 1))));
        if (index + 1 < layout.pieces)
            return WriteChunk(file, "IDAT", bytes.data(), bytes.size(), why);
        // The last piece carries the stream's checksum.
        std::vector<uint8_t> tail(bytes);
        tail.resize(tail.size() + 4);
        PutBigEndian32(tail.data() + bytes.size(), adler);
        return WriteChunk(file, "IDAT", tail.data(), tail.size(), why);
    };
    job.rowsOf = [&](int index) {
        return int64_t(std::min(layout.rowsPerPiece, image->height - index * layout.rowsPerPiece));
    };
    if (!CompressPiecesInOrder(job, file.path(), status, progress))
        return false;
    return WriteChunk(file, "IEND", nullptr, 0, status);
}

} // namespace codec
