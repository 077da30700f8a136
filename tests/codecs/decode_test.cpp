// Decoding every listed variant of each format into straight ARGB, checked
// against the pixels the fixture was made from.
#include "CodecFixtures.h"

#include <functional>

using namespace fixtures;

namespace {

// The straight-alpha picture a fixture stores, and the file made from it.
struct Fixture {
    // The member is unique ownership, so a Fixture can be moved and returned by the builders but
    // not copied.
    std::unique_ptr<SxImageRgbaBytes> expected; // straight alpha, unless premultiplied is set
    Bytes file;
    // Says that expected holds colours already multiplied by alpha, so the comparison has to
    // divide them back out before it looks at the decoder's result.
    bool premultiplied = false;
    bool readThroughLibtiff = false; // which hands alpha over multiplied in
};

// Decodes the file from memory and compares every pixel channel by channel, accepting differences
// up to tolerance. The ASSERT lines return only from this helper, so a caller looping over cases
// goes on to the next one after a failure.
void ExpectDecodesTo(const Fixture& f, int tolerance, const std::string& what) {
    ImageStatus status;
    auto got = DecodeImageBytes(f.file.data(), f.file.size(), what, &status);
    ASSERT_TRUE(got) << what << ": " << status.message;
    EXPECT_TRUE(status.ok());
    ASSERT_EQ(got->width, f.expected->width) << what;
    ASSERT_EQ(got->height, f.expected->height) << what;
    int worst = 0;
    for (int y = 0; y < got->height; ++y)
        for (int x = 0; x < got->width; ++x) {
            const SxRgbaBytes stored = f.expected->GetPixel(x, y);
            // The order of the tests matters: an associated-alpha TIFF has both flags set, and
            // premultiplied has to win. Such a picture needs its division undone, not a second
            // trip through multiplied alpha.
            const SxRgbaBytes want = f.premultiplied        ? Unpremultiplied(stored)
                                     : f.readThroughLibtiff ? ThroughMultipliedAlpha(stored)
                                                            : stored;
            SxRgbaBytes have = got->GetPixel(x, y);
            // A clear pixel's colour is no part of the picture (WebP drops it).
            if (want.alpha == 0 && have.alpha == 0)
                have = want;
            worst =
                std::max({worst, std::abs(want.alpha - have.alpha), std::abs(want.red - have.red),
                          std::abs(want.green - have.green), std::abs(want.blue - have.blue)});
            // Checked after every pixel, so the message names the first pixel that is out of range
            // and the return keeps one broken decode from printing hundreds of failures.
            if (worst > tolerance) {
                // The int casts make byte-sized channels print as numbers; a stream would write
                // them as characters.
                ADD_FAILURE() << what << " at " << x << "," << y << ": want " << int(want.alpha)
                              << "/" << int(want.red) << "/" << int(want.green) << "/"
                              << int(want.blue) << " got " << int(have.alpha) << "/"
                              << int(have.red) << "/" << int(have.green) << "/" << int(have.blue);
                return;
            }
        }
}

// With 19 pixels a row, depths 1, 2 and 4 take 19, 38 and 76 bits, none a multiple of 8, so every
// packed row also exercises a partly filled last byte.
constexpr int W = 19, H = 11; // odd sizes, and more than one Adam7 block

// Appends one sample as two bytes. The PNG builders ask for big-endian, the order PNG stores
// samples in; the TIFF builders ask for little-endian.
void Put16(Bytes& b, uint16_t v, bool bigEndian) {
    if (bigEndian) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    } else {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
}
// A 16-bit sample whose 8-bit value is `byte` up to rounding, with low bits
// that a decoder taking the wrong byte would show.
uint16_t Wide(uint8_t byte, int x) {
    // The offset runs from -60 to 59, well inside half of a 257 step, so Narrow gives the byte
    // back. For byte 10 and x 0 this is 2570 - 60 = 2510, whose high byte is 9 although it rounds
    // to 10. The extra 60 for byte 0 keeps the sum from going negative, and the min stops byte 255
    // from wrapping past 65535.
    return uint16_t(std::min(65535, byte * 257 + ((x * 29) % 120) - 60 + 60 * (byte == 0)));
}
// Undoes Wide by rounding to the nearest 8-bit level: 2510 / 257 is 9.77, which gives 10, and
// 65535 gives exactly 255.
uint8_t Narrow(uint16_t v) {
    return uint8_t(std::lround(v / 257.0));
}

// ---------------------------------------------------------------------------
// PNG

struct PngCase {
    const char* name;
    // Largest difference allowed in a channel. The table uses 0 up to 8 bits and 1 for 16 bits,
    // where reducing a sample to 8 bits may round differently.
    int tolerance;
    // A function rather than a finished Fixture, so the pictures are built while the test runs and
    // not during static initialisation.
    std::function<Fixture()> make;
};

// Pairs a finished layout with the picture it should decode to. The rows must already be filled
// in; pixel states separately what each position should look like. The layout is a copy, so
// callbacks that refer to the caller's own layout stay valid throughout the call.
Fixture PngFrom(PngLayout layout, std::function<SxRgbaBytes(int, int)> pixel) {
    Fixture f;
    f.expected = std::make_unique<SxImageRgbaBytes>(layout.width, layout.height);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
            f.expected->PutPixel(pixel(x, y), x, y);
    f.file = MakePng(layout);
    return f;
}

// Sets only the header values at the common 19 by 11 size. The caller still has to append rows,
// and any palette or transparency, to match; a caller that changes width or height must do so
// before building the file.
PngLayout Layout(int colourType, int depth, bool interlace = false) {
    PngLayout s;
    s.width = W;
    s.height = H;
    s.colourType = colourType;
    s.depth = depth;
    s.interlace = interlace;
    return s;
}

// Builds RGB or RGBA rows at 8 or 16 bits. The samples are appended in plain top-to-bottom order
// even when interlace is set; the flag is just carried in the layout given to MakePng.
Fixture PngRgba(bool alpha, int depth, bool interlace) {
    PngLayout s = Layout(alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, depth, interlace);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                // Any depth other than 8 takes the 16-bit path, so callers pass only 8 or 16.
                if (depth == 8)
                    s.rows.push_back(Sample(x, y, c));
                else
                    Put16(s.rows, Wide(Sample(x, y, c), x), true);
            }
    // The expected value goes through the same Wide and Narrow steps as the stored one, so both
    // sides come from one Sample call. Make takes alpha first, while the file stores it last.
    return PngFrom(s, [&](int x, int y) {
        auto v = [&](int c) {
            return depth == 8 ? Sample(x, y, c) : Narrow(Wide(Sample(x, y, c), x));
        };
        return SxRgbaBytes::Make(alpha ? v(3) : 255, v(0), v(1), v(2));
    });
}

