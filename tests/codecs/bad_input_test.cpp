// Bad input: every kind gives a clear status naming the file, never a crash
// or a hang, and headers announcing huge pictures are refused before pixels
// are allocated.
#include "CodecFixtures.h"
#include "HeifFixtures.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

class BadInput : public ScratchTest {
  protected:
    void TearDown() override {
        GetImageLoadOptions().maxPixels = 400'000'000;
        ScratchTest::TearDown();
    }
};

Bytes SmallJpeg(int w = 64, int h = 48, bool progressive = false) {
    JpegLayout s;
    s.progressive = progressive;
    s.width = w;
    s.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                s.data.push_back(Sample(x, y, c));
    return MakeJpeg(s);
}

Bytes SmallPng(int w = 64, int h = 48) {
    PngLayout s;
    s.width = w;
    s.height = h;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                s.rows.push_back(Sample(x, y, c));
    return MakePng(s);
}

void Put32BE(Bytes& b, uint32_t v) {
    for (int shift : {24, 16, 8, 0})
        b.push_back(uint8_t(v >> shift));
}

// Signature and an IHDR chunk (with a correct checksum) for w x h RGB.
Bytes PngHeaderOnly(uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes chunk = {'I', 'H', 'D', 'R'};
    Put32BE(chunk, w);
    Put32BE(chunk, h);
    for (uint8_t v : {8, 2, 0, 0, 0})
        chunk.push_back(v);
    Put32BE(b, 13);
    b.insert(b.end(), chunk.begin(), chunk.end());
    Put32BE(b, uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
    return b;
}

// A flat grey JPEG, Huffman- or arithmetic-coded.
Bytes FlatJpeg(int w, int h, bool arithmetic) {
    JpegLayout s;
    s.width = w;
    s.height = h;
    s.components = 1;
    s.inSpace = JCS_GRAYSCALE;
    s.fileSpace = JCS_GRAYSCALE;
    s.arithmetic = arithmetic;
    s.data.assign(size_t(w) * size_t(h), 128);
    return MakeJpeg(s);
}

// A JPEG whose frame header (baseline SOF0, or SOF9 of arithmetic coding)
// announces w x h.
Bytes JpegAnnouncing(uint16_t w, uint16_t h, Bytes b) {
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC9)) {
            b[i + 5] = uint8_t(h >> 8);
            b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8);
            b[i + 8] = uint8_t(w);
            return b;
        }
    ADD_FAILURE() << "no frame header in the fixture";
    return b;
}
Bytes JpegAnnouncing(uint16_t w, uint16_t h) {
    return JpegAnnouncing(w, h, SmallJpeg(16, 16));
}

// A hand-made grey TIFF: one strip (or one tile as large as the page) of
// w x h bytes under `compression` at stripOffset, of which the file itself
// holds only the 64 bytes that follow the directory.
Bytes HandMadeTiff(uint32_t w, uint32_t h, uint32_t stripOffset, uint32_t stripBytes,
                   uint16_t compression = COMPRESSION_NONE, bool tiled = false) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        for (int s : {0, 8, 16, 24})
            b.push_back(uint8_t(v >> s));
    };
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const std::vector<Entry> entries =
        tiled ? std::vector<Entry>{{256, 4, w},           {257, 4, h}, {258, 3, 8},
                                   {259, 3, compression}, {262, 3, 1}, {277, 3, 1},
                                   {322, 4, w},           {323, 4, h}, {324, 4, stripOffset},
                                   {325, 4, stripBytes}}
              : std::vector<Entry>{{256, 4, w},           {257, 4, h}, {258, 3, 8},
                                   {259, 3, compression}, {262, 3, 1}, {273, 4, stripOffset},
                                   {277, 3, 1},           {278, 4, h}, {279, 4, stripBytes}};
    put16(uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        if (e.type == 3) {
            put16(uint16_t(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);                    // no further directory
    b.resize(b.size() + 64, 77); // a little strip data
    return b;
}

// A BMP header (BITMAPINFOHEADER, 24 bits) announcing w x h, with no pixels.
Bytes BmpAnnouncing(uint32_t w, uint32_t h) {
    Bytes b = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int s : {0, 8, 16, 24})
            b.push_back(uint8_t(v >> s));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    put32(54 + 64); // file size
    put32(0);       // reserved
    put32(54);      // pixel offset
    put32(40);      // header size
    put32(w);
    put32(h);
    put16(1);  // planes
    put16(24); // bits per pixel
    for (int i = 0; i < 6; ++i)
        put32(0);
    b.resize(b.size() + 64, 0);
    return b;
}

// A JPEG cut where its `scan`-th scan starts (1 = the first), closed with
// an end marker when `closed`.
Bytes JpegCutAtScan(const Bytes& file, int scan, bool closed) {
    int seen = 0;
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA && ++seen == scan) {
            Bytes cut(file.begin(), file.begin() + long(i));
            if (closed)
                cut.insert(cut.end(), {0xFF, 0xD9});
            return cut;
        }
    ADD_FAILURE() << "the fixture has fewer than " << scan << " scans";
    return file;
}

