// JPEG through libjpeg(-turbo): decoding straight into the ARGB buffer,
// CMYK (plain and Adobe-inverted) converted by hand, and encoding from ARGB
// (large pictures in bands on every core, stitched into one file).
//
// libjpeg reports errors through error_exit, which must not return: ours
// longjmps back to the caller. Everything with a destructor lives outside the
// jump's reach (in the Context), so the jump skips no destructor.
#include "CodecInternal.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace codec {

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
            std::snprintf(err->message, sizeof err->message,
                          "%u x %u pixels, limit %ld pixels a side", unsigned(d->image_width),
                          unsigned(d->image_height), JPEG_MAX_DIMENSION);
        }
        break;
    case JERR_OUT_OF_MEMORY:
        err->code = ImageError::OutOfMemory;
        break;
    case JERR_BAD_IN_COLORSPACE:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
        err->code = ImageError::Unsupported;
        break;
    default:
        break; // damaged data, or a code set before raising
    }
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->num_warnings++;
    // Reaching the end of the data is only a warning to libjpeg: the reader
    // looks ahead, and some cameras leave out the end marker. What tells of
    // missing pixels is the entropy decoder needing bits that are not there
    // (it would pad the picture with grey), and data that cannot be decoded.
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
        err->sawEnd = true;
        return;
    case JWRN_HIT_MARKER:
        err->code = ImageError::Truncated;
        std::snprintf(err->message, sizeof err->message, "file is truncated");
        std::longjmp(err->jump, 1);
    case JWRN_HUFF_BAD_CODE: // codes no table defines
    case JWRN_MUST_RESYNC:   // a marker where a restart marker belongs
        err->code = ImageError::Truncated;
        (*cinfo->err->format_message)(cinfo, err->message);
        std::longjmp(err->jump, 1);
    default:
        // An odd marker, version or scan header, or stray bytes between
        // segments: the pixels are all there.
        return;
    }
}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        err->code = ImageError::Truncated;
        std::snprintf(err->message, sizeof err->message, "file is damaged (more than %d scans)",
                      kMaxScans);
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
    DecodeExtras* extras;
    std::unique_ptr<SxImageRgbaBytes> image;
    std::unique_ptr<RowConverter> converter; // colours to sRGB as rows arrive
    bool refused = false;                    // status already filled by a check
    RowFeed* feed = nullptr;                 // told about the buffer and each band of rows
};

// Every block of a Huffman-coded picture costs at least one bit of data, so a
// header may not announce more blocks than the file has bits. Arithmetic
// coding adapts until a block of one flat colour costs a tiny fraction of a
// bit (a 125-byte file can describe 20000 x 20000 grey pixels), so no bound
// from the coding itself limits it; it is held to 64 blocks a bit, which
// leaves any picture with detail in it far inside, and keeps the memory a
// small file can ask for in proportion to its size.
constexpr uint64_t kArithmeticBlocksPerBit = 64;

bool HeaderFitsData(j_decompress_ptr cinfo, size_t size) {
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        blocks += uint64_t(cinfo->comp_info[c].width_in_blocks) *
                  uint64_t(cinfo->comp_info[c].height_in_blocks);
    const uint64_t perBit = cinfo->arith_code ? kArithmeticBlocksPerBit : 1;
    return blocks / 8 / perBit <= uint64_t(size);
}

// Whether every coefficient of every component arrived in some scan; a
// progressive file cut after its first scans has only the coarse ones.
bool AllCoefficientsArrived(j_decompress_ptr cinfo) {
    if (!cinfo->progressive_mode || !cinfo->coef_bits)
        return true;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] < 0)
                return false;
    return true;
}

// The EXIF orientation and the colour profile from the saved markers. A
// camera that recorded its wide-gamut option in the EXIF alone gets that
// option's profile (a profile in the file comes first).
void ReadExtras(j_decompress_ptr cinfo, DecodeExtras* extras) {
    bool cameraWide = false;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            extras->orientation = ExifBlockOrientation(m->data, m->data_length);
            cameraWide = ExifBlockSaysCameraWideRgb(m->data, m->data_length);
            break;
        }
    JOCTET* icc = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &length) && icc) {
        extras->icc.assign(icc, icc + length);
        std::free(icc);
    } else if (cameraWide && cinfo->jpeg_color_space != JCS_CMYK &&
               cinfo->jpeg_color_space != JCS_YCCK && cinfo->jpeg_color_space != JCS_GRAYSCALE) {
        extras->icc = CameraWideRgbProfile();
    }
}

