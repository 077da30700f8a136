// AVIF output through libheif's AV1 encoder: the picture as 8-bit RGB (RGBA
// when it has transparency, which goes into the file's alpha plane), at a
// quality from 0 to 1 (4:4:4 chroma at 1, 4:2:0 below), tagged with the
// colour profile and carrying EXIF and XMP in the container's own blocks.
// libheif is opened when the first AVIF is written, as for reading.
#include "CodecInternal.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace codec {
namespace {

// Each function is reached through a pointer of the same name without the
// prefix.
#define KESTROVA_AVIF_FUNCTIONS(X)                                                                 \
    X(context_add_XMP_metadata)                                                                    \
    X(context_add_exif_metadata)                                                                   \
    X(context_alloc)                                                                               \
    X(context_encode_image)                                                                        \
    X(context_free)                                                                                \
    X(context_get_encoder_for_format)                                                              \
    X(context_write)                                                                               \
    X(encoder_release)                                                                             \
    X(encoder_set_lossless)                                                                        \
    X(encoder_set_lossy_quality)                                                                   \
    X(encoder_set_parameter_string)                                                                \
    X(encoding_options_alloc)                                                                      \
    X(encoding_options_free)                                                                       \
    X(image_add_plane)                                                                             \
    X(image_create)                                                                                \
    X(image_get_plane)                                                                             \
    X(image_handle_release)                                                                        \
    X(image_release)                                                                               \
    X(image_set_raw_color_profile)

// One pointer for each name in the list above. decltype takes its type from the libheif header, so
// calls are checked like direct ones while the program itself does not link against the function.
// A function called in this file has to be in the list first.
struct AvifLibrary {
#define KESTROVA_AVIF_POINTER(name) decltype(&::heif_##name) name = nullptr;
    KESTROVA_AVIF_FUNCTIONS(KESTROVA_AVIF_POINTER)
#undef KESTROVA_AVIF_POINTER
    std::string failure; // why it could not be loaded; empty once loaded
};

// The static local is filled by the first call, and other threads arriving meanwhile wait for it.
// A failed load is kept as well: later calls return the same failure text and do not try again.
const AvifLibrary& Avif() {
    static const AvifLibrary lib = [] {
        AvifLibrary l;
        OpenedLibrary opened(KESTROVA_LIBHEIF_SONAME);
// #name turns the bare name into text, so image_create is looked up as "heif_image_create" and
// stored in l.image_create.
#define KESTROVA_AVIF_LOOKUP(name) opened.find(l.name, "heif_" #name);
        KESTROVA_AVIF_FUNCTIONS(KESTROVA_AVIF_LOOKUP)
#undef KESTROVA_AVIF_LOOKUP
        l.failure = opened.failure();
        return l;
    }();
    return lib;
}

// Allocates as it is constructed, through a pointer of the table, so it may only be made once
// failure is known to be empty. It owns the context: a copy would free it twice.
struct Context {
    heif_context* c = Avif().context_alloc();
    ~Context() {
        if (c)
            Avif().context_free(c);
    }
};
// Starts null and is filled by libheif through the address of e, so leaving early, before or after
// that call, releases only what exists.
struct Encoder {
    heif_encoder* e = nullptr;
    ~Encoder() {
        if (e)
            Avif().encoder_release(e);
    }
};
struct Image {
    heif_image* i = nullptr;
    ~Image() {
        if (i)
            Avif().image_release(i);
    }
};
struct Handle {
    heif_image_handle* h = nullptr;
    ~Handle() {
        if (h)
            Avif().image_handle_release(h);
    }
};
// Like Context, it calls the library while being constructed, and o may come back null.
struct Options {
    heif_encoding_options* o = Avif().encoding_options_alloc();
    ~Options() {
        if (o)
            Avif().encoding_options_free(o);
    }
};

// A libheif error as the save reports it: a shortage of memory as such, any
// other failure with the library's own words.
bool FailAvif(const heif_error& e, const std::string& what, const std::string& name,
              ImageStatus* status) {
    if (e.code == heif_error_Memory_allocation_error)
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    // libheif's message may be null or empty. With what as "its metadata" and no message, the
    // reason reads "cannot write (its metadata: no reason given)".
    std::string reason = e.message && *e.message ? e.message : "no reason given";
    return Fail(status, ImageError::CannotWrite, name,
                "cannot write (" + what + ": " + reason + ")");
}

// What Collect hands back to EncodeAvif: the finished file, and whether memory ran out while
// gathering it.
struct Collected {
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
};

// libheif calls this with the bytes of the finished file. They are appended, so several calls in a
// row would still join up in order.
heif_error Collect(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Collected*>(userdata);
    // An exception must not travel through the library's own frames, so a failed allocation
    // becomes a flag and an error code here.
    try {
        const auto* p = static_cast<const uint8_t*>(data);
        out->bytes.insert(out->bytes.end(), p, p + size);
    } catch (const std::bad_alloc&) {
        out->outOfMemory = true;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

// Builds the whole AVIF in memory and passes it to the file in the last statement, so an earlier
// failure or a cancel has written nothing. The file must already be open, and committing it is
// left to the caller.
bool EncodeAvif(const SxImageRgbaBytes& image, AtomicFile& file, const EncodeOptions& options,
                ImageStatus* status) {
    const std::string& name = file.path();
    const AvifLibrary& lib = Avif();
    // Has to come before the first Context, whose initialiser calls through the loaded pointers.
    if (!lib.failure.empty()) {
        LibraryFailure(lib.failure, "AVIF files cannot be written on this system", name, status);
        // This is a save, so a library that is unsupported here is reported as a file that cannot
        // be written. Other codes stay as they are.
        if (status && status->code == ImageError::Unsupported)
            status->code = ImageError::CannotWrite;
        return false;
    }
    // The owners below are destroyed in reverse order, so the context goes last, after the handle,
    // options, picture and encoder made for it.
    Context ctx;
    if (!ctx.c)
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    Encoder encoder;
    heif_error e = lib.context_get_encoder_for_format(ctx.c, heif_compression_AV1, &encoder.e);
    if (e.code != heif_error_Ok || !encoder.e)
        return Fail(status, ImageError::CannotWrite, name,
                    "cannot write (this system's libheif has no AV1 encoder)");
    // The encoder takes whole numbers from 0 to 100: 0.856 becomes 86, and 1.7 is clamped to 1 and
    // becomes 100. Lossless stays off even at 100.
    const float quality = std::clamp(options.quality, 0.0f, 1.0f);
    lib.encoder_set_lossless(encoder.e, 0);
    lib.encoder_set_lossy_quality(encoder.e, int(std::lround(quality * 100.0f)));
    // Full colour resolution at the highest quality, as a JPEG keeps it.
    lib.encoder_set_parameter_string(encoder.e, "chroma", quality >= 1.0f ? "444" : "420");

    const bool alpha = !IsOpaque(&image);
    const int channels = alpha ? 4 : 3;
    Image picture;
    e = lib.image_create(image.width, image.height, heif_colorspace_RGB,
                         alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                         &picture.i);
    // The plane is added only if the image was made, so the one check below covers both calls.
    if (e.code == heif_error_Ok)
        e = lib.image_add_plane(picture.i, heif_channel_interleaved, image.width, image.height, 8);
    if (e.code != heif_error_Ok)
        return FailAvif(e, "its picture could not be made", name, status);
    int stride = 0;
    uint8_t* plane = lib.image_get_plane(picture.i, heif_channel_interleaved, &stride);
    if (!plane)
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    for (int32_t y = 0; y < image.height; ++y) {
        const SxRgbaBytes* row = image.GetRowPtr(y);
        // Rows may be padded: five RGB pixels take 15 bytes, but the stride can be larger. Each
        // row therefore starts at a multiple of the stride, computed in size_t so that a large
        // picture does not overflow int.
        uint8_t* out = plane + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < image.width; ++x, out += channels) {
            out[0] = row[x].red;
            out[1] = row[x].green;
            out[2] = row[x].blue;
            if (alpha)
                out[3] = row[x].alpha;
        }
    }
    const FileExtras* extras = options.extras;
    // The profile belongs to the picture, so it is set before encoding.
    if (extras && extras->icc && !extras->icc->empty()) {
        e = lib.image_set_raw_color_profile(picture.i, "prof", extras->icc->data(),
                                            extras->icc->size());
        if (e.code != heif_error_Ok)
            return FailAvif(e, "its colour profile", name, status);
    }
    // The last look at a cancel in this function; the encode below runs to its end.
    if (WasCancelled(options.progress, name, status))
        return false;

    Options encoding;
    if (!encoding.o)
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    encoding.o->save_alpha_channel = alpha ? 1 : 0;
    Handle handle;
    e = lib.context_encode_image(ctx.c, picture.i, encoder.e, encoding.o, &handle.h);
    if (e.code != heif_error_Ok)
        return FailAvif(e, "the AV1 encoder failed", name, status);
    // e is still Ok from the encode, so with no EXIF the XMP step goes ahead, and one check serves
    // both. Metadata needs the handle the encode returned, and must be attached before the context
    // is written out.
    if (extras && handle.h) {
        if (!extras->exif.empty())
            e = lib.context_add_exif_metadata(ctx.c, handle.h, extras->exif.data(),
                                              int(extras->exif.size()));
        if (e.code == heif_error_Ok && !extras->xmp.empty())
            e = lib.context_add_XMP_metadata(ctx.c, handle.h, extras->xmp.data(),
                                             int(extras->xmp.size()));
        if (e.code != heif_error_Ok)
            return FailAvif(e, "its metadata", name, status);
    }
    // The encode is a single call, so progress moves by all rows at once: 3000 for a picture 3000
    // rows high.
    if (options.progress)
        options.progress->advance(image.height);
    Collected collected;
    heif_writer writer{1, &Collect};
    e = lib.context_write(ctx.c, &writer, &collected);
    // Tested before e, so that a shortage in Collect is reported as one whatever error the library
    // passes on.
    if (collected.outOfMemory)
        return Fail(status, ImageError::OutOfMemory, name, "not enough memory to encode it");
    if (e.code != heif_error_Ok)
        return FailAvif(e, "the file could not be put together", name, status);
    return file.write(collected.bytes.data(), collected.bytes.size(), status);
}

} // namespace codec