// A baseline JPEG cut inside its picture data and closed with an end marker,
// as a transfer that stopped early and a tool that "repaired" it leave it.
Bytes JpegCutAndClosed() {
    Bytes b = SmallJpeg(64, 48);
    b.resize(b.size() / 2);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A GIF whose frame claims to be 46,000 rows tall inside a 40 x 30 screen.
Bytes GifWithAnImpossibleFrame() {
    Bytes b = MakeMagickFile(*Pattern(40, 30, true), "GIF");
    const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 40, 0, 30, 0};
    auto at = std::search(b.begin(), b.end(), std::begin(descriptor), std::end(descriptor));
    if (at == b.end()) {
        ADD_FAILURE() << "no image descriptor in the GIF fixture";
        return b;
    }
    at[8] = 183;
    return b;
}

// A valid CMYK TIFF of 16 bits a sample, which the RGBA reader cannot convert.
Bytes Cmyk16Tiff() {
    char tmpl[] = "/tmp/kestrova-cmyk-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0)
        return {};
    ::close(fd);
    TiffPage p;
    p.width = 8;
    p.height = 4;
    p.samples = 4;
    p.bits = 16;
    p.photometric = PHOTOMETRIC_SEPARATED;
    p.data.assign(8 * 4 * 4 * 2, 0x40);
    Bytes out = MakeTiff(tmpl, {p}) ? ReadFile(tmpl) : Bytes{};
    ::unlink(tmpl);
    return out;
}