// Whether the decoded rows, once the row converter has converted them (when
// it runs), are the picture's final pixels: no turning upright and no CMYK
// conversion follows the decode. A grey profile is applied after the decode,
// so it counts as a later step, and so is any profile left on CMYK samples
// turned into RGB in the decode (the row converter runs on RGB data only).
bool RowsFinalOnceConverted(const DecodeExtras& extras, bool cmykToRgb) {
    if (extras.rawCmyk || (cmykToRgb && !extras.icc.empty()))
        return false;
    if (GetImageLoadOptions().applyOrientation && extras.orientation != 1)
        return false;
    const std::vector<uint8_t>& icc = extras.icc;
    return !(icc.size() >= 20 && std::memcmp(icc.data() + 16, "GRAY", 4) == 0);
}

// The colour space libjpeg writes in: ARGB, or CMYK (*cmyk) for this
// decoder to convert or keep; false (refused) for any other.
bool ChooseOutputSpace(j_decompress_ptr cinfo, DecodeContext* ctx, bool* cmyk) {
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo->out_color_space = JCS_EXT_ARGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        *cmyk = true;
        break;
    default:
        Fail(ctx->status, ImageError::Unsupported, *ctx->name,
             "unsupported JPEG variant (" + std::to_string(cinfo->num_components) +
                 " colour components)");
        ctx->refused = true;
        return false;
    }
    return true;
}

// Scanlines 16 at a time straight into the buffer, CMYK turned to ARGB,
// each band handed to the converter or announced as it is final.
void ReadScanlines(j_decompress_ptr cinfo, DecodeContext* ctx, SxImageRgbaBytes* image, bool cmyk,
                   bool inverted) {
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(image->GetRowPtr(int(first + i)));
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
        if (cmyk)
            for (JDIMENSION i = 0; i < got; ++i)
                CmykRowToArgb(rows[i], image->width, inverted);
        if (got == 0)
            break;
        if (ctx->converter)
            ctx->converter->rowsReady(int(cinfo->output_scanline));
        else if (ctx->feed)
            ctx->feed->advance(int32_t(first + got));
    }
}

