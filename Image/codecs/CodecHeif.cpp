// HEIF containers through libheif: HEIC (HEVC) and AVIF (AV1) photos. The
// primary image is decoded to 8-bit RGBA with the container's rotation,
// mirroring and crop applied (unless orientation is turned off), its size
// checked before any pixel memory is taken, and its colour information handed
// on: an ICC profile as it is, nclx primaries as a profile made from them. A
// PQ or HLG (HDR) picture is decoded at its full bit depth and tone-mapped to
// SDR sRGB instead.
#include "CodecInternal.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// libheif asks the HEVC decoder to run its in-loop filters on a worker
// thread of the decoder's own. An allocation that fails on that thread throws
// std::bad_alloc where nothing can catch it, and the process ends. This
// definition, which every program exports (Image/CMakeLists.txt), is the one
// libheif's call reaches, since a program's own names come first when a
// library's are bound; it starts no thread, so the decoder filters on the
// thread that decodes, where a failed allocation reaches the decode's caller
// as std::bad_alloc (caught below). The pictures are the same either way.
extern "C" __attribute__((visibility("default"))) int de265_start_worker_threads(void* /*decoder*/,
                                                                                 int /*threads*/) {
    return 0; // DE265_OK
}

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
    X(context_get_primary_image_ID)                                                                \
    X(context_read_from_memory_without_copy)                                                       \
    X(decode_image)                                                                                \
    X(decoding_options_alloc)                                                                      \
    X(decoding_options_free)                                                                       \
    X(image_get_bits_per_pixel_range)                                                              \
    X(image_get_height)                                                                            \
    X(image_get_plane_readonly)                                                                    \
    X(image_get_width)                                                                             \
    X(image_handle_get_color_profile_type)                                                         \
    X(image_handle_get_height)                                                                     \
    X(image_handle_get_ispe_height)                                                                \
    X(image_handle_get_ispe_width)                                                                 \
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
#define KESTROVA_HEIF_LOOKUP(name) opened.find(lib.name, "heif_" #name);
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

// Whether `bytes` of memory can be had at this moment (taken and given back;
// called through a volatile pointer, so that the compiler cannot drop the
// pair of calls).
bool MemoryObtainable(int64_t bytes) {
    void* (*volatile allocate)(size_t) = std::malloc;
    void* p = allocate(size_t(std::max<int64_t>(bytes, 1)));
    std::free(p);
    return p != nullptr;
}

// Whether a thread can be started now. libheif decodes the tiles of a grid
// on threads of its own; a thread started and joined here leaves its stack
// in the C library's cache, where the next thread of the same default size
// finds it.
bool ThreadStartable() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Whether decoding `handle` to interleaved RGB fails for want of memory: the
// picture decoded in the coder's own colours cannot be had, or, held, leaves
// no room for the converted picture and one plane's worth of working space.
bool ShortOfMemoryToDecode(const heif_image_handle* handle, const heif_decoding_options* options,
                           int width, int height, bool alpha) {
    const int64_t converted = int64_t(width) * height * (alpha ? 4 : 3);
    ImageOwner native;
    if (!ThreadStartable())
        return true;
    try {
        const heif_error again = Heif().decode_image(handle, &native.i, heif_colorspace_undefined,
                                                     heif_chroma_undefined, options);
        if (again.code == heif_error_Memory_allocation_error)
            return true;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error&) {
        return true; // a thread for its tiles could not be started
    }
    return !MemoryObtainable(2 * converted);
}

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

// An HDR picture's transfer (PQ or HLG) and primaries, for the tone
// mapping that replaces the profile conversion.
struct HdrColour {
    int transfer = 0; // 0: not HDR
    double primaries[6] = {};
    double white[2] = {};
};