// Covers grey at 1, 2, 4, 8 and 16 bits. The alpha argument has an effect on the rows only at 8
// and 16, the depths at which PNG allows grey with alpha.
Fixture PngGrey(bool alpha, int depth) {
    PngLayout s = Layout(alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY, depth);
    // Highest level a packed sample can hold, such as 15 at depth 4. The modulo in level then
    // keeps each sample inside its bits, so it cannot spill into its neighbour when packed.
    const int maxValue = (1 << std::min(depth, 8)) - 1;
    auto level = [&](int x, int y) { return Sample(x, y, 0) % (maxValue + 1); };
    for (int y = 0; y < H; ++y) {
        if (depth < 8) {
            // Packed from the most significant bit, rows padded to a byte.
            int bits = 0, acc = 0;
            for (int x = 0; x < W; ++x) {
                // At depth 2 the levels 1, 2, 3, 0 build up as 01 10 11 00, which is stored as the
                // byte 108.
                acc = (acc << depth) | level(x, y);
                bits += depth;
                // Depths 1, 2 and 4 all divide 8, so the count lands on exactly 8 and a sample
                // never straddles two bytes.
                if (bits == 8) {
                    s.rows.push_back(uint8_t(acc));
                    bits = acc = 0;
                }
            }
            // The leftover samples move to the high end of the last byte, with zero padding below.
            // At depth 1 a row of 19 leaves 3 bits, which are shifted left by 5.
            if (bits)
                s.rows.push_back(uint8_t(acc << (8 - bits)));
        } else {
            for (int x = 0; x < W; ++x) {
                if (depth == 8) {
                    s.rows.push_back(Sample(x, y, 0));
                    if (alpha)
                        s.rows.push_back(Sample(x, y, 3));
                } else {
                    Put16(s.rows, Wide(Sample(x, y, 0), x), true);
                    if (alpha)
                        Put16(s.rows, Wide(Sample(x, y, 3), x), true);
                }
            }
        }
    }
    return PngFrom(s, [&](int x, int y) {
        uint8_t g, a = 255;
        if (depth < 8) {
            // Spreads the levels over the full byte range; at depth 2 they become 0, 85, 170 and
            // 255. The division is exact because 255 is a multiple of 1, 3 and 15.
            g = uint8_t(level(x, y) * 255 / maxValue);
        } else if (depth == 8) {
            g = Sample(x, y, 0);
            if (alpha)
                a = Sample(x, y, 3);
        } else {
            g = Narrow(Wide(Sample(x, y, 0), x));
            if (alpha)
                a = Narrow(Wide(Sample(x, y, 3), x));
        }
        return SxRgbaBytes::Make(a, g, g, g);
    });
}