__attribute__((noinline)) void DecodeBody(j_decompress_ptr cinfo, const uint8_t* data, size_t size,
                                          DecodeContext* ctx) {
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    if (!CheckDimensions(cinfo->image_width, cinfo->image_height, *ctx->name, ctx->status)) {
        ctx->refused = true;
        return;
    }
    if (!HeaderFitsData(cinfo, size)) {
        Fail(ctx->status, ImageError::Truncated, *ctx->name,
             "file is damaged (its header announces " + std::to_string(cinfo->image_width) + " x " +
                 std::to_string(cinfo->image_height) + " pixels, more than its " +
                 std::to_string(size) + " bytes can hold)");
        ctx->refused = true;
        return;
    }
    ReadExtras(cinfo, ctx->extras);
    ctx->extras->colours =
        cinfo->jpeg_color_space == JCS_GRAYSCALE ? SourceColours::Grey
        : cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK
            ? SourceColours::Cmyk
            : SourceColours::Rgb;
    bool cmyk = false;
    if (!ChooseOutputSpace(cinfo, ctx, &cmyk))
        return;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);
    // A progressive picture has been read whole by now.
    if (!AllCoefficientsArrived(cinfo)) {
        Fail(ctx->status, ImageError::Truncated, *ctx->name,
             "file is truncated (scans of the picture are missing)");
        ctx->refused = true;
        return;
    }
    if (cinfo->output_components != 4) {
        Fail(ctx->status, ImageError::Unsupported, *ctx->name, "unsupported JPEG variant");
        ctx->refused = true;
        return;
    }
    ctx->image = NewBuffer(int32_t(cinfo->output_width), int32_t(cinfo->output_height), *ctx->name,
                           ctx->status);
    if (!ctx->image) {
        ctx->refused = true;
        return;
    }
    SxImageRgbaBytes* image = ctx->image.get();
    const bool inverted = cinfo->saw_Adobe_marker;
    // With a CMYK profile the samples stay as they are for it to convert.
    if (cmyk && IsUsableCmykProfile(ctx->extras->icc)) {
        ctx->extras->rawCmyk = true;
        ctx->extras->cmykInverted = inverted;
        cmyk = false;
    }
    // Rows are announced as they become final: as they are decoded, or, with a
    // profile to convert from, as the converter finishes them.
    RowFeed* feed = ctx->extras->feed && RowsFinalOnceConverted(*ctx->extras, cmyk)
                        ? ctx->extras->feed
                        : nullptr;
    if (feed) {
        ctx->feed = feed;
        ctx->extras->rowsAnnounced = true;
        feed->start(image);
    }
    if (!cmyk)
        ctx->converter = RowConverter::start(image, ctx->extras, feed);
    ReadScanlines(cinfo, ctx, image, cmyk, inverted);
    jpeg_finish_decompress(cinfo);
    if (ctx->converter)
        ctx->converter->finish();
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
    std::vector<JOCTET> segment; // the metadata segment being written
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->mgr.next_output_byte = d->buffer.data();
    d->mgr.free_in_buffer = d->buffer.size();
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->file->write(d->buffer.data(), d->buffer.size(), d->status)) {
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
    if (used > 0 && !d->file->write(d->buffer.data(), used, d->status)) {
        d->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Every compressor of a file, whole or band, is set up here, so the bands of
// a large picture share the whole picture's quantisation and Huffman tables.
void ConfigureCompressor(j_compress_ptr cinfo, int width, int height, int quality,
                         bool fullChroma) {
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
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
    // The standard Huffman tables (the library's default, set explicitly
    // because the bands rely on it): tables fitted to each band's statistics would differ
    // from band to band, and one file has one set.
    cinfo->optimize_coding = FALSE;
}

// The JFIF header's density: the print resolution, as the EXIF gives it.
void SetDensity(j_compress_ptr cinfo, const FileExtras* extras) {
    if (!extras || !extras->resolutionUnit)
        return;
    cinfo->density_unit = extras->resolutionUnit == 3 ? 2 : 1;
    cinfo->X_density = uint16_t(std::clamp(std::lround(extras->xResolution), 1L, 65535L));
    cinfo->Y_density = uint16_t(std::clamp(std::lround(extras->yResolution), 1L, 65535L));
}

// The profile and metadata segments, right after the compressor's own
// header: EXIF (APP1), XMP (APP1), IPTC (APP13 in Photoshop's resource
// block) and the ICC profile (APP2). A block too large for one segment is
// left out rather than split (EXIF is kept below the limit when prepared).
// `segment` is the caller's, outside the reach of the error jump.
void WriteExtras(j_compress_ptr cinfo, const FileExtras* extras, std::vector<JOCTET>& segment) {
    if (!extras)
        return;
    constexpr size_t kMaxSegment = 65533;
    static const JOCTET kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (!extras->exif.empty() && extras->exif.size() + sizeof kExif <= kMaxSegment) {
        segment.assign(kExif, kExif + sizeof kExif);
        segment.insert(segment.end(), extras->exif.begin(), extras->exif.end());
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, segment.data(), unsigned(segment.size()));
    }
    static const char kXmpName[] = "http://ns.adobe.com/xap/1.0/"; // with its NUL
    static_assert(sizeof kXmpName == 65533 - kMaxJpegXmp);
    if (!extras->xmp.empty() && extras->xmp.size() <= kMaxJpegXmp) {
        segment.assign(kXmpName, kXmpName + sizeof kXmpName);
        segment.insert(segment.end(), extras->xmp.begin(), extras->xmp.end());
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, segment.data(), unsigned(segment.size()));
    }
    if (!extras->iptc.empty() && extras->iptc.size() + 28 <= kMaxSegment) {
        static const char kPhotoshop[] = "Photoshop 3.0"; // with its NUL
        const size_t n = extras->iptc.size();
        // Resource 0x0404 (IPTC), an empty name, the size, the data padded to even.
        const JOCTET header[] = {'8',
                                 'B',
                                 'I',
                                 'M',
                                 0x04,
                                 0x04,
                                 0,
                                 0,
                                 JOCTET(n >> 24),
                                 JOCTET(n >> 16),
                                 JOCTET(n >> 8),
                                 JOCTET(n)};
        segment.assign(kPhotoshop, kPhotoshop + sizeof kPhotoshop);
        segment.insert(segment.end(), header, header + sizeof header);
        segment.insert(segment.end(), extras->iptc.begin(), extras->iptc.end());
        if (n % 2)
            segment.push_back(0);
        jpeg_write_marker(cinfo, JPEG_APP0 + 13, segment.data(), unsigned(segment.size()));
    }
    if (extras->icc && !extras->icc->empty())
        jpeg_write_icc_profile(cinfo, extras->icc->data(), unsigned(extras->icc->size()));
}