// Whether nclx colour information has an HDR transfer; fills `hdr` when so.
bool HdrFromNclx(const heif_color_profile_nclx& nclx, HdrColour* hdr) {
    const int transfer = int(nclx.transfer_characteristics);
    if (transfer != kTransferPq && transfer != kTransferHlg)
        return false;
    // Unspecified primaries of an HDR picture are BT.2020's.
    const bool given = int(nclx.color_primaries) != 2 && nclx.color_primary_white_x > 0 &&
                       nclx.color_primary_white_y > 0;
    const double bt2020[8] = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
    const double xy[8] = {nclx.color_primary_red_x,   nclx.color_primary_red_y,
                          nclx.color_primary_green_x, nclx.color_primary_green_y,
                          nclx.color_primary_blue_x,  nclx.color_primary_blue_y,
                          nclx.color_primary_white_x, nclx.color_primary_white_y};
    const double* chosen = given ? xy : bt2020;
    hdr->transfer = transfer;
    std::copy(chosen, chosen + 6, hdr->primaries);
    std::copy(chosen + 6, chosen + 8, hdr->white);
    return true;
}

// An HDR primary image decoded at its full bit depth and tone-mapped to SDR
// sRGB; null with the reason on failure.
std::unique_ptr<SxImageRgbaBytes> DecodeHdr(heif_image_handle* handle,
                                            heif_decoding_options* options, bool alpha,
                                            const HdrColour& hdr, const std::string& name,
                                            ImageStatus* status) {
    options->convert_hdr_to_8bit = 0;
    ImageOwner img;
    heif_error e;
    try {
        e = Heif().decode_image(handle, &img.i, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                                      : heif_chroma_interleaved_RRGGBB_LE,
                                options);
    } catch (const std::bad_alloc&) {
        Fail(status, ImageError::OutOfMemory, name,
             "not enough memory for " + std::to_string(Heif().image_handle_get_width(handle)) +
                 " x " + std::to_string(Heif().image_handle_get_height(handle)) + " pixels");
        return nullptr;
    } catch (const std::system_error&) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory to start its decoder");
        return nullptr;
    }
    if (e.code != heif_error_Ok || !img.i) {
        FailHeif(e, name, status);
        return nullptr;
    }
    const int w = Heif().image_get_width(img.i, heif_channel_interleaved);
    const int h = Heif().image_get_height(img.i, heif_channel_interleaved);
    const int bits = Heif().image_get_bits_per_pixel_range(img.i, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        Heif().image_get_plane_readonly(img.i, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    if (!plane || !CheckDimensions(w, h, name, status) || stride < w * channels * 2) {
        if (status && status->ok())
            Fail(status, ImageError::Truncated, name, "file is damaged (no picture in it)");
        return nullptr;
    }
    auto image = NewBuffer(w, h, name, status);
    if (!image)
        return nullptr;
    if (!ToneMapHdr(plane, stride, bits, channels, hdr.transfer, hdr.primaries, hdr.white,
                    image.get())) {
        Fail(status, ImageError::Unsupported, name,
             "unsupported HEIF variant (" + std::to_string(bits) + "-bit HDR samples)");
        return nullptr;
    }
    if (alpha)
        PremultiplyInPlace(image.get());
    return image;
}

// The colour description of the primary image, as a profile for the
// conversion to sRGB: an embedded ICC profile as it is; nclx primaries other
// than sRGB's (Display P3 on phones, BT.2020) as a matrix profile; the PQ
// and HLG transfers as `hdr`, with no profile.
void ReadColour(const heif_image_handle* handle, DecodeExtras* extras, HdrColour* hdr) {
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
    if (Heif().image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) {
        // Whatever the call handed over is ours to free, even with an error.
        if (nclx)
            Heif().nclx_color_profile_free(nclx);
        return;
    }
    const int primaries = int(nclx->color_primaries);
    const int transfer = int(nclx->transfer_characteristics);
    if (HdrFromNclx(*nclx, hdr)) {
        Heif().nclx_color_profile_free(nclx);
        return;
    }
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

// ---------------------------------------------------------------------------
// The primary image's grid, read from the boxes before libheif sees them.
// libheif sizes a grid's picture from the grid's own description, not from
// the size box the handle reports, and decodes every tile it names, tiles
// that are grids themselves included; a file of two kilobytes can thus ask
// for gigabytes and minutes. The description is checked here first.

// Tiles a grid may have: a 16384 x 16384 picture in tiles of 256 x 256 is
// 4,096; cameras and phones use tens.
constexpr uint32_t kMaxGridTiles = 4096;

// A window onto the file's bytes; reads past its end give zeros and mark it
// spoilt, so that a cut or lying box ends the reading instead of the program.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t read(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            if (m_pos >= m_size) {
                m_spoilt = true;
                return 0;
            }
            v = v << 8 | m_data[m_pos++];
        }
        return v;
    }
    void skip(uint64_t n) {
        if (n > m_size - m_pos) {
            m_spoilt = true;
            m_pos = m_size;
        } else {
            m_pos += size_t(n);
        }
    }
    size_t pos() const { return m_pos; }
    size_t left() const { return m_size - m_pos; }
    bool spoilt() const { return m_spoilt; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_spoilt = false;
};

