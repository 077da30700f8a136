// JPEG through libjpeg(-turbo): decoding straight into the ARGB buffer,
// CMYK (plain and Adobe-inverted) converted by hand, and encoding from ARGB.
//
// libjpeg reports errors through error_exit, which must not return: ours
// longjmps back to the caller. Everything with a destructor lives outside the
// jump's reach (in the Context), so the jump skips no destructor.
#include "CodecInternal.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace codec {
namespace {

// A hostile progressive file can carry tens of thousands of tiny scans that
// each cost a pass over the whole coefficient buffer; real files have < 100.
constexpr int kMaxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    ImageError code = ImageError::Truncated;
    bool sawEnd = false; // the source ran out of data
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    if (err->sawEnd && cinfo->is_decompressor) {
        // Whatever libjpeg makes of the missing rest ("no image", a bad
        // marker), the cause is that the file stops early.
        err->code = ImageError::Truncated;
        std::snprintf(err->message, sizeof err->message, "file is truncated");
        std::longjmp(err->jump, 1);
    }
    switch (cinfo->err->msg_code) {
    case JERR_IMAGE_TOO_BIG:
        err->code = ImageError::TooLarge;
        if (cinfo->is_decompressor) {
            auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
            std::snprintf(err->message, sizeof err->message, "%u x %u pixels, limit %ld pixels a side",
                          unsigned(d->image_width), unsigned(d->image_height), JPEG_MAX_DIMENSION);
        }
        break;
    case JERR_OUT_OF_MEMORY: err->code = ImageError::OutOfMemory; break;
    case JERR_BAD_IN_COLORSPACE:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION: err->code = ImageError::Unsupported; break;
    default: break; // damaged data, or a code set before raising
    }
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->num_warnings++;
    // Reaching the end of the data is only a warning to libjpeg: the reader
    // looks ahead, and some cameras leave out the end marker. The file is
    // truncated when the decoder then still needs data for its pixels (it
    // would pad the picture with grey).
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        err->sawEnd = true;
    } else if (cinfo->err->msg_code == JWRN_HIT_MARKER && err->sawEnd) {
        err->code = ImageError::Truncated;
        std::snprintf(err->message, sizeof err->message, "file is truncated");
        std::longjmp(err->jump, 1);
    }
}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        err->code = ImageError::Truncated;
        std::snprintf(err->message, sizeof err->message, "file is damaged (more than %d scans)", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

void InstallErrors(ErrorManager& err) {
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.emit_message = OnMessage;
}

// ---------------------------------------------------------------------------
// Decoding

struct DecodeContext {
    const std::string* name;
    ImageStatus* status;
    std::unique_ptr<SxImageRgbaBytes> image;
    bool refused = false; // status already filled by a check
};

// CMYK samples as libjpeg delivers them (bytes C, M, Y, K) to A, R, G, B in
// place. Adobe's files store the inks inverted (255 = no ink).
void CmykRowToArgb(uint8_t* row, int width, bool inverted) {
    for (int x = 0; x < width; ++x) {
        uint8_t* p = row + x * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        p[0] = 255;
        p[1] = uint8_t((c * k + 127) / 255);
        p[2] = uint8_t((m * k + 127) / 255);
        p[3] = uint8_t((y * k + 127) / 255);
    }
}

__attribute__((noinline)) void DecodeBody(j_decompress_ptr cinfo, const uint8_t* data, size_t size,
                                          DecodeContext* ctx) {
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    if (!CheckDimensions(cinfo->image_width, cinfo->image_height, *ctx->name, ctx->status)) {
        ctx->refused = true;
        return;
    }
    bool cmyk = false;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr: cinfo->out_color_space = JCS_EXT_ARGB; break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        Fail(ctx->status, ImageError::Unsupported, *ctx->name,
             "unsupported JPEG variant (" + std::to_string(cinfo->num_components) + " colour components)");
        ctx->refused = true;
        return;
    }
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4) {
        Fail(ctx->status, ImageError::Unsupported, *ctx->name, "unsupported JPEG variant");
        ctx->refused = true;
        return;
    }
    ctx->image = NewBuffer(int32_t(cinfo->output_width), int32_t(cinfo->output_height), *ctx->name, ctx->status);
    if (!ctx->image) {
        ctx->refused = true;
        return;
    }
    SxImageRgbaBytes* image = ctx->image.get();
    const bool inverted = cinfo->saw_Adobe_marker;
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(image->GetRowPtr(int(first + i)));
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
        if (cmyk)
            for (JDIMENSION i = 0; i < got; ++i) CmykRowToArgb(rows[i], image->width, inverted);
        if (got == 0) break;
    }
    jpeg_finish_decompress(cinfo);
}