// A PNG whose picture data fails zlib's own checksum (the chunk's CRC made to
// match): libpng notices only after the last row, as a warning.
Bytes PngWithABadDataChecksum() {
    Bytes b = SmallPng(64, 48);
    const char tag[] = "IDAT";
    auto at = std::search(b.begin(), b.end(), tag, tag + 4);
    if (at == b.end()) {
        ADD_FAILURE() << "no IDAT in the PNG fixture";
        return b;
    }
    const size_t type = size_t(at - b.begin());
    const size_t length = size_t(b[type - 4]) << 24 | size_t(b[type - 3]) << 16 |
                          size_t(b[type - 2]) << 8 | size_t(b[type - 1]);
    const size_t adler = type + 4 + length - 4;
    b[adler + 3] ^= 0x5A;
    const uint32_t crc = uint32_t(crc32(0, b.data() + type, uInt(length + 4)));
    for (int i = 0; i < 4; ++i)
        b[type + 4 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    return b;
}

// A JPEG-compressed TIFF whose strip data is partly overwritten: libjpeg
// inside libtiff reports the damage as warnings.
Bytes DamagedJpegTiff() {
    char tmpl[] = "/tmp/kestrova-jtiff-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0)
        return {};
    ::close(fd);
    TiffPage p;
    p.width = 64;
    p.height = 64;
    p.compression = COMPRESSION_JPEG;
    p.rowsPerStrip = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                p.data.push_back(Sample(x, y, c));
    Bytes out = MakeTiff(tmpl, {p}) ? ReadFile(tmpl) : Bytes{};
    ::unlink(tmpl);
    // The strip follows the 8-byte header; its second half becomes a run of
    // marker bytes.
    for (size_t i = out.size() / 4; i < out.size() / 2; ++i)
        out[i] = 0xFF;
    return out;
}

// A lossy WebP key frame header announcing w x h, followed by a little data.
Bytes WebpAnnouncing(uint16_t w, uint16_t h) {
    Bytes b = {'R', 'I', 'F', 'F', 80,  0,   0,  0, 'W', 'E',
               'B', 'P', 'V', 'P', '8', ' ', 68, 0, 0,   0};
    const uint8_t frame[] = {0x70,       0x02,           0x00,       0x9d,
                             0x01,       0x2a,           uint8_t(w), uint8_t(w >> 8),
                             uint8_t(h), uint8_t(h >> 8)};
    b.insert(b.end(), std::begin(frame), std::end(frame));
    b.resize(88, 0x5a);
    return b;
}

// A grid HEIC of 64 x 64 tiles of one coded picture, `change` applied to
// its layout first.
Bytes GridHeic(const std::function<void(GridLayout&)>& change) {
    GridLayout g;
    g.tiles = {SolidTile(heif_compression_HEVC, 64, 64, 200, 40, 40)};
    g.tileWidth = g.tileHeight = 64;
    g.rows = g.columns = 2;
    g.width = g.height = 128;
    change(g);
    return MakeGridHeif(g);
}

// One damaged file and the answer expected for it. The bytes come from a function, so a fixture is
// built when its case runs and not during static initialisation, before the test framework is
// ready to report failures.
struct BadCase {
    const char* name;
    std::function<Bytes()> bytes;
    ErrorCode code;
    const char* reason; // part of the message after the file name
};

const BadCase kBadCases[] = {
    {"empty.jpg", [] { return Bytes{}; }, ImageError::NotAnImage, "not an image (file is empty)"},
    {"text.jpg",
     [] {
         std::string t = "just some words, not a picture\n";
         return Bytes(t.begin(), t.end());
     },
     ImageError::NotAnImage, "not an image (unrecognised format)"},
    {"half.jpg",
     [] {
         Bytes b = SmallJpeg();
         b.resize(b.size() / 2);
         return b;
     },
     ImageError::Truncated, "file is truncated"},
    {"half-progressive.jpg",
     [] {
         Bytes b = SmallJpeg(64, 48, true);
         b.resize(b.size() / 2);
         return b;
     },
     ImageError::Truncated, "file is truncated"},
    {"headonly.jpg",
     [] {
         Bytes b = SmallJpeg();
         b.resize(40);
         return b;
     },
     ImageError::Truncated, "truncated"},
    {"half.png",
     [] {
         Bytes b = SmallPng();
         b.resize(b.size() / 2);
         return b;
     },
     ImageError::Truncated, "file is truncated"},
    // A text chunk after the picture that announces 1.9 GB in a file of a
    // few hundred bytes is found before anything is allocated for it.
    {"lying-chunk.png",
     [] {
         Bytes b = SmallPng();
         const uint8_t chunk[] = {0x76, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
         b.insert(b.end() - 12, std::begin(chunk), std::end(chunk));
         return b;
     },
     ImageError::Truncated, "file is truncated"},
    {"crc.png",
     [] {
         Bytes b = SmallPng();
         // The last byte of the IDAT chunk's checksum sits just before IEND's length.
         const size_t iend = b.size() - 12;
         b[iend - 1] ^= 0x5A;
         return b;
     },
     ImageError::Truncated, "CRC"},
    {"strips-past-end.tif", [] { return HandMadeTiff(64, 64, 1'000'000, 64 * 64); },
     ImageError::Truncated, "truncated"},
    {"short-strip.tif", [] { return HandMadeTiff(64, 64, 8 + 2 + 9 * 12 + 4, 64 * 64); },
     ImageError::Truncated, "truncated"},
    {"huge.png", [] { return PngHeaderOnly(100000, 100000); }, ImageError::TooLarge,
     "image too large (100000 x 100000 pixels, limit 400 megapixels)"},
    {"huge.jpg", [] { return JpegAnnouncing(60000, 60000); }, ImageError::TooLarge,
     "image too large (60000 x 60000 pixels, limit 400 megapixels)"},
    {"beyond-jpeg-limit.jpg", [] { return JpegAnnouncing(65535, 65535); }, ImageError::TooLarge,
     "image too large (65535 x 65535 pixels"},
    {"huge.tif", [] { return HandMadeTiff(100000, 100000, 8, 64); }, ImageError::TooLarge,
     "image too large (100000 x 100000 pixels, limit 400 megapixels)"},
    {"huge.bmp", [] { return BmpAnnouncing(100000, 100000); }, ImageError::TooLarge, "too large"},
    {"zero-width.png", [] { return PngHeaderOnly(0, 10); }, ImageError::Truncated, "damaged"},
    // Damage libjpeg only warns about: missing data padded with grey, a
    // progressive picture with only its first, blurred scans.
    {"cut-and-closed.jpg", JpegCutAndClosed, ImageError::Truncated, "file is truncated"},
    {"first-scan-only.jpg", [] { return JpegCutAtScan(SmallJpeg(64, 48, true), 2, true); },
     ImageError::Truncated, "file is truncated (scans of the picture are missing)"},
    {"first-scan-unclosed.jpg", [] { return JpegCutAtScan(SmallJpeg(64, 48, true), 2, false); },
     ImageError::Truncated, "file is truncated"},
    {"stray-marker.jpg",
     [] {
         Bytes b = SmallJpeg(64, 48);
         // A restart marker in the middle of data that declared no restarts.
         const size_t middle = b.size() * 2 / 3;
         b[middle] = 0xFF;
         b[middle + 1] = 0xD3;
         return b;
     },
     ImageError::Truncated, "file is"},
    // Headers that ask for far more than the file's bytes can hold are
    // refused before any pixel memory is taken.
    {"claims-20000.jpg", [] { return JpegAnnouncing(20000, 20000); }, ImageError::Truncated,
     "file is damaged (its header announces 20000 x 20000 pixels, more than its"},
    // Arithmetic coding describes a flat picture in next to nothing: 125
    // bytes stand for 20000 x 20000 grey.
    {"arithmetic-claims-20000.jpg",
     [] { return JpegAnnouncing(20000, 20000, FlatJpeg(64, 48, true)); }, ImageError::Truncated,
     "file is damaged (its header announces 20000 x 20000 pixels, more than its"},
    // Strips and tiles of a few bytes whose compression could not make the
    // picture from them however well it packed.
    {"lzw-claims-20000.tif", [] { return HandMadeTiff(20000, 20000, 122, 64, COMPRESSION_LZW); },
     ImageError::Truncated,
     "file is damaged (its header announces 20000 x 20000 pixels, more than its 186 bytes"},
    {"deflate-claims-20000.tif",
     [] { return HandMadeTiff(20000, 20000, 122, 64, COMPRESSION_ADOBE_DEFLATE); },
     ImageError::Truncated, "file is damaged (its header announces 20000 x 20000 pixels"},
    {"packbits-claims-20000.tif",
     [] { return HandMadeTiff(20000, 20000, 122, 64, COMPRESSION_PACKBITS); },
     ImageError::Truncated, "file is damaged (its header announces 20000 x 20000 pixels"},
    {"jpeg-claims-20000.tif", [] { return HandMadeTiff(20000, 20000, 122, 64, COMPRESSION_JPEG); },
     ImageError::Truncated, "file is damaged (its header announces 20000 x 20000 pixels"},
    {"raw-claims-20000.tif", [] { return HandMadeTiff(20000, 20000, 122, 64); },
     ImageError::Truncated, "file is truncated (its strips end past the end of the file)"},
    {"lzw-tile-claims-20000.tif",
     [] { return HandMadeTiff(20000, 20000, 134, 64, COMPRESSION_LZW, true); },
     ImageError::Truncated, "file is damaged (its header announces 20000 x 20000 pixels"},
    {"tile-past-end.tif",
     [] { return HandMadeTiff(20000, 20000, 134, 20000 * 20000, COMPRESSION_NONE, true); },
     ImageError::Truncated, "file is truncated (its tiles end past the end of the file)"},
    {"tall.png", [] { return PngHeaderOnly(1, 400'000'000); }, ImageError::Truncated,
     "file is damaged (its header announces 1 x 400000000 pixels, more than its"},
    {"cmyk16.tif", Cmyk16Tiff, ImageError::Unsupported,
     "unsupported TIFF variant (16-bit CMYK, 4 samples per pixel)"},
    {"impossible-frame.gif", GifWithAnImpossibleFrame, ImageError::Truncated, "file is damaged"},
    {"bad-checksum.png", PngWithABadDataChecksum, ImageError::Truncated,
     "file is damaged (IDAT: incorrect data check)"},
    {"damaged-strip.tif", DamagedJpegTiff, ImageError::Truncated,
     "file is truncated (Corrupt JPEG data"},
    // HEIF grids whose own description asks for more than their tiles and
    // size box allow, refused before libheif makes the picture.
    // Its tile's data is spoilt, so only a refusal before the decode can
    // give the grid's size as the reason.
    {"grid-beyond-limit.heic",
     [] {
         return GridHeic([](GridLayout& g) {
             std::fill(g.tiles[0].data.begin(), g.tiles[0].data.end(), 0);
             g.width = g.height = 24000;
             g.sizeWidth = g.sizeHeight = 128;
         });
     },
     ImageError::TooLarge, "image too large (24000 x 24000 pixels, limit 400 megapixels)"},
    {"grid-beyond-limit-wide.heic",
     [] {
         return GridHeic([](GridLayout& g) {
             g.wideFields = true;
             g.inIdat = false;
             g.width = 1'000'000;
             g.height = 70000;
             g.sizeWidth = g.sizeHeight = 128;
         });
     },
     ImageError::TooLarge, "image too large (1000000 x 70000 pixels"},
    {"grid-larger-than-its-size-box.heic",
     [] {
         return GridHeic([](GridLayout& g) {
             g.width = g.height = 16000;
             g.sizeWidth = g.sizeHeight = 128;
         });
     },
     ImageError::Truncated,
     "file is damaged (its grid of tiles makes 16000 x 16000 pixels, its size box says 128 x "
     "128)"},
    // Read the way libheif reads it, whatever the box lengths and field
    // sizes say.
    {"grid-behind-quirks.heic",
     [] {
         return GridHeic([](GridLayout& g) {
             g.width = g.height = 16000;
             g.sizeWidth = g.sizeHeight = 128;
             g.oneByteBaseOffset = true;
             g.referenceLength = 0xFFFF0014;
         });
     },
     ImageError::Truncated,
     "file is damaged (its grid of tiles makes 16000 x 16000 pixels, its size box says 128 x "
     "128)"},
    {"grid-tiles-cannot-cover.heic",
     [] { return GridHeic([](GridLayout& g) { g.width = g.height = 8000; }); },
     ImageError::Truncated,
     "file is damaged (its grid's 2 x 2 tiles of 64 x 64 pixels cannot cover 8000 x 8000)"},
    {"grid-of-grids.heic", [] { return GridHeic([](GridLayout& g) { g.nested = true; }); },
     ImageError::Unsupported,
     "unsupported HEIF variant (a tile of its grid is itself a derived image)"},
    {"grid-of-4160-tiles.heic",
     [] {
         return GridHeic([](GridLayout& g) {
             g.rows = 64;
             g.columns = 65;
             g.width = 64 * 65;
             g.height = 64 * 64;
         });
     },
     ImageError::Unsupported, "unsupported HEIF variant (its grid has 4160 tiles, more than 4096)"},
    {"grid-missing-a-tile.heic", [] { return GridHeic([](GridLayout& g) { g.namedTiles = 3; }); },
     ImageError::Truncated, "file is damaged (its grid of 2 x 2 tiles names 3 of them)"},
    {"grid-of-one-huge-tile.heic",
     [] {
         return GridHeic([](GridLayout& g) {
             g.rows = g.columns = 1;
             g.tileWidth = g.tileHeight = 20000;
         });
     },
     ImageError::Truncated,
     "file is damaged (its grid's 1 x 1 tiles of 20000 x 20000 pixels are larger than 128 x 128 "
     "needs)"},
    {"grid-with-an-unused-column.heic",
     [] { return GridHeic([](GridLayout& g) { g.columns = 3; }); }, ImageError::Truncated,
     "file is damaged (its grid's 3 x 2 tiles of 64 x 64 pixels are larger than 128 x 128 "
     "needs)"},
};

TEST_F(BadInput, EachKindGivesItsErrorNamingTheFile) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        WriteFile(path, c.bytes());
        ImageStatus status;
        EXPECT_EQ(DecodeImageFile(path, &status), nullptr);
        EXPECT_EQ(status.code, c.code) << status.message;
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // full path and a colon.
        EXPECT_EQ(status.message.rfind(path + ": ", 0), 0u) << status.message;
        EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
        EXPECT_EQ(status.message.find('\n'), std::string::npos) << status.message;
        // LoadImage's scrambled second attempt keeps the first reading's reason.
        ImageStatus loaded;
        EXPECT_EQ(LoadImage(path, &loaded), nullptr);
        EXPECT_EQ(loaded.code, c.code) << loaded.message;
    }
}