struct Box {
    uint32_t type = 0;
    const uint8_t* body = nullptr; // after the size and type
    size_t size = 0;               // of the body
};

constexpr uint32_t FourCc(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

// The boxes laid one after another in data; a box that runs past the end
// ends the list.
std::vector<Box> Boxes(const uint8_t* data, size_t size) {
    std::vector<Box> boxes;
    Reader r(data, size);
    while (r.left() >= 8) {
        const size_t start = r.pos();
        uint64_t length = r.read(4);
        const uint32_t type = uint32_t(r.read(4));
        if (length == 1)
            length = r.read(8);
        else if (length == 0)
            length = size - start;
        const size_t header = r.pos() - start;
        if (r.spoilt() || length < header || length > size - start)
            break;
        boxes.push_back(Box{type, data + r.pos(), size_t(length - header)});
        r.skip(length - header);
    }
    return boxes;
}

const Box* Find(const std::vector<Box>& boxes, uint32_t type) {
    for (const Box& b : boxes)
        if (b.type == type)
            return &b;
    return nullptr;
}

struct Extent {
    uint64_t offset = 0, length = 0;
};
struct ItemLocation {
    int method = 0; // 0: in the file, 1: in the idat box
    uint64_t base = 0;
    std::vector<Extent> extents;
};

// What the meta box says of the items that make up the primary image, by
// item. An item described twice (which the format forbids) makes the table
// ambiguous: libheif might act on the other description.
struct ItemTable {
    uint32_t primary = 0;
    bool ambiguous = false;
    std::unordered_map<uint32_t, uint32_t> types;
    std::unordered_map<uint32_t, std::vector<uint32_t>> dimg; // the tiles of a derived image
    std::unordered_map<uint32_t, ItemLocation> locations;
    std::unordered_map<uint32_t, std::vector<uint32_t>> properties; // indices, from 1
    std::vector<Box> propertyBoxes;
    const Box* idat = nullptr;

    uint32_t typeOf(uint32_t item) const {
        const auto it = types.find(item);
        return it == types.end() ? 0 : it->second;
    }
    // The item's size box: false when it has none, or several that differ.
    bool sizeOf(uint32_t item, uint32_t* width, uint32_t* height) const {
        const auto it = properties.find(item);
        if (it == properties.end())
            return false;
        bool found = false;
        for (uint32_t index : it->second) {
            if (index == 0 || index > propertyBoxes.size())
                continue;
            const Box& b = propertyBoxes[index - 1];
            if (b.type != FourCc("ispe") || b.size < 12)
                continue;
            Reader r(b.body + 4, 8);
            const uint32_t w = uint32_t(r.read(4)), h = uint32_t(r.read(4));
            if (found && (w != *width || h != *height))
                return false;
            *width = w;
            *height = h;
            found = true;
        }
        return found;
    }
    template <class Map, class Value> void add(Map& map, uint32_t item, Value&& value) {
        if (!map.emplace(item, std::forward<Value>(value)).second)
            ambiguous = true;
    }
};

void ReadItemInfo(const Box& iinf, ItemTable* table) {
    Reader r(iinf.body, iinf.size);
    const int version = int(r.read(1));
    r.skip(3);
    r.skip(version == 0 ? 2 : 4); // the entry count; the boxes themselves tell
    if (r.spoilt())
        return;
    for (const Box& infe : Boxes(iinf.body + r.pos(), r.left())) {
        if (infe.type != FourCc("infe"))
            continue;
        Reader e(infe.body, infe.size);
        const int v = int(e.read(1));
        e.skip(3);
        if (v < 2)
            continue; // no item type in these versions
        const uint32_t id = uint32_t(e.read(v == 2 ? 2 : 4));
        e.skip(2); // protection index
        const uint32_t type = uint32_t(e.read(4));
        if (!e.spoilt())
            table->add(table->types, id, type);
    }
}

// The references are read one after another, each from its header on, as
// libheif reads them: the length in a reference's header is not relied on.
void ReadReferences(const Box& iref, ItemTable* table) {
    Reader r(iref.body, iref.size);
    const int version = int(r.read(1));
    r.skip(3);
    const int idBytes = version == 0 ? 2 : 4;
    while (r.left() > 0 && !r.spoilt()) {
        const uint64_t length = r.read(4);
        const uint32_t type = uint32_t(r.read(4));
        if (length == 1)
            r.skip(8);
        if (type == FourCc("uuid"))
            r.skip(16);
        const uint32_t from = uint32_t(r.read(idBytes));
        const uint64_t count = r.read(2);
        std::vector<uint32_t> to;
        for (uint64_t i = 0; i < count && r.left() > 0; ++i)
            to.push_back(uint32_t(r.read(idBytes)));
        // libheif takes the first list of tiles an image has.
        if (type == FourCc("dimg") && !r.spoilt())
            table->dimg.emplace(from, std::move(to));
    }
}

void ReadLocations(const Box& iloc, ItemTable* table) {
    Reader r(iloc.body, iloc.size);
    const int version = int(r.read(1));
    r.skip(3);
    // Fields of 4 or 8 bytes; a field given another size is not there (as
    // libheif reads it).
    const auto field = [](int bytes) { return bytes == 4 || bytes == 8 ? bytes : 0; };
    const int sizes = int(r.read(1));
    const int offsetSize = field(sizes >> 4), lengthSize = field(sizes & 15);
    const int more = int(r.read(1));
    const int baseSize = field(more >> 4);
    const int indexSize = version >= 1 ? field(more & 15) : 0;
    const uint64_t count = r.read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && !r.spoilt(); ++i) {
        const uint32_t id = uint32_t(r.read(version < 2 ? 2 : 4));
        ItemLocation location;
        if (version >= 1)
            location.method = int(r.read(2) & 15);
        r.skip(2); // data reference index
        location.base = r.read(baseSize);
        uint64_t extents = r.read(2);
        // Extents of no bytes at all say nothing, and would cost a pass each.
        if (indexSize + offsetSize + lengthSize == 0)
            extents = 0;
        for (uint64_t k = 0; k < extents && !r.spoilt(); ++k) {
            r.skip(uint64_t(indexSize));
            Extent extent;
            extent.offset = r.read(offsetSize);
            extent.length = r.read(lengthSize);
            if (location.extents.size() < 16)
                location.extents.push_back(extent);
        }
        if (!r.spoilt())
            table->add(table->locations, id, std::move(location));
    }
}