// Fills all the entries the depth can address, so every index is valid, and gives each one a tRNS
// alpha when transparency is wanted.
Fixture PngPalette(int depth, bool transparency) {
    PngLayout s = Layout(PNG_COLOR_TYPE_PALETTE, depth);
    const int colours = 1 << depth;
    for (int i = 0; i < colours; ++i)
        s.palette.push_back(
            png_color{uint8_t(i * 255 / (colours - 1)), uint8_t(255 - i), uint8_t(i * 7)});
    // Multiplying by the odd number 97 and keeping the low byte gives each entry a different
    // alpha. At depth 2 the values are 0, 97, 194 and 35, so clear and partly clear entries are
    // both present.
    if (transparency)
        for (int i = 0; i < colours; ++i)
            s.trnsAlpha.push_back(uint8_t((i * 97) & 0xFF));
    auto index = [&](int x, int y) { return Sample(x, y, 1) % colours; };
    for (int y = 0; y < H; ++y) {
        int bits = 0, acc = 0;
        for (int x = 0; x < W; ++x) {
            acc = (acc << depth) | index(x, y);
            bits += depth;
            // At depth 8 every index fills a byte by itself, so the same loop serves all depths
            // and the leftover step below does nothing.
            if (bits == 8) {
                s.rows.push_back(uint8_t(acc));
                bits = acc = 0;
            }
        }
        if (bits)
            s.rows.push_back(uint8_t(acc << (8 - bits)));
    }
    // Looks the colour up in the same palette that went into the file; without tRNS every entry is
    // opaque.
    return PngFrom(s, [&](int x, int y) {
        const int i = index(x, y);
        const png_color c = s.palette[size_t(i)];
        return SxRgbaBytes::Make(transparency ? s.trnsAlpha[size_t(i)] : 255, c.red, c.green,
                                 c.blue);
    });
}

// For an RGB file, tRNS names a single colour, and pixels equal to it become clear while the
// others stay opaque.
Fixture PngRgbWithTransparentColour() {
    PngLayout s = Layout(PNG_COLOR_TYPE_RGB, 8);
    // Two colours in a checkerboard; the tRNS entry makes one of them clear.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool odd = (x + y) & 1;
            s.rows.push_back(odd ? 200 : 10);
            s.rows.push_back(odd ? 100 : 20);
            s.rows.push_back(odd ? 50 : 30);
        }
    // The empty braces zero the index and grey members, which play no part in an RGB file.
    png_color_16 clear{};
    clear.red = 200;
    clear.green = 100;
    clear.blue = 50;
    s.trnsColour = clear;
    // The clear pixels are listed with their stored colour, but ExpectDecodesTo compares only
    // their alpha when the decoder agrees that they are clear.
    return PngFrom(s, [](int x, int y) {
        return ((x + y) & 1) ? SxRgbaBytes::Make(0, 200, 100, 50)
                             : SxRgbaBytes::Make(255, 10, 20, 30);
    });
}