// False when the progress was cancelled before the last row.
__attribute__((noinline)) bool EncodeBody(j_compress_ptr cinfo, const SxImageRgbaBytes* image,
                                          int quality, bool fullChroma, const FileExtras* extras,
                                          std::vector<JOCTET>& segment, WorkProgress* progress) {
    ConfigureCompressor(cinfo, image->width, image->height, quality, fullChroma);
    SetDensity(cinfo, extras);
    jpeg_start_compress(cinfo, TRUE);
    WriteExtras(cinfo, extras, segment);
    JSAMPROW rows[16];
    while (cinfo->next_scanline < cinfo->image_height) {
        if (progress && progress->cancelled())
            return false;
        const JDIMENSION first = cinfo->next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(image->GetRowPtr(int(first + i)));
        jpeg_write_scanlines(cinfo, rows, count);
        if (progress)
            progress->advance(count);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// ---------------------------------------------------------------------------
// Encoding a large picture in bands
//
// The picture is cut into bands of whole MCU rows; each band is compressed by
// its own compressor on whichever worker takes it, and the bands are stitched
// into one baseline file: band 0's headers (with the whole picture's height in
// SOF0 and a DRI segment declaring one restart interval per band), each band's
// entropy-coded data with RSTn markers between them (n = band index mod 8),
// and EOI. A band starts with fresh DC predictions, exactly as a restart
// interval does, and its blocks, their quantisation and the standard Huffman
// tables are those of a single pass, so the file is the one the library
// writes itself with that restart interval and decodes to the same pixels as
// a file without restarts. The bands follow from the picture's size and the
// quality alone, never from the thread count, and so do the bytes.

// Smaller pictures take one pass: the bands would not pay for themselves.
constexpr int64_t kBandedMinPixels = 4'000'000;
// About this many pixels a band: tens of bands for a camera photo, enough to
// keep every core busy to the end of the picture.
constexpr int64_t kBandPixels = 512 * 1024;
// The DRI segment holds the restart interval in 16 bits.
constexpr int64_t kMaxRestartInterval = 65535;

struct BandLayout {
    int rowsPerBand = 0; // a multiple of the MCU height; the last band may be shorter
    int bands = 0;
    unsigned restartInterval = 0; // MCUs per band
};

BandLayout PlanBands(int width, int height, bool fullChroma) {
    // jpeg_set_defaults samples luma 2 x 2 against chroma below the highest
    // quality (16 x 16 pixel MCUs); 4:4:4 has 8 x 8 MCUs.
    const int mcuSize = fullChroma ? 8 : 16;
    const int64_t mcuColumns = (int64_t(width) + mcuSize - 1) / mcuSize;
    const int64_t mcuRows = std::clamp<int64_t>(kBandPixels / (int64_t(width) * mcuSize), 1,
                                                kMaxRestartInterval / mcuColumns);
    BandLayout layout;
    layout.rowsPerBand = int(mcuRows * mcuSize);
    layout.bands = int((int64_t(height) + layout.rowsPerBand - 1) / layout.rowsPerBand);
    layout.restartInterval = unsigned(mcuColumns * mcuRows);
    return layout;
}

bool UseBands(const SxImageRgbaBytes* image) {
    // Beyond the format's limit the single pass reports the error; bands would
    // each be small enough and hide it.
    return image->pixelCount() >= kBandedMinPixels && image->width <= JPEG_MAX_DIMENSION &&
           image->height <= JPEG_MAX_DIMENSION;
}

// One band's compressed file, grown by doubling.
struct Band {
    std::unique_ptr<JOCTET[]> bytes;
    size_t size = 0;
    size_t capacity = 0;
    bool ready = false;
};

struct BandDestination {
    jpeg_destination_mgr mgr;
    Band* band = nullptr;
    size_t firstCapacity = 0;
};

void GrowBand(j_compress_ptr cinfo, size_t capacity) {
    auto* d = reinterpret_cast<BandDestination*>(cinfo->dest);
    Band& band = *d->band;
    // A plain pointer until the jump is behind us: nothing with a destructor
    // may be skipped by it.
    JOCTET* bigger = new (std::nothrow) JOCTET[capacity];
    if (!bigger)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    if (band.size > 0)
        std::memcpy(bigger, band.bytes.get(), band.size);
    band.bytes.reset(bigger);
    band.capacity = capacity;
    d->mgr.next_output_byte = band.bytes.get() + band.size;
    d->mgr.free_in_buffer = band.capacity - band.size;
}

void InitBand(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<BandDestination*>(cinfo->dest);
    Band& band = *d->band;
    band.size = 0;
    if (band.capacity < d->firstCapacity) {
        GrowBand(cinfo, d->firstCapacity);
        return;
    }
    d->mgr.next_output_byte = band.bytes.get();
    d->mgr.free_in_buffer = band.capacity;
}

boolean EmptyBand(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<BandDestination*>(cinfo->dest);
    d->band->size = d->band->capacity; // the library hands back a full buffer
    GrowBand(cinfo, d->band->capacity * 2);
    return TRUE;
}

void TermBand(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<BandDestination*>(cinfo->dest);
    d->band->size = d->band->capacity - d->mgr.free_in_buffer;
}

struct BandedEncode {
    const SxImageRgbaBytes* image = nullptr;
    int quality = 100;
    bool fullChroma = true;
    BandLayout layout;
    AtomicFile* file = nullptr;
    ImageStatus* status = nullptr;
    WorkProgress* progress = nullptr;
    const FileExtras* extras = nullptr; // written in band 0's header
    const MakeRows* makeRows = nullptr; // makes a band's rows as it compresses them
    std::vector<Band> bands;

    std::mutex lock;     // guards everything below, the file and status
    int nextToWrite = 0; // bands before it are in the file
    std::atomic<bool> failed{false};
    bool statusFilled = false; // by the file, or by a malformed band
    std::string error;         // the first compressor error's message
    // Buffers of bands already written, for the next bands: memory that is
    // already mapped and likely in cache, where a fresh one would fault in
    // every page.
    std::vector<Band> spares;
};

// Has the picture's maker make rows [first, first + rows); false (the encode
// failed) when it could not.
bool MakeBandRows(BandedEncode& job, int first, int rows) {
    bool made = false;
    try {
        made = (*job.makeRows)(first, rows);
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made) {
        std::lock_guard<std::mutex> hold(job.lock);
        if (!job.statusFilled)
            Fail(job.status, ImageError::CannotWrite, job.file->path(),
                 "cannot write (the picture could not be made)");
        job.statusFilled = true;
        job.failed = true;
    }
    return made;
}

// Compresses band `index`. Its rows are made (when the picture has a maker)
// a compressor's step of 16 rows at a time, just before the step reads them:
// the band's compression follows the maker down the band, so the rows are
// still in cache when they are compressed and, behind a decoder, the last
// band costs only its last step once the last rows arrive. False when the
// maker could not make them.
__attribute__((noinline)) bool EncodeBandBody(j_compress_ptr cinfo, BandedEncode& job, int index,
                                              std::vector<JOCTET>& segment) {
    const int first = index * job.layout.rowsPerBand;
    const int rows = std::min(job.layout.rowsPerBand, job.image->height - first);
    ConfigureCompressor(cinfo, job.image->width, rows, job.quality, job.fullChroma);
    if (index == 0)
        SetDensity(cinfo, job.extras);
    jpeg_start_compress(cinfo, TRUE);
    if (index == 0)
        WriteExtras(cinfo, job.extras, segment);
    JSAMPROW pointers[16];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION at = cinfo->next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->image_height - at);
        if (job.makeRows && !MakeBandRows(job, first + int(at), int(count))) {
            jpeg_abort_compress(cinfo);
            return false;
        }
        for (JDIMENSION i = 0; i < count; ++i)
            pointers[i] = reinterpret_cast<JSAMPROW>(job.image->GetRowPtr(first + int(at + i)));
        jpeg_write_scanlines(cinfo, pointers, count);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Where a band's own headers end: the offsets of its SOF0 and SOS segments
// and of the first entropy-coded byte. False when the bytes are not the
// SOI ... SOS ... EOI the compressor writes.
struct BandParts {
    size_t sof = 0, sos = 0, data = 0, end = 0;
};

bool SplitBand(const Band& band, BandParts* parts) {
    const JOCTET* p = band.bytes.get();
    const size_t n = band.size;
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[n - 2] != 0xFF || p[n - 1] != 0xD9)
        return false;
    bool sawSof = false;
    size_t at = 2;
    while (at + 4 <= n && p[at] == 0xFF) {
        const int marker = p[at + 1];
        const size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
        if (length < 2 || at + 2 + length > n - 2)
            return false;
        if (marker == 0xC0) {
            parts->sof = at;
            sawSof = true;
        } else if (marker == 0xDA) {
            parts->sos = at;
            parts->data = at + 2 + length;
            parts->end = n - 2;
            return sawSof;
        }
        at += 2 + length;
    }
    return false;
}

// Appends band `index` to the file (with band 0's headers first, the restart
// marker before every later band and EOI after the last).
bool WriteBand(BandedEncode& job, int index) {
    const Band& band = job.bands[size_t(index)];
    BandParts parts;
    if (!SplitBand(band, &parts))
        return Fail(job.status, ImageError::CannotWrite, job.file->path(),
                    "cannot write (the JPEG encoder wrote an unexpected band)");
    const JOCTET* p = band.bytes.get();
    if (index == 0) {
        std::vector<JOCTET> header(p, p + parts.sos);
        const unsigned height = unsigned(job.image->height);
        header[parts.sof + 5] = JOCTET(height >> 8);
        header[parts.sof + 6] = JOCTET(height & 0xFF);
        const unsigned ri = job.layout.restartInterval;
        const JOCTET dri[6] = {0xFF, 0xDD, 0x00, 0x04, JOCTET(ri >> 8), JOCTET(ri & 0xFF)};
        header.insert(header.end(), dri, dri + 6);
        header.insert(header.end(), p + parts.sos, p + parts.data);
        if (!job.file->write(header.data(), header.size(), job.status))
            return false;
    } else {
        const JOCTET rst[2] = {0xFF, JOCTET(0xD0 + (index - 1) % 8)};
        if (!job.file->write(rst, 2, job.status))
            return false;
    }
    if (!job.file->write(p + parts.data, parts.end - parts.data, job.status))
        return false;
    if (index == job.layout.bands - 1) {
        const JOCTET eoi[2] = {0xFF, 0xD9};
        if (!job.file->write(eoi, 2, job.status))
            return false;
    }
    return true;
}

// Marks band `index` compressed and writes every band that is now next in
// line, so that compressed bands wait in memory only while an earlier one is
// still being compressed.
void PublishBand(BandedEncode& job, int index) {
    std::lock_guard<std::mutex> hold(job.lock);
    job.bands[size_t(index)].ready = true;
    while (!job.failed && job.nextToWrite < job.layout.bands &&
           job.bands[size_t(job.nextToWrite)].ready) {
        if (!WriteBand(job, job.nextToWrite)) {
            job.statusFilled = true;
            job.failed = true;
            break;
        }
        Band& written = job.bands[size_t(job.nextToWrite)];
        job.spares.push_back(Band{std::move(written.bytes), 0, written.capacity, false});
        written = Band{nullptr, 0, 0, true};
        ++job.nextToWrite;
    }
}

// Compresses bands [begin, end) with one compressor, on the calling thread.
void EncodeBands(BandedEncode& job, int begin, int end) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    BandDestination dest;
    dest.mgr.init_destination = InitBand;
    dest.mgr.empty_output_buffer = EmptyBand;
    dest.mgr.term_destination = TermBand;
    // Two bytes a pixel: a grainy photo at the highest quality takes about 1.5.
    // Pages the band does not fill are never touched.
    dest.firstCapacity = size_t(job.layout.rowsPerBand) * size_t(job.image->width) * 2 + 4096;
    std::vector<JOCTET> segment; // outside the jump's reach, like the rest here
    cinfo.err = &err.mgr;
    InstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::lock_guard<std::mutex> hold(job.lock);
        if (job.error.empty())
            job.error = err.message;
        job.failed = true;
        return;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.mgr;
    for (int index = begin; index < end && !job.failed; ++index) {
        if (job.progress && job.progress->cancelled()) {
            job.failed = true;
            break;
        }
        dest.band = &job.bands[size_t(index)];
        {
            std::lock_guard<std::mutex> hold(job.lock);
            if (!job.spares.empty()) {
                *dest.band = std::move(job.spares.back());
                job.spares.pop_back();
            }
        }
        if (!EncodeBandBody(&cinfo, job, index, segment))
            break;
        PublishBand(job, index);
        if (job.progress)
            job.progress->advance(std::min(job.layout.rowsPerBand,
                                           job.image->height - index * job.layout.rowsPerBand));
    }
    jpeg_destroy_compress(&cinfo);
}