// ---------------------------------------------------------------------------
// Encoding

struct Destination {
    jpeg_destination_mgr mgr;
    AtomicFile* file;
    ImageStatus* status;
    bool failed = false;
    int quality = 100;
    bool fullChroma = true; // quality 1.0: no chroma subsampling
    std::vector<JOCTET> buffer;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->mgr.next_output_byte = d->buffer.data();
    d->mgr.free_in_buffer = d->buffer.size();
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->file->Write(d->buffer.data(), d->buffer.size(), d->status)) {
        d->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    d->mgr.next_output_byte = d->buffer.data();
    d->mgr.free_in_buffer = d->buffer.size();
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const size_t used = d->buffer.size() - d->mgr.free_in_buffer;
    if (used > 0 && !d->file->Write(d->buffer.data(), used, d->status)) {
        d->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

__attribute__((noinline)) void EncodeBody(j_compress_ptr cinfo, const SxImageRgbaBytes* image, int quality,
                                          bool fullChroma) {
    cinfo->image_width = JDIMENSION(image->width);
    cinfo->image_height = JDIMENSION(image->height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_ARGB; // alpha is ignored: JPEG has none
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (fullChroma) {
        // The highest quality keeps full colour resolution (4:4:4).
        for (int c = 0; c < cinfo->num_components; ++c) {
            cinfo->comp_info[c].h_samp_factor = 1;
            cinfo->comp_info[c].v_samp_factor = 1;
        }
    }
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[16];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION first = cinfo->next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(image->GetRowPtr(int(first + i)));
        jpeg_write_scanlines(cinfo, rows, count);
    }
    jpeg_finish_compress(cinfo);
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeJpeg(const uint8_t* data, size_t size, const std::string& name,
                                             ImageStatus* status) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress{};
    DecodeContext ctx{&name, status, nullptr};
    cinfo.err = &err.mgr;
    InstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        ctx.image.reset();
        std::string reason = err.message;
        if (err.code == ImageError::Truncated && reason != "file is truncated" &&
            reason.rfind("file is damaged", 0) != 0)
            reason = "file is damaged (" + reason + ")";
        else if (err.code == ImageError::Unsupported)
            reason = "unsupported JPEG variant (" + reason + ")";
        else if (err.code == ImageError::TooLarge)
            reason = "image too large (" + reason + ")";
        else if (err.code == ImageError::OutOfMemory)
            reason = "not enough memory (" + reason + ")";
        Fail(status, err.code, name, reason);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    // Bounds libjpeg's own working memory (the progressive coefficient buffer
    // is up to 8 bytes a pixel).
    cinfo.mem->max_memory_to_use = long(std::min<int64_t>(GetImageLoadOptions().maxPixels, int64_t(1) << 36) * 8 +
                                        (int64_t(256) << 20));
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    DecodeBody(&cinfo, data, size, &ctx);
    jpeg_destroy_decompress(&cinfo);
    if (ctx.refused) return nullptr;
    Succeed(status);
    return std::move(ctx.image);
}

bool EncodeJpeg(const SxImageRgbaBytes* image, AtomicFile& file, float quality, ImageStatus* status) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest;
    dest.quality = quality < 1.0f ? std::clamp(int(std::lround(double(quality) * 100.0)), 1, 100) : 100;
    dest.fullChroma = !(quality < 1.0f);
    dest.file = &file;
    dest.status = status;
    dest.buffer.resize(1 << 20);
    dest.mgr.init_destination = InitDestination;
    dest.mgr.empty_output_buffer = EmptyOutput;
    dest.mgr.term_destination = TermDestination;
    cinfo.err = &err.mgr;
    InstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        if (!dest.failed) Fail(status, ImageError::CannotWrite, file.path(), std::string("cannot write (") + err.message + ")");
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.mgr;
    EncodeBody(&cinfo, image, dest.quality, dest.fullChroma);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace codec
