// PNG through libpng: every colour type, bit depth and interlacing expanded
// to 8-bit ARGB, then premultiplied; written as 8-bit RGB when every pixel is
// opaque, else 8-bit RGBA (straight alpha, as PNG defines it).
//
// libpng's errors longjmp back to the caller; everything with a destructor
// lives in a context outside the jump's reach.
#include "CodecInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <png.h>

namespace codec {
namespace {

struct PngContext {
    const std::string* name = nullptr;
    ImageStatus* status = nullptr;
    // reading
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool truncated = false;
    // writing
    AtomicFile* file = nullptr;
    bool writeFailed = false;
    std::unique_ptr<SxImageRgbaBytes> image;
    std::vector<png_bytep> rows;
    DecodeExtras* extras = nullptr;
    const FileExtras* fileExtras = nullptr;
    std::string iptcText; // the IPTC datasets as a raw-profile text
    // Set when DecodeBody gives up by returning instead of through a libpng error; the status is
    // already filled in by then.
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

// Must not return to libpng, so the text is stored first and the jump comes last.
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

// The fewest bytes of compressed data that can hold `raw` bytes: deflate
// packs at most 258 bytes into about two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;

void ReadBytes(png_structp png, png_bytep out, size_t n) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    // pos never passes size, so the subtraction cannot wrap, whereas pos + n could. With size 100
    // and pos 96, a request for 8 bytes finds 4 and fails; libpng expects the full count or an
    // error.
    if (ctx->size - ctx->pos < n) {
        ctx->truncated = true;
        png_error(png, "file is truncated");
    }
    std::memcpy(out, ctx->data + ctx->pos, n);
    ctx->pos += n;
}

void WriteBytes(png_structp png, png_bytep in, size_t n) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (!ctx->file->Write(in, n, ctx->status)) {
        ctx->writeFailed = true;
        png_error(png, "write failed");
    }
}

// Passed explicitly because libpng replaces a null flush function with one that treats the io
// pointer as a FILE*.
void Flush(png_structp) {}

// Bytes 00 00 01 00 give 256. Each byte is widened before its shift, so a first byte of 0x80 or
// more does not overflow a signed int.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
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
    const bool hasAlpha =
        (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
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
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif)
        ctx->extras->orientation = ExifBlockOrientation(exif, exifLength);
    png_charp iccName = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_iCCP(png, info, &iccName, &compression, &icc, &iccLength) && icc)
        ctx->extras->icc.assign(icc, icc + iccLength);
}

__attribute__((noinline)) void EncodeBody(png_structp png, png_infop info,
                                          const SxImageRgbaBytes* image, PngContext* ctx) {
    const bool opaque = IsOpaque(image);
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
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_BEFORE); // drops the leading alpha byte
    else
        png_set_swap_alpha(png); // ARGB in memory, RGBA in the file
    ctx->rows.resize(size_t(image->height));
    for (int y = 0; y < image->height; ++y)
        ctx->rows[size_t(y)] = reinterpret_cast<png_bytep>(image->GetRowPtr(y));
    png_write_image(png, ctx->rows.data());
    png_write_end(png, nullptr);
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
    // Straight colours convert exactly; premultiplied ones would first have
    // to be undone.
    ConvertToSrgb(ctx.image.get(), extras);
    extras->icc.clear();
    PremultiplyInPlace(ctx.image.get());
    Succeed(status);
    return std::move(ctx.image);
}

bool EncodePng(const SxImageRgbaBytes* image, AtomicFile& file, ImageStatus* status,
               const FileExtras* extras) {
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
    EncodeBody(png, info, image, &ctx);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace codec