// The bound on what a file's bytes can hold leaves valid files alone even
// where they are packed as tightly as their coding allows: one flat colour in
// a single strip under every compression, from libtiff and from our own
// writer, and flat and detailed arithmetic-coded JPEGs.
TEST_F(BadInput, FlatPicturesPackedAsTightlyAsTheyCanBeStillOpen) {
    struct Valid {
        std::string name;
        Bytes bytes;
        int width, height;
    };
    std::vector<Valid> files;
    for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                            COMPRESSION_PACKBITS, COMPRESSION_JPEG}) {
        TiffPage p;
        p.width = 3000;
        p.height = 2000;
        p.samples = 1;
        p.photometric = PHOTOMETRIC_MINISBLACK;
        p.compression = compression;
        p.rowsPerStrip = p.height;
        p.data.assign(size_t(p.width) * size_t(p.height), 0);
        const std::string path = Path("flat-" + std::to_string(compression) + ".tif");
        ASSERT_TRUE(MakeTiff(path, {p}));
        files.push_back({path, ReadFile(path), p.width, p.height});
    }
    {
        auto flat = std::make_unique<SxImageRgbaBytes>(4000, 3000);
        for (int64_t i = 0; i < flat->pixelCount(); ++i)
            flat->pixels[i] = SxRgbaBytes::Make(255, 30, 30, 30);
        ASSERT_TRUE(saveTIFFImage(flat.get(), Path("ours.tif")));
        files.push_back({"ours.tif", ReadFile(Path("ours.tif")), 4000, 3000});
    }
    files.push_back({"flat-arithmetic.jpg", FlatJpeg(1024, 768, true), 1024, 768});
    {
        JpegLayout s;
        s.width = 1600;
        s.height = 1200;
        s.arithmetic = true;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int c = 0; c < 3; ++c)
                    s.data.push_back(Sample(x, y, c));
        files.push_back({"detailed-arithmetic.jpg", MakeJpeg(s), s.width, s.height});
    }
    for (const Valid& f : files) {
        SCOPED_TRACE(f.name);
        ImageStatus status;
        auto img = DecodeImageBytes(f.bytes.data(), f.bytes.size(), f.name, &status);
        ASSERT_TRUE(img) << status.message;
        EXPECT_EQ(img->width, f.width);
        EXPECT_EQ(img->height, f.height);
    }
}

