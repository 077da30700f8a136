// HEIF containers through libheif: HEIC (HEVC) and AVIF (AV1) photos. The
// primary image is decoded to 8-bit RGBA with the container's rotation,
// mirroring and crop applied (unless orientation is turned off), its size
// checked before any pixel memory is taken, and its colour information handed
// on: an ICC profile as it is, nclx primaries as a profile made from them.
#include "CodecInternal.h"

#include <libheif/heif.h>

#include <cstring>
#include <string>

namespace codec {
namespace {

// The library and the decoders it brings (HEVC and AV1, with their encoders)
// take several milliseconds to load, which every run would pay whether or not
// it opens a HEIF photo; they are loaded when the first one is read. Each
// function is reached through a pointer of the same name without the prefix.
#define KESTROVA_HEIF_FUNCTIONS(X)                                                                 \
    X(context_alloc)                                                                               \
    X(context_free)                                                                                \
    X(context_get_primary_image_handle)                                                            \
    X(context_read_from_memory_without_copy)                                                       \
    X(decode_image)                                                                                \
    X(decoding_options_alloc)                                                                      \
    X(decoding_options_free)                                                                       \
    X(image_get_height)                                                                            \
    X(image_get_plane_readonly)                                                                    \
    X(image_get_width)                                                                             \
    X(image_handle_get_color_profile_type)                                                         \
    X(image_handle_get_height)                                                                     \
    X(image_handle_get_list_of_metadata_block_IDs)                                                 \
    X(image_handle_get_metadata)                                                                   \
    X(image_handle_get_metadata_content_type)                                                      \
    X(image_handle_get_metadata_size)                                                              \
    X(image_handle_get_metadata_type)                                                              \
    X(image_handle_get_nclx_color_profile)                                                         \
    X(image_handle_get_raw_color_profile)                                                          \
    X(image_handle_get_raw_color_profile_size)                                                     \
    X(image_handle_get_width)                                                                      \
    X(image_handle_has_alpha_channel)                                                              \
    X(image_handle_release)                                                                        \
    X(image_release)                                                                               \
    X(nclx_color_profile_free)

struct HeifLibrary {
#define KESTROVA_HEIF_POINTER(name) decltype(&::heif_##name) name = nullptr;
    KESTROVA_HEIF_FUNCTIONS(KESTROVA_HEIF_POINTER)
#undef KESTROVA_HEIF_POINTER
    std::string failure; // why it could not be loaded; empty once loaded
};

HeifLibrary LoadHeif() {
    HeifLibrary lib;
    OpenedLibrary opened(KESTROVA_LIBHEIF_SONAME);
#define KESTROVA_HEIF_LOOKUP(name) opened.Find(lib.name, "heif_" #name);
    KESTROVA_HEIF_FUNCTIONS(KESTROVA_HEIF_LOOKUP)
#undef KESTROVA_HEIF_LOOKUP
    lib.failure = opened.failure();
    return lib;
}

const HeifLibrary& Heif() {
    static const HeifLibrary lib = LoadHeif();
    return lib;
}

struct ContextOwner {
    heif_context* c = Heif().context_alloc();
    ~ContextOwner() {
        if (c)
            Heif().context_free(c);
    }
};
struct HandleOwner {
    heif_image_handle* h = nullptr;
    ~HandleOwner() {
        if (h)
            Heif().image_handle_release(h);
    }
};
struct ImageOwner {
    heif_image* i = nullptr;
    ~ImageOwner() {
        if (i)
            Heif().image_release(i);
    }
};
struct OptionsOwner {
    heif_decoding_options* o = Heif().decoding_options_alloc();
    ~OptionsOwner() {
        if (o)
            Heif().decoding_options_free(o);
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
    const heif_color_profile_type type = Heif().image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = Heif().image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > (size_t(64) << 20))
            return;
        extras->icc.resize(size);
        if (Heif().image_handle_get_raw_color_profile(handle, extras->icc.data()).code !=
            heif_error_Ok)
            extras->icc.clear();
        return;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (Heif().image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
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
    Heif().nclx_color_profile_free(nclx);
}

// The EXIF and XMP blocks of the image. An EXIF block starts with the
// offset of its TIFF header; both are bounded by a size no real block nears.
void ReadMetadataBlocks(const heif_image_handle* handle, DecodeExtras* extras) {
    extras->ownMetadata = true;
    constexpr size_t kMaxBlock = size_t(4) << 20;
    heif_item_id ids[16];
    const int count = Heif().image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, 16);
    for (int i = 0; i < count; ++i) {
        const char* type = Heif().image_handle_get_metadata_type(handle, ids[i]);
        const char* content = Heif().image_handle_get_metadata_content_type(handle, ids[i]);
        const size_t size = Heif().image_handle_get_metadata_size(handle, ids[i]);
        if (size == 0 || size > kMaxBlock)
            continue;
        std::vector<uint8_t> block(size);
        if (Heif().image_handle_get_metadata(handle, ids[i], block.data()).code != heif_error_Ok)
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
    if (!Heif().failure.empty()) {
        Fail(status, ImageError::Unsupported, name,
             "HEIF photos cannot be read on this system (" + Heif().failure + ")");
        return nullptr;
    }
    ContextOwner ctx;
    if (!ctx.c) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    heif_error e = Heif().context_read_from_memory_without_copy(ctx.c, data, size, nullptr);
    if (e.code != heif_error_Ok) {
        FailHeif(e, name, status);
        return nullptr;
    }
    HandleOwner handle;
    e = Heif().context_get_primary_image_handle(ctx.c, &handle.h);
    if (e.code != heif_error_Ok || !handle.h) {
        Fail(status, ImageError::Truncated, name, "file is damaged (it has no primary image)");
        return nullptr;
    }
    const int width = Heif().image_handle_get_width(handle.h);
    const int height = Heif().image_handle_get_height(handle.h);
    if (!CheckDimensions(width, height, name, status))
        return nullptr;
    const bool alpha = Heif().image_handle_has_alpha_channel(handle.h) != 0;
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
    e = Heif().decode_image(handle.h, &img.i, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.o);
    if (e.code != heif_error_Ok || !img.i) {
        FailHeif(e, name, status);
        return nullptr;
    }
    const int w = Heif().image_get_width(img.i, heif_channel_interleaved);
    const int h = Heif().image_get_height(img.i, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        Heif().image_get_plane_readonly(img.i, heif_channel_interleaved, &stride);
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