void ReadProperties(const Box& iprp, ItemTable* table) {
    const std::vector<Box> boxes = Boxes(iprp.body, iprp.size);
    if (const Box* ipco = Find(boxes, FourCc("ipco")))
        table->propertyBoxes = Boxes(ipco->body, ipco->size);
    for (const Box& ipma : boxes) {
        if (ipma.type != FourCc("ipma"))
            continue;
        Reader r(ipma.body, ipma.size);
        const int version = int(r.read(1));
        const bool wideIndex = (r.read(3) & 1) != 0;
        const uint64_t count = r.read(4);
        for (uint64_t i = 0; i < count && !r.spoilt(); ++i) {
            const uint32_t id = uint32_t(r.read(version < 1 ? 2 : 4));
            const uint64_t associations = r.read(1);
            std::vector<uint32_t> indices;
            for (uint64_t k = 0; k < associations && !r.spoilt(); ++k)
                indices.push_back(wideIndex ? uint32_t(r.read(2) & 0x7FFF)
                                            : uint32_t(r.read(1) & 0x7F));
            if (!r.spoilt())
                table->add(table->properties, id, std::move(indices));
        }
    }
}

// The first `want` bytes of an item's data; fewer when the file has fewer.
std::vector<uint8_t> ItemBytes(const ItemTable& table, const ItemLocation& location,
                               const uint8_t* file, size_t fileSize, size_t want) {
    std::vector<uint8_t> out;
    const uint8_t* base = file;
    size_t baseSize = fileSize;
    if (location.method == 1) {
        if (!table.idat)
            return out;
        base = table.idat->body;
        baseSize = table.idat->size;
    } else if (location.method != 0) {
        return out;
    }
    for (const Extent& e : location.extents) {
        const uint64_t start = location.base + e.offset;
        if (start < location.base || start >= baseSize)
            break;
        // A length of 0 runs to the end of the data.
        const uint64_t length = e.length == 0 ? baseSize - start : e.length;
        const uint64_t take = std::min<uint64_t>({length, baseSize - start, want - out.size()});
        out.insert(out.end(), base + start, base + start + take);
        if (out.size() >= want || take < length)
            break;
    }
    return out;
}