bool EncodeJpegBanded(const SxImageRgbaBytes* image, AtomicFile& file, int quality, bool fullChroma,
                      ImageStatus* status, const FileExtras* extras, WorkProgress* progress,
                      const MakeRows* makeRows) {
    BandedEncode job;
    job.extras = extras;
    job.progress = progress;
    job.image = image;
    job.makeRows = makeRows;
    job.quality = quality;
    job.fullChroma = fullChroma;
    job.layout = PlanBands(image->width, image->height, fullChroma);
    job.file = &file;
    job.status = status;
    job.bands.resize(size_t(job.layout.bands));
    ParallelRanges(job.layout.bands, 1,
                   [&job](int64_t begin, int64_t end) { EncodeBands(job, int(begin), int(end)); });
    if (WasCancelled(progress, file.path(), status))
        return false;
    if (job.failed) {
        if (!job.statusFilled)
            Fail(status, ImageError::CannotWrite, file.path(), "cannot write (" + job.error + ")");
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeJpeg(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress{};
    DecodeContext ctx{&name, status, extras, nullptr, nullptr};
    cinfo.err = &err.mgr;
    InstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        ctx.converter.reset(); // before the rows it works on go
        // Readers of the feed may still be reading rows already announced.
        if (ctx.feed)
            ctx.feed->finish(false, std::move(ctx.image));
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
    cinfo.mem->max_memory_to_use =
        long(std::min<int64_t>(GetImageLoadOptions().maxPixels, int64_t(1) << 36) * 8 +
             (int64_t(256) << 20));
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    DecodeBody(&cinfo, data, size, &ctx);
    jpeg_destroy_decompress(&cinfo);
    if (ctx.refused)
        return nullptr;
    Succeed(status);
    return std::move(ctx.image);
}

bool EncodeJpeg(const SxImageRgbaBytes* image, AtomicFile& file, float quality, ImageStatus* status,
                const FileExtras* extras, WorkProgress* progress, const MakeRows* makeRows) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest;
    dest.quality =
        quality < 1.0f ? std::clamp(int(std::lround(double(quality) * 100.0)), 1, 100) : 100;
    dest.fullChroma = !(quality < 1.0f);
    if (UseBands(image))
        return EncodeJpegBanded(image, file, dest.quality, dest.fullChroma, status, extras,
                                progress, makeRows);
    if (makeRows && !(*makeRows)(0, image->height))
        return Fail(status, ImageError::CannotWrite, file.path(),
                    "cannot write (the picture could not be made)");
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
        if (!dest.failed)
            Fail(status, ImageError::CannotWrite, file.path(),
                 std::string("cannot write (") + err.message + ")");
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.mgr;
    const bool finished =
        EncodeBody(&cinfo, image, dest.quality, dest.fullChroma, extras, dest.segment, progress);
    jpeg_destroy_compress(&cinfo);
    if (!finished) {
        WasCancelled(progress, file.path(), status);
        return false;
    }
    return true;
}

} // namespace codec