TEST_F(BadInput, MissingFilesFoldersAndPipesAreNamed) {
    ImageStatus status;
    EXPECT_EQ(DecodeImageFile(Path("nothing.jpg"), &status), nullptr);
    EXPECT_EQ(status.code, ImageError::Missing);
    EXPECT_EQ(status.message, Path("nothing.jpg") + ": no such file");

    EXPECT_EQ(DecodeImageFile(m_dir, &status), nullptr);
    EXPECT_EQ(status.code, ImageError::Unreadable);
    EXPECT_EQ(status.message, m_dir + ": is a folder, not an image file");

    EXPECT_EQ(LoadImage(m_dir, &status), nullptr);
    EXPECT_EQ(status.code, ImageError::Unreadable);

    // A named pipe with no writer would block a plain open.
    ASSERT_EQ(::mkfifo(Path("pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(DecodeImageFile(Path("pipe.jpg"), &status), nullptr);
    EXPECT_EQ(status.code, ImageError::Unreadable);
    EXPECT_EQ(status.message, Path("pipe.jpg") + ": is not a regular file");
}

// A file of no known type is read only as far as its leading bytes: a
// terabyte of (sparse) zeros is refused at once instead of read into memory.
TEST_F(BadInput, AnUnknownFileIsReadOnlyAsFarAsItsLeadingBytes) {
    const std::string path = Path("huge.jpg");
    { std::ofstream create(path); }
    ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 40), 0);
    ImageStatus status;
    EXPECT_EQ(DecodeImageFile(path, &status), nullptr);
    EXPECT_EQ(status.code, ImageError::NotAnImage) << status.message;
    EXPECT_EQ(status.message, path + ": not an image (unrecognised format)");
    EXPECT_EQ(LoadImage(path, &status), nullptr);
    EXPECT_EQ(status.code, ImageError::NotAnImage) << status.message;
}

// The WebP reader decodes the whole picture even when asked only for its
// size, so the limit is checked from the file's own header first.
TEST_F(BadInput, AWebpBeyondTheLimitIsRefusedFromItsHeader) {
    GetImageLoadOptions().maxPixels = 1'000'000;
    const Bytes webp = WebpAnnouncing(13312, 12325);
    ImageStatus status;
    EXPECT_EQ(DecodeImageBytes(webp.data(), webp.size(), "big.webp", &status), nullptr);
    EXPECT_EQ(status.code, ImageError::TooLarge) << status.message;
    EXPECT_EQ(status.message,
              "big.webp: image too large (13312 x 12325 pixels, limit 1 megapixels)");

    const Bytes headless = {'R', 'I', 'F', 'F', 24, 0, 0, 0, 'W', 'E', 'B', 'P', 'A', 'L', 'P', 'H',
                            4,   0,   0,   0,   1,  2, 3, 4, 0,   0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(DecodeImageBytes(headless.data(), headless.size(), "odd.webp", &status), nullptr);
    EXPECT_EQ(status.message, "odd.webp: file is damaged (no WebP picture header)");
}

// The picture has 19 * 11 = 209 pixels. A limit of 208 refuses it and 209 accepts it, so the limit
// is inclusive, and a changed option takes effect on the very next call.
TEST_F(BadInput, TheLimitIsReadAtEachDecode) {
    const Bytes png = SmallPng(19, 11);
    ASSERT_TRUE(DecodeImageBytes(png.data(), png.size(), "ok.png"));
    GetImageLoadOptions().maxPixels = 19 * 11 - 1;
    ImageStatus status;
    EXPECT_EQ(DecodeImageBytes(png.data(), png.size(), "small.png", &status), nullptr);
    EXPECT_EQ(status.code, ImageError::TooLarge);
    // A limit below a megapixel is printed as a plain pixel count, since rounding it to megapixels
    // would say nothing useful.
    EXPECT_EQ(status.message, "small.png: image too large (19 x 11 pixels, limit 208 pixels)");
    GetImageLoadOptions().maxPixels = 19 * 11;
    EXPECT_TRUE(DecodeImageBytes(png.data(), png.size(), "ok.png"));
}

// Damaged copies of valid files of every format: whatever the damage, the
// answer is an image or a status naming the file, never a crash or a hang.
TEST(DamagedFiles, RandomDamageNeverCrashes) {
    auto picture = Pattern(40, 30, true);
    std::vector<std::pair<const char*, Bytes>> originals = {
        {"png", SmallPng(40, 30)},
        {"jpg", SmallJpeg(40, 30)},
        {"psd", MakeMagickFile(*picture, "PSD")},
        {"bmp", MakeMagickFile(*picture, "BMP")},
        {"gif", MakeMagickFile(*picture, "GIF")},
    };
    {
        char tmpl[] = "/tmp/kestrova-damage-XXXXXX";
        int fd = ::mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        ::close(fd);
        TiffPage p;
        p.width = 40;
        p.height = 30;
        p.compression = COMPRESSION_LZW;
        p.rowsPerStrip = 5;
        for (int i = 0; i < 40 * 30 * 3; ++i)
            p.data.push_back(uint8_t(i * 7));
        ASSERT_TRUE(MakeTiff(tmpl, {p}));
        originals.push_back({"tif", ReadFile(tmpl)});
        ::unlink(tmpl);
    }
    std::mt19937 random(1234);
    int decoded = 0, refused = 0;
    for (const auto& [kind, original] : originals) {
        ASSERT_FALSE(original.empty()) << kind;
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = original;
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i)
                damaged[random() % damaged.size()] = uint8_t(random());
            if (round % 3 == 0)
                damaged.resize(random() % damaged.size());
            const std::string name = std::string("damaged.") + kind;
            ImageStatus status;
            auto img = DecodeImageBytes(damaged.data(), damaged.size(), name, &status);
            if (img) {
                ++decoded;
                EXPECT_TRUE(status.ok());
                EXPECT_GT(img->width, 0);
            } else {
                ++refused;
                EXPECT_FALSE(status.ok());
                EXPECT_EQ(status.message.rfind(name + ": ", 0), 0u) << status.message;
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded + refused, 800);
}

} // namespace