bool IsDerived(uint32_t type) {
    return type == FourCc("grid") || type == FourCc("iovl") || type == FourCc("iden");
}

// The primary image as libheif found it: its item and its size box.
struct PrimaryImage {
    uint32_t id;
    uint32_t width, height; // of its size box
};

// The tiles a grid names must be plain coded images of one size, each
// within the limit; their size goes to *tileWidth, *tileHeight.
bool CheckGridTiles(const ItemTable& table, const std::vector<uint32_t>& tiles,
                    const std::string& name, ImageStatus* status, uint32_t* tileWidth,
                    uint32_t* tileHeight) {
    const auto unreadable = [&](const char* what) {
        return Fail(status, ImageError::Truncated, name,
                    std::string("file is damaged (") + what + " cannot be read)");
    };
    for (uint32_t tile : tiles) {
        const uint32_t tileType = table.typeOf(tile);
        if (tileType == 0)
            return unreadable("the description of a tile of its grid");
        if (IsDerived(tileType))
            return Fail(status, ImageError::Unsupported, name,
                        "unsupported HEIF variant (a tile of its grid is itself a derived image)");
        uint32_t w = 0, h = 0;
        if (!table.sizeOf(tile, &w, &h))
            return Fail(status, ImageError::Truncated, name,
                        "file is damaged (a tile of its grid has no size)");
        if (!CheckDimensions(w, h, name, status))
            return false;
        if (*tileWidth == 0) {
            *tileWidth = w;
            *tileHeight = h;
        } else if (w != *tileWidth || h != *tileHeight) {
            return Fail(status, ImageError::Truncated, name,
                        "file is damaged (the tiles of its grid differ in size)");
        }
    }
    return true;
}

// A grid of `columns` x `rows` tiles of tileWidth x tileHeight must cover its
// width x height (gridSize, as the messages give it), and not by far more.
bool CheckGridCover(uint32_t columns, uint32_t rows, uint32_t tileWidth, uint32_t tileHeight,
                    uint32_t width, uint32_t height, const std::string& gridSize,
                    const std::string& name, ImageStatus* status) {
    const std::string layout = std::to_string(columns) + " x " + std::to_string(rows) +
                               " tiles of " + std::to_string(tileWidth) + " x " +
                               std::to_string(tileHeight);
    if (uint64_t(tileWidth) * columns < width || uint64_t(tileHeight) * rows < height)
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (its grid's " + layout + " pixels cannot cover " + gridSize +
                        ")");
    // Every tile is decoded, so tiles reaching far past the picture would
    // cost time and memory it does not show: no row or column of tiles may
    // lie wholly outside it, nor may the tiles overhang it by more than the
    // larger of its own size and 4,096 pixels (a grid of one tile is how
    // writers crop a picture to a size the coding cannot hold, which
    // overhangs by a few pixels).
    const auto overhangs = [](uint64_t tile, uint64_t count, uint64_t size) {
        return tile * (count - 1) >= size || tile * count - size > std::max<uint64_t>(size, 4096);
    };
    if (overhangs(tileWidth, columns, width) || overhangs(tileHeight, rows, height))
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (its grid's " + layout + " pixels are larger than " +
                        gridSize + " needs)");
    return true;
}