const PngCase kPngCases[] = {
    {"rgb 8", 0, [] { return PngRgba(false, 8, false); }},
    {"rgba 8", 0, [] { return PngRgba(true, 8, false); }},
    {"rgb 16", 1, [] { return PngRgba(false, 16, false); }},
    {"rgba 16", 1, [] { return PngRgba(true, 16, false); }},
    {"rgba 8 interlaced", 0, [] { return PngRgba(true, 8, true); }},
    {"rgb 16 interlaced", 1, [] { return PngRgba(false, 16, true); }},
    {"grey 1", 0, [] { return PngGrey(false, 1); }},
    {"grey 2", 0, [] { return PngGrey(false, 2); }},
    {"grey 4", 0, [] { return PngGrey(false, 4); }},
    {"grey 8", 0, [] { return PngGrey(false, 8); }},
    {"grey 16", 1, [] { return PngGrey(false, 16); }},
    {"grey+alpha 8", 0, [] { return PngGrey(true, 8); }},
    {"grey+alpha 16", 1, [] { return PngGrey(true, 16); }},
    {"palette 8", 0, [] { return PngPalette(8, false); }},
    {"palette 4", 0, [] { return PngPalette(4, false); }},
    {"palette 2 with tRNS", 0, [] { return PngPalette(2, true); }},
    {"palette 8 with tRNS", 0, [] { return PngPalette(8, true); }},
    {"rgb with transparent colour", 0, PngRgbWithTransparentColour},
};

TEST(DecodePng, EveryColourTypeDepthAndInterlaceArrivesAsStraightArgb) {
    // Adding a variant takes only a new row in the table; the trace puts its name on any failure
    // raised inside the helper.
    for (const PngCase& c : kPngCases) {
        SCOPED_TRACE(c.name);
        ExpectDecodesTo(c.make(), c.tolerance, c.name);
    }
}

