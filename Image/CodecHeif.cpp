// HEIF containers through libheif: HEIC (HEVC) and AVIF (AV1) photos. The
// primary image is decoded to 8-bit RGBA with the container's rotation,
// mirroring and crop applied (unless orientation is turned off), its size
// checked before any pixel memory is taken, and its colour information handed
// on: an ICC profile as it is, nclx primaries as a profile made from them.
#include "CodecInternal.h"

#include <libheif/heif.h>

#include <cstring>

namespace codec {
namespace {

struct ContextOwner {
    heif_context* c = heif_context_alloc();
    ~ContextOwner() {
        if (c)
            heif_context_free(c);
    }
};
struct HandleOwner {
    heif_image_handle* h = nullptr;
    ~HandleOwner() {
        if (h)
            heif_image_handle_release(h);
    }
};
struct ImageOwner {
    heif_image* i = nullptr;
    ~ImageOwner() {
        if (i)
            heif_image_release(i);
    }
};
struct OptionsOwner {
    heif_decoding_options* o = heif_decoding_options_alloc();
    ~OptionsOwner() {
        if (o)
            heif_decoding_options_free(o);
    }
};

bool FailHeif(const heif_error& e, const std::string& name, ImageStatus* status) {
    const std::string what = e.message && *e.message ? e.message : "unknown error";
    // libheif's own ceiling on a picture's size, met before ours.
    if (e.subcode == heif_suberror_Security_limit_exceeded)
        return Fail(status, ImageError::TooLarge, name, "image too large (" + what + ")");
    switch (e.code) {
    case heif_error_Memory_allocation_error:
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory (" + what + ")");
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return Fail(status, ImageError::Unsupported, name,
                    "unsupported HEIF variant (" + what + ")");
    case heif_error_Decoder_plugin_error:
        if (e.subcode == heif_suberror_Unsupported_codec)
            return Fail(status, ImageError::Unsupported, name,
                        "unsupported HEIF variant (no decoder for its codec)");
        break;
    default:
        break;
    }
    if (e.subcode == heif_suberror_End_of_data)
        return Fail(status, ImageError::Truncated, name, "file is truncated");
    return Fail(status, ImageError::Truncated, name, "file is damaged (" + what + ")");
}

// The colour description of the primary image, as a profile for the
// conversion to sRGB: an embedded ICC profile as it is; nclx primaries other
// than sRGB's (Display P3 on phones, BT.2020) as a matrix profile.
void ReadColour(const heif_image_handle* handle, DecodeExtras* extras) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > (size_t(64) << 20))
            return;
        extras->icc.resize(size);
        if (heif_image_handle_get_raw_color_profile(handle, extras->icc.data()).code !=
            heif_error_Ok)
            extras->icc.clear();
        return;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return;
    const int primaries = int(nclx->color_primaries);
    const int transfer = int(nclx->transfer_characteristics);
    // 1 is BT.709 (sRGB's primaries), 2 unspecified.
    if (primaries != 1 && primaries != 2) {
        const double xy[6] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                              nclx->color_primary_green_x, nclx->color_primary_green_y,
                              nclx->color_primary_blue_x,  nclx->color_primary_blue_y};
        const double white[2] = {nclx->color_primary_white_x, nclx->color_primary_white_y};
        // Phones label their photos with the sRGB curve (13) or BT.709's (1,
        // 6), which photo software reads as the sRGB curve too.
        const bool srgbCurve = transfer == 13 || transfer == 1 || transfer == 6 || transfer == 2;
        if (white[0] > 0 && white[1] > 0)
            extras->icc = MakeRgbProfile(xy, white, srgbCurve);
    }
    heif_nclx_color_profile_free(nclx);
}

// The EXIF and XMP blocks of the image. An EXIF block starts with the
// offset of its TIFF header; both are bounded by a size no real block nears.
void ReadMetadataBlocks(const heif_image_handle* handle, DecodeExtras* extras) {
    extras->ownMetadata = true;
    constexpr size_t kMaxBlock = size_t(4) << 20;
    heif_item_id ids[16];
    const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, 16);
    for (int i = 0; i < count; ++i) {
        const char* type = heif_image_handle_get_metadata_type(handle, ids[i]);
        const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        if (size == 0 || size > kMaxBlock)
            continue;
        std::vector<uint8_t> block(size);
        if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code != heif_error_Ok)
            continue;
        if (type && std::strcmp(type, "Exif") == 0 && extras->exif.empty() && size >= 4) {
            const size_t offset = size_t(block[0]) << 24 | size_t(block[1]) << 16 |
                                  size_t(block[2]) << 8 | size_t(block[3]);
            if (offset <= size - 4)
                extras->exif.assign(block.begin() + long(4 + offset), block.end());
        } else if (content && std::strcmp(content, "application/rdf+xml") == 0 &&
                   extras->xmp.empty()) {
            extras->xmp.assign(block.begin(), block.end());
        }
    }
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeHeif(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras) {
    ContextOwner ctx;
    if (!ctx.c) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    heif_error e = heif_context_read_from_memory_without_copy(ctx.c, data, size, nullptr);
    if (e.code != heif_error_Ok) {
        FailHeif(e, name, status);
        return nullptr;
    }
    HandleOwner handle;
    e = heif_context_get_primary_image_handle(ctx.c, &handle.h);
    if (e.code != heif_error_Ok || !handle.h) {
        Fail(status, ImageError::Truncated, name, "file is damaged (it has no primary image)");
        return nullptr;
    }
    const int width = heif_image_handle_get_width(handle.h);
    const int height = heif_image_handle_get_height(handle.h);
    if (!CheckDimensions(width, height, name, status))
        return nullptr;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.h) != 0;
    ReadColour(handle.h, extras);
    ReadMetadataBlocks(handle.h, extras);

    OptionsOwner options;
    if (!options.o) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    options.o->ignore_transformations = GetImageLoadOptions().applyOrientation ? 0 : 1;
    options.o->convert_hdr_to_8bit = 1;
    ImageOwner img;
    e = heif_decode_image(handle.h, &img.i, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.o);
    if (e.code != heif_error_Ok || !img.i) {
        FailHeif(e, name, status);
        return nullptr;
    }
    const int w = heif_image_get_width(img.i, heif_channel_interleaved);
    const int h = heif_image_get_height(img.i, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(img.i, heif_channel_interleaved, &stride);
    if (!plane || !CheckDimensions(w, h, name, status) || stride < w * (alpha ? 4 : 3)) {
        if (status && status->ok())
            Fail(status, ImageError::Truncated, name, "file is damaged (no picture in it)");
        return nullptr;
    }
    auto image = NewBuffer(w, h, name, status);
    if (!image)
        return nullptr;
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = plane + int64_t(y) * stride;
        SxRgbaBytes* out = image->GetRowPtr(y);
        for (int x = 0; x < w; ++x, in += channels)
            out[x] = SxRgbaBytes::Make(alpha ? in[3] : 255, in[0], in[1], in[2]);
    }
    extras->upright = true;
    if (alpha) {
        // Straight colours convert exactly; premultiplying comes after.
        ConvertToSrgb(image.get(), extras);
        extras->icc.clear();
        PremultiplyInPlace(image.get());
    }
    Succeed(status);
    return image;
}

} // namespace codec