// False (with the status filled) when the primary image is a grid whose description libheif should
// not be left to act on: larger than the limit, another size than its size box, tiles that cannot
// cover it or that are derived images themselves, or too many of them. libheif has read the file by
// now, so boxes it accepted and this reading cannot follow (which only damaged files have) are
// refused too: the grid they might hide is not left unchecked.
bool CheckPrimaryGrid(const uint8_t* data, size_t size, const PrimaryImage& primary,
                      const std::string& name, ImageStatus* status) {
    const auto unreadable = [&](const char* what) {
        return Fail(status, ImageError::Truncated, name,
                    std::string("file is damaged (") + what + " cannot be read)");
    };
    const std::vector<Box> top = Boxes(data, size);
    const Box* meta = Find(top, FourCc("meta"));
    if (!meta || meta->size < 4)
        return unreadable("its item boxes");
    const std::vector<Box> boxes = Boxes(meta->body + 4, meta->size - 4);
    ItemTable table;
    table.primary = primary.id;
    if (const Box* iinf = Find(boxes, FourCc("iinf")))
        ReadItemInfo(*iinf, &table);
    if (table.ambiguous)
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (an item is described twice)");
    const uint32_t type = table.typeOf(table.primary);
    if (type == 0)
        return unreadable("the description of its primary image");
    if (type != FourCc("grid"))
        return true;
    if (const Box* iref = Find(boxes, FourCc("iref")))
        ReadReferences(*iref, &table);
    if (const Box* iloc = Find(boxes, FourCc("iloc")))
        ReadLocations(*iloc, &table);
    if (const Box* iprp = Find(boxes, FourCc("iprp")))
        ReadProperties(*iprp, &table);
    table.idat = Find(boxes, FourCc("idat"));
    if (table.ambiguous)
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (an item is described twice)");

    const auto location = table.locations.find(table.primary);
    if (location == table.locations.end())
        return unreadable("its grid's description");
    const std::vector<uint8_t> grid = ItemBytes(table, location->second, data, size, 12);
    if (grid.size() < 8)
        return unreadable("its grid's description");
    Reader r(grid.data(), grid.size());
    r.skip(1); // version
    const bool wide = (r.read(1) & 1) != 0;
    const uint32_t rows = uint32_t(r.read(1)) + 1;
    const uint32_t columns = uint32_t(r.read(1)) + 1;
    const uint32_t width = uint32_t(r.read(wide ? 4 : 2));
    const uint32_t height = uint32_t(r.read(wide ? 4 : 2));
    if (r.spoilt())
        return unreadable("its grid's description");
    const std::string gridSize = std::to_string(width) + " x " + std::to_string(height);
    if (!CheckDimensions(width, height, name, status))
        return false;
    // Some writers give a turned grid the size box of the turned picture
    // (the same pixels, width and height exchanged).
    if (!(primary.width == width && primary.height == height) &&
        !(primary.width == height && primary.height == width))
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (its grid of tiles makes " + gridSize +
                        " pixels, its size box says " + std::to_string(primary.width) + " x " +
                        std::to_string(primary.height) + ")");
    const uint32_t tileCount = rows * columns;
    if (tileCount > kMaxGridTiles)
        return Fail(status, ImageError::Unsupported, name,
                    "unsupported HEIF variant (its grid has " + std::to_string(tileCount) +
                        " tiles, more than " + std::to_string(kMaxGridTiles) + ")");
    const auto found = table.dimg.find(table.primary);
    const std::vector<uint32_t>* tiles = found == table.dimg.end() ? nullptr : &found->second;
    if (!tiles || tiles->size() != tileCount)
        return Fail(status, ImageError::Truncated, name,
                    "file is damaged (its grid of " + std::to_string(columns) + " x " +
                        std::to_string(rows) + " tiles names " +
                        std::to_string(tiles ? tiles->size() : 0) + " of them)");
    uint32_t tileWidth = 0, tileHeight = 0;
    if (!CheckGridTiles(table, *tiles, name, status, &tileWidth, &tileHeight))
        return false;
    return CheckGridCover(columns, rows, tileWidth, tileHeight, width, height, gridSize, name,
                          status);
}