TEST(DecodePng, HalfTransparentRedArrivesAsFullRed) {
    PngLayout s = Layout(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    // Overrides the common size before the file is made, so that the single four-byte pixel below
    // is the whole picture.
    s.width = s.height = 1;
    s.rows = {255, 0, 0, 128};
    const Bytes file = MakePng(s);
    auto img = DecodeImageBytes(file.data(), file.size(), "red.png");
    ASSERT_TRUE(img);
    // The file's bytes run red, green, blue, alpha, but Make takes alpha first. A decoder that
    // left the colour multiplied would give red 128 here instead of 255.
    EXPECT_EQ(img->pixels[0], SxRgbaBytes::Make(128, 255, 0, 0));
    // The resource loader keeps the platform decoder's multiplied form.
    const std::string path = std::filesystem::temp_directory_path() / "kestrova-red-resource.png";
    WriteFile(path, file);
    // LoadImage returns a raw pointer that the test takes over. The file is removed before the
    // result is asserted, so a failed load does not leave it behind.
    std::unique_ptr<SxImageRgbaBytes> resource(LoadImage(path));
    std::filesystem::remove(path);
    ASSERT_TRUE(resource);
    // Full red multiplied by alpha 128 is 255 * 128 / 255 = 128, in contrast to the 255 expected
    // from DecodeImageBytes above.
    EXPECT_EQ(resource->pixels[0], SxRgbaBytes::Make(128, 128, 0, 0));
}

// ---------------------------------------------------------------------------
// TIFF

class DecodeTiff : public ScratchTest {};

struct TiffCase {
    const char* name;
    int tolerance;
    // Takes a path because MakeTiff writes to disk; the builder reads the file back and the
    // comparison then works on its bytes.
    std::function<Fixture(const std::string& path)> make;
};

// Writes a one-page file, reads it back and records the expected picture. It marks the fixture as
// read through libtiff by default, so a builder that needs something else must change the flag
// afterwards.
Fixture TiffFrom(const std::string& path, TiffPage page,
                 std::function<SxRgbaBytes(int, int)> pixel) {
    Fixture f;
    f.expected = std::make_unique<SxImageRgbaBytes>(page.width, page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            f.expected->PutPixel(pixel(x, y), x, y);
    // EXPECT is used because an ASSERT cannot return from a function that gives back a value;
    // after a failed write the rest still runs.
    EXPECT_TRUE(MakeTiff(path, {page}));
    f.file = ReadFile(path);
    f.readThroughLibtiff = true;
    return f;
}

// Four rows to a strip divide the 11 rows into strips of 4, 4 and 3, so the short last strip is
// covered as well. The caller appends the samples, and sets extra when there is an alpha channel.
TiffPage Page(int samples, int bits, int photometric, int compression = COMPRESSION_NONE) {
    TiffPage p;
    p.width = W;
    p.height = H;
    p.samples = samples;
    p.bits = bits;
    p.photometric = photometric;
    p.compression = compression;
    p.rowsPerStrip = 4; // several strips
    return p;
}

// A negative extra means there is no alpha channel and three samples a pixel; otherwise it is the
// TIFF extra-sample kind and the fourth sample is alpha.
Fixture TiffRgb(const std::string& path, int compression, int bits, int extra) {
    const int samples = extra >= 0 ? 4 : 3;
    TiffPage p = Page(samples, bits, PHOTOMETRIC_RGB, compression);
    p.extra = extra;
    // Associated alpha stores colours already multiplied: keep colour <= alpha.
    auto value = [&](int x, int y, int c) -> uint8_t {
        // With colour 200 and alpha 128 the stored value is 200 * 128 / 255 = 100. The expected
        // picture holds this same multiplied value, and ExpectDecodesTo undoes it through the
        // premultiplied flag.
        if (extra == EXTRASAMPLE_ASSOCALPHA && c < 3)
            return uint8_t(Sample(x, y, c) * Sample(x, y, 3) / 255);
        return Sample(x, y, c);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < samples; ++c) {
                if (bits == 8)
                    p.data.push_back(value(x, y, c));
                else
                    Put16(p.data, Wide(value(x, y, c), x), false);
            }
    Fixture f = TiffFrom(path, p, [&](int x, int y) {
        auto v = [&](int c) {
            return bits == 8 ? value(x, y, c) : Narrow(Wide(value(x, y, c), x));
        };
        return SxRgbaBytes::Make(samples == 4 ? v(3) : 255, v(0), v(1), v(2));
    });
    // Associated alpha is stored premultiplied: it comes back undone. 8-bit
    // straight alpha is read as stored; the rest goes through libtiff's reader.
    f.premultiplied = extra == EXTRASAMPLE_ASSOCALPHA;
    // Set after TiffFrom because that turns the flag on for every file. For associated alpha it
    // stays on without effect, since premultiplied is looked at first.
    f.readThroughLibtiff = !(bits == 8 && extra == EXTRASAMPLE_UNASSALPHA);
    return f;
}

// In the min-is-black layout 0 is black, so the samples are the grey levels themselves and need no
// inversion.
Fixture TiffGrey(const std::string& path, int bits) {
    TiffPage p = Page(1, bits, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (bits == 8)
                p.data.push_back(Sample(x, y, 0));
            else
                Put16(p.data, Wide(Sample(x, y, 0), x), false);
        }
    return TiffFrom(path, p, [&](int x, int y) {
        const uint8_t g = bits == 8 ? Sample(x, y, 0) : Narrow(Wide(Sample(x, y, 0), x));
        return SxRgbaBytes::Make(255, g, g, g);
    });
}

// Has 256 entries, one for every value an 8-bit index can take, so any Sample value is a valid
// index.
Fixture TiffPalette(const std::string& path) {
    TiffPage p = Page(1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS);
    for (int i = 0; i < 256; ++i) {
        // TIFF colour maps hold 16-bit values. Multiplying by 257 repeats the byte in both halves,
        // so taking the high byte and dividing by 257 both give the original level.
        p.red.push_back(uint16_t(i * 257));
        p.green.push_back(uint16_t((255 - i) * 257));
        p.blue.push_back(uint16_t(((i * 7) & 0xFF) * 257));
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.data.push_back(Sample(x, y, 2));
    return TiffFrom(path, p, [](int x, int y) {
        const int i = Sample(x, y, 2);
        return SxRgbaBytes::Make(255, uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 0xFF));
    });
}

const TiffCase kTiffCases[] = {
    {"rgb 8 uncompressed", 0,
     [](const std::string& p) { return TiffRgb(p, COMPRESSION_NONE, 8, -1); }},
    {"rgb 8 LZW", 0, [](const std::string& p) { return TiffRgb(p, COMPRESSION_LZW, 8, -1); }},
    {"rgb 8 Deflate", 0,
     [](const std::string& p) { return TiffRgb(p, COMPRESSION_ADOBE_DEFLATE, 8, -1); }},
    {"rgb 8 PackBits", 0,
     [](const std::string& p) { return TiffRgb(p, COMPRESSION_PACKBITS, 8, -1); }},
    {"rgb 16 LZW", 1, [](const std::string& p) { return TiffRgb(p, COMPRESSION_LZW, 16, -1); }},
    {"rgba 8 unassociated", 0,
     [](const std::string& p) { return TiffRgb(p, COMPRESSION_LZW, 8, EXTRASAMPLE_UNASSALPHA); }},
    {"rgba 16 unassociated", 1,
     [](const std::string& p) { return TiffRgb(p, COMPRESSION_NONE, 16, EXTRASAMPLE_UNASSALPHA); }},
    {"rgba 8 associated", 0,
     [](const std::string& p) { return TiffRgb(p, COMPRESSION_NONE, 8, EXTRASAMPLE_ASSOCALPHA); }},
    {"grey 8", 0, [](const std::string& p) { return TiffGrey(p, 8); }},
    {"grey 16", 1, [](const std::string& p) { return TiffGrey(p, 16); }},
    {"palette 8", 0, TiffPalette},
};

TEST_F(DecodeTiff, EveryDepthLayoutAndCompressionArrivesAsStraightArgb) {
    for (const TiffCase& c : kTiffCases) {
        SCOPED_TRACE(c.name);
        // All cases share one path. That works because each builder has read its file into memory
        // before the next case overwrites it.
        ExpectDecodesTo(c.make(Path("case.tif")), c.tolerance, c.name);
    }
}

// The two pages differ in size, sample count and brightness, so decoding the wrong one, or mixing
// their headers, shows up in the checks.
TEST_F(DecodeTiff, MultiPageFileGivesItsFirstPage) {
    TiffPage first = Page(1, 8, PHOTOMETRIC_MINISBLACK);
    first.data.assign(size_t(W * H), 40);
    TiffPage second = Page(3, 8, PHOTOMETRIC_RGB);
    second.width = 5;
    second.height = 3;
    second.data.assign(size_t(5 * 3 * 3), 220);
    ASSERT_TRUE(MakeTiff(Path("pages.tif"), {first, second}));
    ImageStatus status;
    // Goes through the entry point that takes a path, where the table-driven cases decode from
    // memory.
    auto img = DecodeImageFile(Path("pages.tif"), &status);
    ASSERT_TRUE(img) << status.message;
    EXPECT_EQ(img->width, W);
    EXPECT_EQ(img->height, H);
    EXPECT_EQ(img->GetPixel(3, 3), SxRgbaBytes::Make(255, 40, 40, 40));
}

// ---------------------------------------------------------------------------
// JPEG: compared with libjpeg's own decode of the same file.

JpegLayout JpegPicture(int components, J_COLOR_SPACE in, J_COLOR_SPACE file, bool progressive) {
    JpegLayout s;
    // Neither 37 nor 23 is a multiple of 8, so the blocks at the right and bottom edges are only
    // partly covered by the picture.
    s.width = 37;
    s.height = 23;
    s.components = components;
    s.inSpace = in;
    s.fileSpace = file;
    s.progressive = progressive;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < components; ++c)
                s.data.push_back(Sample(x, y, c));
    return s;
}

TEST(DecodeJpeg, BaselineProgressiveAndGreyMatchTheLibrarysOwnDecode) {
    const struct {
        const char* name;
        JpegLayout layout;
    } cases[] = {
        {"baseline colour", JpegPicture(3, JCS_RGB, JCS_YCbCr, false)},
        {"progressive colour", JpegPicture(3, JCS_RGB, JCS_YCbCr, true)},
        {"baseline grey", JpegPicture(1, JCS_GRAYSCALE, JCS_GRAYSCALE, false)},
        {"progressive grey", JpegPicture(1, JCS_GRAYSCALE, JCS_GRAYSCALE, true)},
        {"RGB without colour transform", JpegPicture(3, JCS_RGB, JCS_RGB, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeJpeg(c.layout);
        ImageStatus status;
        auto got = DecodeImageBytes(file.data(), file.size(), c.name, &status);
        ASSERT_TRUE(got) << status.message;
        auto want = ReferenceJpegDecode(file);
        // JPEG loses detail, so comparing with the original samples would need a tolerance. Both
        // decodes start from the same bytes, which allows an exact match to be demanded.
        EXPECT_EQ(MaxDifference(*got, *want), 0);
    }
}

TEST(DecodeJpeg, AFileLackingOnlyItsEndMarkerStillDecodes) {
    const Bytes whole = MakeJpeg(JpegPicture(3, JCS_RGB, JCS_YCbCr, false));
    // Confirms that the last two bytes really are the end marker, so the cut below takes away that
    // marker and no picture data.
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], 0xD9);
    const Bytes cut(whole.begin(), whole.end() - 2);
    ImageStatus status;
    auto got = DecodeImageBytes(cut.data(), cut.size(), "no-eoi.jpg", &status);
    ASSERT_TRUE(got) << status.message;
    // The reference comes from the whole file, so the shortened one has to give every pixel, not
    // just a readable start.
    EXPECT_EQ(MaxDifference(*got, *ReferenceJpegDecode(whole)), 0);
}

// Flat blocks of known colours written as CMYK inks; both the plain and
// Adobe's inverted convention must give the colours back.
TEST(DecodeJpeg, CmykPlainAndAdobeInvertedGiveTheInkColours) {
    // Amounts are in the plain convention, where 0 is no ink and 255 is full ink; rgb is the
    // colour they should give.
    struct Ink {
        uint8_t c, m, y, k;
        SxRgbaBytes rgb;
    };
    // Each expected channel is (255 - ink) * (255 - k) / 255. For half grey that is 255 * 127 /
    // 255 = 127.
    const Ink inks[] = {
        {0, 255, 255, 0, SxRgbaBytes::Make(255, 255, 0, 0)},   // red
        {255, 255, 0, 0, SxRgbaBytes::Make(255, 0, 0, 255)},   // blue
        {0, 0, 0, 128, SxRgbaBytes::Make(255, 127, 127, 127)}, // half grey
        {0, 0, 0, 0, SxRgbaBytes::Make(255, 255, 255, 255)},   // paper
    };
    for (bool adobe : {false, true}) {
        SCOPED_TRACE(adobe ? "Adobe inverted" : "plain");
        JpegLayout s;
        // Four squares, each 16 pixels wide, one for each ink entry. The colour changes fall on
        // block boundaries, so each 8 by 8 JPEG block is flat and is not blurred by its
        // neighbours.
        s.width = 16 * 4;
        s.height = 16;
        s.components = 4;
        s.inSpace = JCS_CMYK;
        s.fileSpace = JCS_CMYK;
        s.adobeMarker = adobe;
        s.quality = 100;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const Ink& ink = inks[x / 16];
                for (uint8_t v : {ink.c, ink.m, ink.y, ink.k})
                    s.data.push_back(adobe ? uint8_t(255 - v) : v);
            }
        const Bytes file = MakeJpeg(s);
        ImageStatus status;
        auto got = DecodeImageBytes(file.data(), file.size(), "cmyk.jpg", &status);
        ASSERT_TRUE(got) << status.message;
        for (int i = 0; i < 4; ++i) {
            // Samples the middle of each square, at x 8, 24, 40 and 56, away from the edges. The
            // colours may differ by up to 3 because the coding is lossy, but alpha must be exactly
            // 255.
            const SxRgbaBytes p = got->GetPixel(i * 16 + 8, 8);
            EXPECT_EQ(p.alpha, 255);
            EXPECT_NEAR(p.red, inks[i].rgb.red, 3) << "block " << i;
            EXPECT_NEAR(p.green, inks[i].rgb.green, 3) << "block " << i;
            EXPECT_NEAR(p.blue, inks[i].rgb.blue, 3) << "block " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Formats handed to MagickWand.

TEST(DecodeMagick, PhotoshopBmpGifAndWebpArriveAsStraightArgb) {
    auto picture = Pattern(W, H, true);
    // GIF keeps at most 256 colours and one-bit transparency: use few colours.
    // A Photoshop file's merged picture is matted with white where it is
    // partly transparent, which the reader undoes; the library's own writer
    // does not matte, so its files are checked with clear and opaque pixels.
    auto flat = std::make_unique<SxImageRgbaBytes>(W, H);
    // The picture has only 209 pixels, so with the clear ones counted it cannot exceed GIF's 256
    // colours. Red reaches 180 and blue 200 at most, so neither wraps around.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            flat->PutPixel((x + y) % 3 == 0
                               ? SxRgbaBytes::Make(0, 0, 0, 0)
                               : SxRgbaBytes::Make(255, uint8_t(x * 10), 40, uint8_t(y * 20)),
                           x, y);
    const struct {
        const char* format;
        const SxImageRgbaBytes* picture;
    } cases[] = {
        {"PSD", flat.get()}, {"BMP", picture.get()}, {"GIF", flat.get()}, {"WEBP", picture.get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        size_t count = 0;
        // Only the count matters here; the list returned by the library belongs to the caller and
        // is handed back straight away.
        char** names = MagickQueryFormats(c.format, &count);
        if (names)
            MagickRelinquishMemory(names);
        if (count == 0)
            continue; // this build of the library lacks the coder
        Fixture f;
        // The fixture owns its picture through a unique_ptr, so it gets an object of its own while
        // flat and picture remain with the test for the later cases.
        f.expected = std::make_unique<SxImageRgbaBytes>(c.picture);
        f.file = MakeMagickFile(*c.picture, c.format);
        ASSERT_FALSE(f.file.empty());
        ExpectDecodesTo(f, 0, c.format);
    }
}

// Zero tolerance covers alpha as well as colour, so an opaque file that came back even slightly
// transparent would fail.
TEST(DecodeMagick, OpaquePhotoshopFileHasFullAlpha) {
    auto picture = Pattern(W, H, false);
    Fixture f;
    f.expected = std::make_unique<SxImageRgbaBytes>(picture.get());
    f.file = MakeMagickFile(*picture, "PSD");
    ExpectDecodesTo(f, 0, "opaque.psd");
}

TEST(DecodeMagick, LayersAndFramesGiveTheFirstPicture) {
    // Each picture is one flat colour with a different strong channel, so a single inner pixel is
    // enough to tell which of them was decoded.
    SxImageRgbaBytes first(6, 4), second(6, 4), third(6, 4);
    first.Fill(SxRgbaBytes::Make(255, 200, 10, 10));
    second.Fill(SxRgbaBytes::Make(255, 10, 200, 10));
    third.Fill(SxRgbaBytes::Make(255, 10, 10, 200));
    for (const char* format : {"PSD", "GIF"}) {
        SCOPED_TRACE(format);
        const Bytes file =
            MakeMagickFile(std::vector<const SxImageRgbaBytes*>{&first, &second, &third}, format);
        ASSERT_FALSE(file.empty());
        ImageStatus status;
        auto img = DecodeImageBytes(file.data(), file.size(), "layers", &status);
        ASSERT_TRUE(img) << status.message;
        EXPECT_EQ(img->GetPixel(2, 2), SxRgbaBytes::Make(255, 200, 10, 10));
    }
}

TEST(DecodeSniffing, TheExtensionIsIgnored) {
    auto picture = Pattern(5, 4, false);
    PngLayout s = Layout(PNG_COLOR_TYPE_RGB, 8);
    // The size must match the 5 by 4 pixels appended below, in place of the common size set by
    // Layout.
    s.width = 5;
    s.height = 4;
    for (int i = 0; i < 5 * 4; ++i)
        for (int c = 0; c < 3; ++c)
            s.rows.push_back(uint8_t(i * 10 + c));
    const Bytes png = MakePng(s);
    // The name claims a JPEG while the bytes are a PNG, so a picture 5 wide can come back only if
    // the format was chosen from the content.
    auto img = DecodeImageBytes(png.data(), png.size(), "really-a-png.jpg");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 5);
}

} // namespace
