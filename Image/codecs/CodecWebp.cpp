// WebP output through libwebp: lossy below quality 1, lossless at 1 (every
// pixel exact, the colour under transparent pixels too). The colour profile,
// EXIF and XMP go into the file's own chunks, which libwebpmux arranges in
// the extended layout.
#include "CodecInternal.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <string>

namespace codec {
namespace {

// Encodes an RGBA image as WebP into memory, then hands the finished bytes to the output file in a
// single write. EncodeWebp sets up the encoder, copies the pixels into libwebp's picture and runs
// it, with KeepGoing polled for cancellation and EncoderFailed turning an error code into a
// status. When there is metadata, a mux wraps the encoded image and AddChunk adds each item before
// assembly. The small owner structs free libwebp's memory on every return path.
struct PictureOwner {
    WebPPicture p;
    ~PictureOwner() { WebPPictureFree(&p); }
};
struct MemoryOwner {
    WebPMemoryWriter w;
    ~MemoryOwner() { WebPMemoryWriterClear(&w); }
};
struct MuxOwner {
    // May be null when memory runs out, so EncodeWebp tests it before the first mux call.
    WebPMux* m = WebPMuxNew();
    ~MuxOwner() {
        if (m)
            WebPMuxDelete(m);
    }
};
struct DataOwner {
    // Only for bytes libwebp allocated, since the destructor frees them. Starting empty makes that
    // harmless when assembly fails or is never reached.
    WebPData d;
    DataOwner() { WebPDataInit(&d); }
    ~DataOwner() { WebPDataClear(&d); }
};

// The encoder's progress hook: false stops it once the save is cancelled.
int KeepGoing(int, const WebPPicture* picture) {
    const auto* progress = static_cast<const WorkProgress*>(picture->user_data);
    // A null progress object means nobody can cancel, so the encode runs to its end.
    return progress && progress->cancelled() ? 0 : 1;
}

// Reads the code WebPEncode left in the picture, so it must run before the picture is freed.
bool EncoderFailed(const WebPPicture& picture, const std::string& name, ImageStatus* status) {
    switch (picture.error_code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    case VP8_ENC_ERROR_USER_ABORT:
        return Fail(status, ImageError::Cancelled, name, "cancelled (nothing was written)");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (the picture's data overflows a WebP partition; a lower "
                    "quality makes it fit)");
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (the file would be larger than a WebP file can be)");
    default:
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (the WebP encoder failed, error " +
                        std::to_string(int(picture.error_code)) + ")");
    }
}

// Adds one metadata chunk; false when the library cannot.
bool AddChunk(WebPMux* mux, const char* fourcc, const uint8_t* data, size_t size) {
    // An absent item counts as success and leaves no chunk, so callers need not test for it.
    if (size == 0)
        return true;
    WebPData chunk{data, size};
    return WebPMuxSetChunk(mux, fourcc, &chunk, 1) == WEBP_MUX_OK;
}

} // namespace

bool EncodeWebp(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& options,
                ImageStatus* status) {
    const std::string& name = file.path();
    // Tested before anything is allocated, so an oversized image costs no pixel copy and the
    // message can give its size.
    if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION)
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (a WebP picture is at most " +
                        std::to_string(WEBP_MAX_DIMENSION) + " pixels wide and high; this one is " +
                        std::to_string(image.width) + " x " + std::to_string(image.height) + ")");
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (the WebP library is not the version this program was built "
                    "with)");
    // Lossless at level 2 of the library's 0-9: a 24 MP photo in about 4 s
    // on one core, against 8 s for a sixth smaller file at level 6
    // (bench/README.md).
    if (options.quality >= 1.0f) {
        WebPConfigLosslessPreset(&config, 2);
        config.exact = 1;
    } else {
        // libwebp's scale is 0 to 100: 0.8 becomes 80, and -0.2 is clamped to 0.
        config.quality = std::clamp(options.quality, 0.0f, 1.0f) * 100.0f;
        config.method = 4;
    }
    config.thread_level = 1; // the lossy encoder's second thread
    PictureOwner picture;
    WebPPictureInit(&picture.p);
    // This and the size must be set before WebPPictureAlloc, which uses them to choose and size
    // the planes; without the flag it would allocate YUV and leave argb null.
    picture.p.use_argb = 1;
    picture.p.width = image.width;
    picture.p.height = image.height;
    if (!WebPPictureAlloc(&picture.p))
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    // The library's pixels are 32-bit words 0xAARRGGBB.
    for (int32_t y = 0; y < image.height; ++y) {
        const SxRgbaBytes* row = image.GetRowPtr(y);
        // The stride counts pixels, not bytes, and may exceed the width. Alpha 255, red 16, green
        // 32, blue 48 packs to 0xFF102030.
        uint32_t* out = picture.p.argb + size_t(y) * size_t(picture.p.argb_stride);
        for (int32_t x = 0; x < image.width; ++x)
            out[x] = uint32_t(row[x].alpha) << 24 | uint32_t(row[x].red) << 16 |
                     uint32_t(row[x].green) << 8 | uint32_t(row[x].blue);
    }
    MemoryOwner memory;
    WebPMemoryWriterInit(&memory.w);
    picture.p.writer = WebPMemoryWrite;
    picture.p.custom_ptr = &memory.w;
    picture.p.progress_hook = &KeepGoing;
    picture.p.user_data = options.progress;
    // A stop from KeepGoing also arrives here as a failure, with the user-abort code that
    // EncoderFailed reports as Cancelled.
    if (!WebPEncode(&config, &picture.p))
        return EncoderFailed(picture.p, name, status);
    if (options.progress)
        options.progress->advance(image.height);

    const FileExtras* extras = options.extras;
    const bool withChunks = extras && ((extras->icc && !extras->icc->empty()) ||
                                       !extras->exif.empty() || !extras->xmp.empty());
    if (!withChunks)
        return file.write(memory.w.mem, memory.w.size, status);
    MuxOwner mux;
    // Borrows the writer's buffer, which MemoryOwner still frees; a DataOwner here would free it
    // twice.
    WebPData encoded{memory.w.mem, memory.w.size};
    DataOwner assembled;
    // The chain stops at the first failure, leaving assembled empty. A null profile is skipped,
    // and the final 1 in the mux calls makes the mux keep its own copies. Chunk names need four
    // characters, hence the space in "XMP ".
    const bool muxed =
        mux.m && WebPMuxSetImage(mux.m, &encoded, 1) == WEBP_MUX_OK &&
        (!extras->icc || AddChunk(mux.m, "ICCP", extras->icc->data(), extras->icc->size())) &&
        AddChunk(mux.m, "EXIF", extras->exif.data(), extras->exif.size()) &&
        AddChunk(mux.m, "XMP ", reinterpret_cast<const uint8_t*>(extras->xmp.data()),
                 extras->xmp.size()) &&
        WebPMuxAssemble(mux.m, &assembled.d) == WEBP_MUX_OK;
    if (!muxed)
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (its colour profile and metadata could not be added to the "
                    "WebP file)");
    return file.write(assembled.d.bytes, assembled.d.size, status);
}

} // namespace codec