// The primary image decoded as 8-bit RGB(A) and copied into a new buffer;
// a shortage of memory is told from a failure of the file.
std::unique_ptr<SxImageRgbaBytes> DecodeEightBit(heif_image_handle* handle,
                                                 heif_decoding_options* options, bool alpha,
                                                 int width, int height, const std::string& name,
                                                 ImageStatus* status) {
    ImageOwner img;
    options->convert_hdr_to_8bit = 1;
    if (!ThreadStartable()) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory to start its decoder");
        return nullptr;
    }
    heif_error e{};
    try {
        e = Heif().decode_image(handle, &img.i, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                options);
    } catch (const std::bad_alloc&) {
        // The HEVC decoder's tables and in-loop filters take memory from
        // operator new, whose failure it lets through libheif, and so do
        // libheif's own threads for the tiles of a grid.
        Fail(status, ImageError::OutOfMemory, name,
             "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels");
        return nullptr;
    } catch (const std::system_error&) {
        // A thread for the tiles of a grid that could not be started.
        Fail(status, ImageError::OutOfMemory, name, "not enough memory to start its decoder");
        return nullptr;
    }
    if (e.code != heif_error_Ok || !img.i) {
        // libheif reports a conversion whose planes it could not allocate as
        // an unsupported one (it converts everything it decodes to 8-bit
        // interleaved RGB), and its decoder's shortage as the decoder's
        // error. Which it was is found by decoding again without the
        // conversion and asking, while that picture is held, for the
        // memory the conversion needs.
        const bool mayBeMemory = e.subcode == heif_suberror_Unsupported_color_conversion ||
                                 (e.code == heif_error_Decoder_plugin_error &&
                                  e.subcode != heif_suberror_Unsupported_codec);
        if (mayBeMemory && ShortOfMemoryToDecode(handle, options, width, height, alpha)) {
            Fail(status, ImageError::OutOfMemory, name,
                 "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels");
            return nullptr;
        }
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
    return image;
}

} // namespace

std::unique_ptr<SxImageRgbaBytes> DecodeHeif(const uint8_t* data, size_t size,
                                             const std::string& name, ImageStatus* status,
                                             DecodeExtras* extras) {
    if (!Heif().failure.empty()) {
        LibraryFailure(Heif().failure, "HEIF photos cannot be read on this system", name, status);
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
    heif_item_id primary = 0;
    e = Heif().context_get_primary_image_handle(ctx.c, &handle.h);
    if (e.code != heif_error_Ok || !handle.h ||
        Heif().context_get_primary_image_ID(ctx.c, &primary).code != heif_error_Ok) {
        Fail(status, ImageError::Truncated, name, "file is damaged (it has no primary image)");
        return nullptr;
    }
    const PrimaryImage seen{primary, uint32_t(Heif().image_handle_get_ispe_width(handle.h)),
                            uint32_t(Heif().image_handle_get_ispe_height(handle.h))};
    if (!CheckPrimaryGrid(data, size, seen, name, status))
        return nullptr;
    const int width = Heif().image_handle_get_width(handle.h);
    const int height = Heif().image_handle_get_height(handle.h);
    if (!CheckDimensions(width, height, name, status))
        return nullptr;
    const bool alpha = Heif().image_handle_has_alpha_channel(handle.h) != 0;
    HdrColour hdr;
    ReadColour(handle.h, extras, &hdr);
    ReadMetadataBlocks(handle.h, extras);

    OptionsOwner options;
    if (!options.o) {
        Fail(status, ImageError::OutOfMemory, name, "not enough memory");
        return nullptr;
    }
    options.o->ignore_transformations = GetImageLoadOptions().applyOrientation ? 0 : 1;
    if (hdr.transfer) {
        auto image = DecodeHdr(handle.h, options.o, alpha, hdr, name, status);
        if (!image)
            return nullptr;
        extras->upright = true;
        Succeed(status);
        return image;
    }
    auto image = DecodeEightBit(handle.h, options.o, alpha, width, height, name, status);
    if (!image)
        return nullptr;
    extras->upright = true;
    Succeed(status);
    return image;
}

} // namespace codec
