// HEIF files for the codec tests: single images from libheif's encoders, and
// grids of such images laid out in boxes written here (libheif writes no
// grids), with every field of the grid open to a test.
#pragma once

#include "CodecFixtures.h"

#include <libheif/heif.h>

namespace fixtures {

struct HeifWriter {
    static heif_error write(heif_context*, const void* data, size_t size, void* user) {
        auto* out = static_cast<Bytes*>(user);
        out->insert(out->end(), static_cast<const uint8_t*>(data),
                    static_cast<const uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    }
};

// `stored` encoded as the primary image, with the container told to show it
// turned by `orientation` (irot/imir boxes); with its alpha as well when
// `withAlpha`, and tagged with the ICC profile `icc` when one is given.
inline Bytes MakeHeif(const SxImageRgbaBytes& stored, heif_compression_format format,
                      int orientation, const Bytes& exif = {}, const Bytes& icc = {},
                      bool withAlpha = false) {
    Bytes out;
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, format, &encoder).code != heif_error_Ok) {
        ADD_FAILURE() << "libheif has no encoder for format " << int(format);
        heif_context_free(ctx);
        return out;
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* img = nullptr;
    const int channels = withAlpha ? 4 : 3;
    heif_image_create(stored.width, stored.height, heif_colorspace_RGB,
                      withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, stored.width, stored.height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < stored.height; ++y)
        for (int x = 0; x < stored.width; ++x) {
            const SxRgbaBytes p = stored.GetPixel(x, y);
            uint8_t* q = plane + y * stride + x * channels;
            q[0] = p.red;
            q[1] = p.green;
            q[2] = p.blue;
            if (withAlpha)
                q[3] = p.alpha;
        }
    if (!icc.empty())
        heif_image_set_raw_color_profile(img, "prof", icc.data(), icc.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle* handle = nullptr;
    const heif_error e = heif_context_encode_image(ctx, img, encoder, options, &handle);
    EXPECT_EQ(e.code, heif_error_Ok) << e.message;
    if (handle && !exif.empty())
        heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
    if (handle)
        heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(img);
    heif_encoder_release(encoder);
    heif_writer writer{1, HeifWriter::write};
    heif_context_write(ctx, &writer, &out);
    heif_context_free(ctx);
    return out;
}

// The coded data and the decoder configuration box ("hvcC" or "av1C", whole)
// of a file MakeHeif wrote: libheif puts the one image's data alone in the
// media data box.
struct CodedTile {
    Bytes config;
    Bytes data;
};
inline CodedTile SplitHeif(const Bytes& file, heif_compression_format format) {
    CodedTile tile;
    const char* configType = format == heif_compression_AV1 ? "av1C" : "hvcC";
    auto find = [&](const char* type) -> size_t {
        for (size_t i = 4; i + 4 <= file.size(); ++i)
            if (std::memcmp(&file[i], type, 4) == 0)
                return i - 4;
        return file.size();
    };
    auto length = [&](size_t at) {
        return size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 |
               size_t(file[at + 3]);
    };
    const size_t config = find(configType), mdat = find("mdat");
    if (config >= file.size() || mdat >= file.size()) {
        ADD_FAILURE() << "no " << configType << " or mdat in libheif's file";
        return tile;
    }
    tile.config.assign(file.begin() + long(config), file.begin() + long(config + length(config)));
    tile.data.assign(file.begin() + long(mdat + 8), file.begin() + long(mdat + length(mdat)));
    return tile;
}

// A grid image as the primary item. Each of rows x columns tiles is its own
// coded picture (`tiles`, row by row; one picture may stand for all) unless
// the tiles are grids themselves (a 1 x 1 grid of the first picture each).
struct GridLayout {
    heif_compression_format format = heif_compression_HEVC;
    std::vector<CodedTile> tiles;
    uint32_t tileWidth = 0, tileHeight = 0; // the tiles' size boxes
    int rows = 1, columns = 1;              // up to 256 each
    uint32_t width = 0, height = 0;         // the grid's own output size
    uint32_t sizeWidth = 0, sizeHeight = 0; // its size box; 0: the output size
    bool wideFields = false;                // 32-bit output size in the description
    bool inIdat = true;                     // the description in the meta box, else mdat
    int namedTiles = -1;                    // references to tiles; -1: rows x columns
    bool nested = false;
    // Quirks libheif reads past: an item location's base offset declared
    // 1 byte wide (a size it reads as absent), and the tile reference's box
    // length replaced by this (0: the true one).
    bool oneByteBaseOffset = false;
    uint32_t referenceLength = 0;
};

inline Bytes MakeGridHeif(const GridLayout& g) {
    auto put = [](Bytes& b, uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto box = [&](const char* type, const Bytes& body, int version = -1) {
        Bytes b;
        put(b, body.size() + 8 + (version >= 0 ? 4 : 0), 4);
        b.insert(b.end(), type, type + 4);
        if (version >= 0)
            put(b, uint64_t(version) << 24, 4);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    auto add = [](Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); };

    Bytes description;
    put(description, 0, 1);
    put(description, g.wideFields ? 1 : 0, 1);
    put(description, uint64_t(g.rows - 1), 1);
    put(description, uint64_t(g.columns - 1), 1);
    put(description, g.width, g.wideFields ? 4 : 2);
    put(description, g.height, g.wideFields ? 4 : 2);
    Bytes inner; // a nested tile's own description: one coded tile
    put(inner, 0, 4);
    put(inner, g.tileWidth, 2);
    put(inner, g.tileHeight, 2);

    // Items: 1 the grid; 2.. the coded pictures; then, when nested, one grid
    // of the first picture per tile.
    const int tileCount = g.rows * g.columns;
    const int coded = int(g.tiles.size());
    const uint32_t gridId = 1;
    auto codedId = [&](int i) { return uint32_t(2 + i); };
    auto nestedId = [&](int i) { return uint32_t(2 + coded + i); };
    const int nestedCount = g.nested ? tileCount : 0;
    const int named = g.namedTiles >= 0 ? g.namedTiles : tileCount;
    auto tileId = [&](int i) {
        return g.nested ? nestedId(i) : codedId(coded == 1 ? 0 : i % coded);
    };

    const char* codedType = g.format == heif_compression_AV1 ? "av01" : "hvc1";
    Bytes entries;
    auto infe = [&](uint32_t id, const char* type) {
        Bytes e;
        put(e, id, 2);
        put(e, 0, 2);
        e.insert(e.end(), type, type + 4);
        e.push_back(0);
        add(entries, box("infe", e, 2));
    };
    infe(gridId, "grid");
    for (int i = 0; i < coded; ++i)
        infe(codedId(i), codedType);
    for (int i = 0; i < nestedCount; ++i)
        infe(nestedId(i), "grid");
    Bytes iinf;
    put(iinf, uint64_t(1 + coded + nestedCount), 2);
    add(iinf, entries);

    Bytes refs;
    {
        Bytes d;
        put(d, gridId, 2);
        put(d, uint64_t(named), 2);
        for (int i = 0; i < named; ++i)
            put(d, tileId(i), 2);
        Bytes dimg = box("dimg", d);
        if (g.referenceLength)
            for (int i = 0; i < 4; ++i)
                dimg[size_t(i)] = uint8_t(g.referenceLength >> (24 - 8 * i));
        add(refs, dimg);
        for (int i = 0; i < nestedCount; ++i) {
            Bytes n;
            put(n, nestedId(i), 2);
            put(n, 1, 2);
            put(n, codedId(0), 2);
            add(refs, box("dimg", n));
        }
    }

    // Properties: 1 .. coded the configurations, then the tiles' size, then
    // the grid's.
    Bytes ipco;
    for (const CodedTile& t : g.tiles)
        add(ipco, t.config);
    auto ispe = [&](uint32_t w, uint32_t h) {
        Bytes e;
        put(e, w, 4);
        put(e, h, 4);
        return box("ispe", e, 0);
    };
    add(ipco, ispe(g.tileWidth, g.tileHeight));
    add(ipco, ispe(g.sizeWidth ? g.sizeWidth : g.width, g.sizeHeight ? g.sizeHeight : g.height));
    const int tileSize = coded + 1, gridSize = coded + 2;
    Bytes ipma;
    put(ipma, uint64_t(1 + coded + nestedCount), 4);
    put(ipma, gridId, 2);
    put(ipma, 1, 1);
    put(ipma, uint64_t(gridSize), 1);
    for (int i = 0; i < coded; ++i) {
        put(ipma, codedId(i), 2);
        put(ipma, 2, 1);
        put(ipma, uint64_t(0x80 | (i + 1)), 1);
        put(ipma, uint64_t(tileSize), 1);
    }
    for (int i = 0; i < nestedCount; ++i) {
        put(ipma, nestedId(i), 2);
        put(ipma, 1, 1);
        put(ipma, uint64_t(tileSize), 1);
    }
    Bytes iprp = box("ipco", ipco);
    add(iprp, box("ipma", ipma, 0));

    // The media data: the coded pictures, then the descriptions kept there.
    Bytes mdat;
    std::vector<std::pair<size_t, size_t>> codedAt, nestedAt;
    for (const CodedTile& t : g.tiles) {
        codedAt.push_back({mdat.size(), t.data.size()});
        add(mdat, t.data);
    }
    size_t gridAt = 0;
    if (!g.inIdat) {
        gridAt = mdat.size();
        add(mdat, description);
    }
    for (int i = 0; i < nestedCount; ++i) {
        nestedAt.push_back({mdat.size(), inner.size()});
        add(mdat, inner);
    }

    Bytes ftyp;
    const char* brands =
        g.format == heif_compression_AV1 ? "avif\0\0\0\0avifmif1miaf" : "heic\0\0\0\0mif1heic";
    ftyp.insert(ftyp.end(), brands, brands + (g.format == heif_compression_AV1 ? 20 : 16));
    ftyp = box("ftyp", ftyp);

    auto meta = [&](size_t mdatStart) {
        Bytes iloc;
        put(iloc, 0x44, 1);                              // 4-byte offsets and lengths
        put(iloc, g.oneByteBaseOffset ? 0x10 : 0x00, 1); // no base offset, no extent index
        put(iloc, uint64_t(1 + coded + nestedCount), 2);
        auto item = [&](uint32_t id, int method, size_t offset, size_t length) {
            put(iloc, id, 2);
            put(iloc, uint64_t(method), 2);
            put(iloc, 0, 2); // data reference
            put(iloc, 1, 2); // one extent
            put(iloc, offset, 4);
            put(iloc, length, 4);
        };
        if (g.inIdat)
            item(gridId, 1, 0, description.size());
        else
            item(gridId, 0, mdatStart + gridAt, description.size());
        for (int i = 0; i < coded; ++i)
            item(codedId(i), 0, mdatStart + codedAt[size_t(i)].first, codedAt[size_t(i)].second);
        for (int i = 0; i < nestedCount; ++i)
            item(nestedId(i), 0, mdatStart + nestedAt[size_t(i)].first, nestedAt[size_t(i)].second);
        Bytes hdlr;
        put(hdlr, 0, 4);
        hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
        hdlr.resize(hdlr.size() + 12, 0); // reserved
        hdlr.push_back(0);
        Bytes pitm;
        put(pitm, gridId, 2);
        Bytes body = box("hdlr", hdlr, 0);
        add(body, box("pitm", pitm, 0));
        add(body, box("iloc", iloc, 1));
        add(body, box("iinf", iinf, 0));
        add(body, box("iref", refs, 0));
        add(body, box("iprp", iprp));
        if (g.inIdat)
            add(body, box("idat", description));
        return box("meta", body, 0);
    };
    const size_t metaSize = meta(0).size();
    Bytes file = ftyp;
    add(file, meta(ftyp.size() + metaSize + 8));
    add(file, box("mdat", mdat));
    return file;
}

// A tile of one colour, coded with libheif.
inline CodedTile SolidTile(heif_compression_format format, int width, int height, uint8_t red,
                           uint8_t green, uint8_t blue) {
    SxImageRgbaBytes img(width, height);
    for (int64_t i = 0; i < img.pixelCount(); ++i)
        img.pixels[i] = SxRgbaBytes::Make(255, red, green, blue);
    return SplitHeif(MakeHeif(img, format, 1), format);
}

} // namespace fixtures
