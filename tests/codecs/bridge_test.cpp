// The formats read through the quantiser library (Photoshop, BMP, GIF,
// WebP): files that claim more pixels than their bytes can hold are refused
// from their headers, in little memory; valid large photos open; only the
// coder of the format read is loaded. The files are written byte by byte.
#include "CodecFixtures.h"
#include "HeifFixtures.h"

#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace fixtures;

namespace {

void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
void Append(Bytes& b, const char* text) {
    b.insert(b.end(), text, text + std::strlen(text));
}

// A Photoshop file of 8-bit RGB: header, no colour-mode data, the image
// resources and layer section given, then the merged picture's compression
// and `merged` as its data.
Bytes Psd(uint32_t w, uint32_t h, uint32_t compression, const Bytes& merged,
          const Bytes& resources = {}, const Bytes& layers = {}) {
    Bytes b;
    Append(b, "8BPS");
    Be16(b, 1);
    b.resize(b.size() + 6, 0);
    Be16(b, 3); // channels
    Be32(b, h);
    Be32(b, w);
    Be16(b, 8); // bits
    Be16(b, 3); // RGB
    Be32(b, 0); // colour-mode data
    Be32(b, uint32_t(resources.size()));
    b.insert(b.end(), resources.begin(), resources.end());
    Be32(b, uint32_t(layers.size()));
    b.insert(b.end(), layers.begin(), layers.end());
    Be16(b, compression);
    b.insert(b.end(), merged.begin(), merged.end());
    return b;
}

// PackBits data of a merged picture whose every row of channel c is the
// byte value(row, c): the table of row lengths, then the rows.
Bytes PackBitsRows(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, int)>& value) {
    Bytes table, rows;
    for (int c = 0; c < 3; ++c)
        for (uint32_t y = 0; y < h; ++y) {
            const size_t before = rows.size();
            for (uint32_t left = w; left > 0;) {
                const uint32_t run = std::min<uint32_t>(left, 128);
                rows.push_back(uint8_t(257 - run)); // repeat the next byte `run` times
                rows.push_back(value(y, c));
                left -= run;
            }
            Be16(table, uint32_t(rows.size() - before));
        }
    table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

// The image resources of a file whose merged picture is not a real one
// (version information with its "has real merged data" byte 0).
Bytes NoRealMergedPicture() {
    Bytes b;
    Append(b, "8BIM");
    Be16(b, 0x0421);
    Be16(b, 0); // empty name, padded
    Be32(b, 5);
    Be32(b, 1);
    b.push_back(0);
    b.push_back(0); // padding to an even length
    return b;
}

// A layer section with one layer of w x h whose three channels hold
// `channelBytes` bytes each (raw data of that length follows).
Bytes OneLayer(uint32_t w, uint32_t h, uint32_t channelBytes) {
    Bytes info;
    Be16(info, 1); // layer count
    for (uint32_t v : {0u, 0u, h, w})
        Be32(info, v);
    Be16(info, 3);
    for (int c = 0; c < 3; ++c) {
        Be16(info, uint32_t(c));
        Be32(info, channelBytes);
    }
    Append(info, "8BIM");
    Append(info, "norm");
    for (uint8_t v : {255, 0, 0, 0})
        info.push_back(v);
    Be32(info, 0); // no extra data
    for (int c = 0; c < 3; ++c) {
        Be16(info, 0); // raw
        info.resize(info.size() + channelBytes - 2, 0x40);
    }
    Bytes b;
    Be32(b, uint32_t(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    Be32(b, 0); // global mask
    return b;
}

// A BMP of w x h at `bits` a pixel, with `compression`, holding `data`.
Bytes Bmp(uint32_t w, uint32_t h, uint32_t bits, uint32_t compression, const Bytes& data) {
    const uint32_t palette = bits <= 8 ? 4u << bits : 0;
    const uint32_t offset = 14 + 40 + palette;
    Bytes b;
    Append(b, "BM");
    Le32(b, offset + uint32_t(data.size()));
    Le32(b, 0);
    Le32(b, offset);
    Le32(b, 40);
    Le32(b, w);
    Le32(b, h);
    Le16(b, 1);
    Le16(b, bits);
    Le32(b, compression);
    Le32(b, uint32_t(data.size()));
    for (int i = 0; i < 4; ++i)
        Le32(b, 0);
    for (uint32_t i = 0; i < palette / 4; ++i)
        for (uint8_t v : {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(0)})
            b.push_back(v);
    b.reserve(b.size() + data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// LZW codes of a GIF frame, packed least significant bit first into
// sub-blocks of 255 bytes.
class GifCodes {
  public:
    void put(uint32_t code, int bits) {
        m_acc |= uint64_t(code) << m_used;
        m_used += bits;
        while (m_used >= 8) {
            m_bytes.push_back(uint8_t(m_acc));
            m_acc >>= 8;
            m_used -= 8;
        }
    }
    Bytes blocks() {
        if (m_used > 0)
            m_bytes.push_back(uint8_t(m_acc));
        Bytes out;
        for (size_t at = 0; at < m_bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, m_bytes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), m_bytes.begin() + long(at), m_bytes.begin() + long(at + n));
        }
        out.push_back(0);
        return out;
    }

  private:
    Bytes m_bytes;
    uint64_t m_acc = 0;
    int m_used = 0;
};

// A GIF of a w x h screen and one frame of the same size, with a 4-colour
// table; `pixel(x, y)` gives each pixel's index. LZW coded in full.
Bytes Gif(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& pixel) {
    Bytes b;
    Append(b, "GIF89a");
    Le16(b, w);
    Le16(b, h);
    b.push_back(0x81); // a global table of 4 colours
    b.push_back(0);
    b.push_back(0);
    for (uint8_t v : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255})
        b.push_back(v);
    b.push_back(0x2C);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, w);
    Le16(b, h);
    b.push_back(0);
    b.push_back(2); // minimum code size
    constexpr uint32_t kClear = 4, kEnd = 5;
    // next[code * 4 + index]: the code of that string followed by index.
    std::vector<uint16_t> next(4096 * 4, 0);
    GifCodes codes;
    uint32_t free = 6;
    int bits = 3;
    bool firstAfterClear = true; // the decoder adds no entry on reading it
    codes.put(kClear, bits);
    int64_t prefix = -1;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t k = pixel(x, y);
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            const uint16_t found = next[size_t(prefix) * 4 + k];
            if (found) {
                prefix = found;
                continue;
            }
            codes.put(uint32_t(prefix), bits);
            firstAfterClear = false;
            if (free < 4096) {
                next[size_t(prefix) * 4 + k] = uint16_t(free);
                if (free == (1u << bits) && bits < 12)
                    ++bits;
                ++free;
            } else {
                codes.put(kClear, bits);
                std::fill(next.begin(), next.end(), 0);
                free = 6;
                bits = 3;
                firstAfterClear = true;
            }
            prefix = k;
        }
    codes.put(uint32_t(prefix), bits);
    // Reading the last code, the decoder adds the entry the encoder would
    // have added next, and widens its codes as that entry asks.
    if (!firstAfterClear && free == (1u << bits) && bits < 12)
        ++bits;
    codes.put(kEnd, bits);
    const Bytes data = codes.blocks();
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0x3B);
    return b;
}

// Bits of a lossless WebP stream, least significant first.
class WebpBits {
  public:
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (m_used == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= uint8_t(((value >> i) & 1) << m_used);
            m_used = (m_used + 1) & 7;
        }
    }
    Bytes& bytes() { return m_bytes; }

  private:
    Bytes m_bytes;
    int m_used = 0;
};

// A lossless WebP of w x h, opaque, whose pixels are one of two greens (0x40
// or 0xC0, red and blue 0x20) as `bright(x, y)` says: simple prefix codes of
// one symbol for red, blue, alpha and distance and two for green, so each
// pixel is one bit.
Bytes LosslessWebp(uint32_t w, uint32_t h, const std::function<bool(uint32_t, uint32_t)>& bright) {
    WebpBits s;
    s.put(0x2f, 8);
    s.put(w - 1, 14);
    s.put(h - 1, 14);
    s.put(0, 1); // no alpha used
    s.put(0, 3); // version
    s.put(0, 1); // no transform
    s.put(0, 1); // no colour cache
    s.put(0, 1); // no meta prefix codes
    auto simple = [&](std::initializer_list<uint32_t> symbols) {
        s.put(1, 1); // simple code
        s.put(uint32_t(symbols.size() - 1), 1);
        s.put(1, 1); // 8-bit first symbol
        for (uint32_t v : symbols)
            s.put(v, 8);
    };
    simple({0x40, 0xC0}); // green
    simple({0x20});       // red
    simple({0x20});       // blue
    simple({0xFF});       // alpha
    simple({0});          // distance
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            s.put(bright(x, y) ? 1 : 0, 1);
    Bytes& body = s.bytes();
    if (body.size() % 2)
        body.push_back(0);
    Bytes b;
    Append(b, "RIFF");
    Le32(b, uint32_t(4 + 8 + body.size()));
    Append(b, "WEBPVP8L");
    Le32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A lossy WebP key frame header announcing w x h, followed by a little data.
Bytes LossyWebpAnnouncing(uint16_t w, uint16_t h) {
    Bytes b;
    Append(b, "RIFF");
    Le32(b, 80);
    Append(b, "WEBPVP8 ");
    Le32(b, 68);
    for (uint8_t v : {0x70, 0x02, 0x00, 0x9d, 0x01, 0x2a})
        b.push_back(v);
    Le16(b, w);
    Le16(b, h);
    b.resize(88, 0x5a);
    return b;
}

struct Hostile {
    const char* name;
    std::function<Bytes()> bytes;
};

// Small files whose headers claim far more pixels than their bytes hold. The
// first ones are of a size the system policy of the library let through:
// the library took their whole canvas (200 MB and more) before it found the
// data missing.
const Hostile kHostile[] = {
    {"raw-5000.psd", [] { return Psd(5000, 5000, 0, Bytes(64, 0)); }},
    {"packbits-5000.psd", [] { return Psd(5000, 5000, 1, Bytes(64, 0)); }},
    {"deflate-16000.psd", [] { return Psd(16000, 16000, 2, Bytes(64, 0)); }},
    {"layer-12000.psd",
     [] {
         return Psd(16, 16, 0, Bytes(16 * 16 * 3, 0x80), NoRealMergedPicture(),
                    OneLayer(12000, 12000, 16));
     }},
    {"rgb-5000.bmp", [] { return Bmp(5000, 5000, 24, 0, Bytes(64, 0)); }},
    {"rle8-16000.bmp",
     [] {
         return Bmp(16000, 16000, 8, 1, {0, 0, 0, 1});
     }},
    {"frame-10000.gif",
     [] {
         Bytes b = Gif(2, 2, [](uint32_t, uint32_t) { return uint8_t(1); });
         // The screen and the frame made 10000 x 10000, the data left as is.
         for (size_t at : {size_t(6), size_t(13 + 12 + 5)}) {
             b[at] = b[at + 2] = 0x10;
             b[at + 1] = b[at + 3] = 0x27;
         }
         return b;
     }},
    {"lossy-16383.webp", [] { return LossyWebpAnnouncing(16383, 16383); }},
    {"lossless-16384.webp",
     [] {
         Bytes b = LosslessWebp(4, 4, [](uint32_t, uint32_t) { return true; });
         // 16384 x 16384 in the 14-bit size fields of the VP8L header.
         b[21] = 0xFF;
         b[22] = 0xFF;
         b[23] = 0xFF;
         b[24] = (b[24] & 0xF0) | 0x0F;
         return b;
     }},
};

class Bridge : public ScratchTest {
  protected:
    void TearDown() override {
        GetImageLoadOptions().maxPixels = 400'000'000;
        ScratchTest::TearDown();
    }
};

TEST_F(Bridge, PicturesTheirBytesCannotHoldAreRefusedFromTheHeader) {
    for (const Hostile& c : kHostile) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.bytes();
        ASSERT_LT(bytes.size(), 4096u);
        ImageStatus status;
        EXPECT_EQ(DecodeImageBytes(bytes.data(), bytes.size(), c.name, &status), nullptr);
        EXPECT_EQ(status.code, ImageError::Truncated) << status.message;
        EXPECT_EQ(status.message.rfind(
                      std::string(c.name) + ": file is damaged (its header announces ", 0),
                  0u)
            << status.message;
        EXPECT_NE(status.message.find("more than its " + std::to_string(bytes.size()) +
                                      " bytes can hold)"),
                  std::string::npos)
            << status.message;
    }
}

// The peak memory of the tool refusing each file, measured on the process.
TEST_F(Bridge, RefusingAHostileFileTakesLittleMemory) {
    for (const Hostile& c : kHostile) {
        SCOPED_TRACE(c.name);
        const std::string input = Path(c.name), output = Path("out.png");
        WriteFile(input, c.bytes());
        const std::string home = "HOME=" + m_dir, config = "XDG_CONFIG_HOME=" + Path("config");
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(home.c_str()));
        env.push_back(const_cast<char*>(config.c_str()));
        env.push_back(nullptr);
        const char* argv[] = {KESTROVA_CLI, "convert", input.c_str(), output.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, KESTROVA_CLI, &quiet, nullptr, const_cast<char**>(argv),
                                env.data()),
                  0);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak of " << usage.ru_maxrss << " KiB";
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// The pixel limit still comes first, and a truncated header is a truncated
// file.
TEST_F(Bridge, TheLimitAndTruncatedHeadersAreReportedAsSuch) {
    GetImageLoadOptions().maxPixels = 1'000'000;
    const Bytes psd = Psd(2000, 1000, 0, Bytes(2000 * 1000 * 3, 0));
    ImageStatus status;
    EXPECT_EQ(DecodeImageBytes(psd.data(), psd.size(), "big.psd", &status), nullptr);
    EXPECT_EQ(status.message, "big.psd: image too large (2000 x 1000 pixels, limit 1 megapixels)");
    GetImageLoadOptions().maxPixels = 400'000'000;
    for (auto [name, cut] : {std::pair{"cut.psd", size_t(30)}, std::pair{"cut.gif", size_t(20)}}) {
        Bytes b = std::string(name) == "cut.psd"
                      ? Psd(8, 8, 0, Bytes(8 * 8 * 3, 0))
                      : Gif(8, 8, [](uint32_t x, uint32_t) { return uint8_t(x & 3); });
        b.resize(cut);
        EXPECT_EQ(DecodeImageBytes(b.data(), b.size(), name, &status), nullptr);
        EXPECT_EQ(status.code, ImageError::Truncated) << status.message;
        EXPECT_EQ(status.message, std::string(name) + ": file is truncated");
    }
}

// The hand-made files decode to the pixels they were made of: the header
// checks let exactly-sized data through.
TEST_F(Bridge, HandMadeFilesOfEachFormatDecode) {
    const Bytes psd =
        PackBitsRows(300, 20, [](uint32_t y, int c) { return uint8_t(y * 10 + c * 50); });
    const Bytes file = Psd(300, 20, 1, psd);
    auto img = DecodeImageBytes(file.data(), file.size(), "rows.psd");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetPixel(299, 7), (SxRgbaBytes{255, 70, 120, 170}));

    const Bytes gif = Gif(300, 20, [](uint32_t x, uint32_t y) { return uint8_t((x / 7 + y) & 3); });
    img = DecodeImageBytes(gif.data(), gif.size(), "stripes.gif");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetPixel(14, 1), (SxRgbaBytes{255, 0, 0, 255})); // index 3
    EXPECT_EQ(img->GetPixel(0, 0), (SxRgbaBytes{255, 0, 0, 0}));

    const Bytes webp = LosslessWebp(300, 20, [](uint32_t x, uint32_t y) { return x > y; });
    img = DecodeImageBytes(webp.data(), webp.size(), "two.webp");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetPixel(5, 3), (SxRgbaBytes{255, 0x20, 0xC0, 0x20}));
    EXPECT_EQ(img->GetPixel(3, 5), (SxRgbaBytes{255, 0x20, 0x40, 0x20}));

    Bytes rows;
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 300; ++x)
            rows.push_back(uint8_t(x & 0xFF));
    const Bytes bmp = Bmp(300, 20, 8, 0, rows);
    img = DecodeImageBytes(bmp.data(), bmp.size(), "grey.bmp");
    ASSERT_TRUE(img);
    // Palette entries are blue, green, red: entry i is (i/2, 255-i, i).
    EXPECT_EQ(img->GetPixel(10, 0), (SxRgbaBytes{255, 5, 245, 10}));
}

// A Photoshop file's layer count must fit the library's list length even
// when only the merged picture is read.
TEST_F(Bridge, APhotoshopFileWithFiveThousandLayersOpens) {
    SxImageRgbaBytes merged(64, 48), layer(4, 4);
    merged.Fill(SxRgbaBytes{255, 10, 200, 30});
    layer.Fill(SxRgbaBytes{255, 90, 90, 90});
    std::vector<const SxImageRgbaBytes*> frames{&merged};
    frames.insert(frames.end(), 5000, &layer);
    const Bytes psd = MakeMagickFile(frames, "PSD");
    ASSERT_FALSE(psd.empty());
    ImageStatus status;
    auto img = DecodeImageBytes(psd.data(), psd.size(), "layers.psd", &status);
    ASSERT_TRUE(img) << status.message;
    EXPECT_EQ(img->width, 64);
    EXPECT_EQ(img->GetPixel(63, 47), (SxRgbaBytes{255, 10, 200, 30}));
}

// The size a batch is planned with, read from the leading bytes of files
// written by the libraries themselves (HEIF: the grid's whole size, not a
// tile's; a coded picture's size, which the encoder may round up to its
// blocks, for one the container crops).
TEST_F(Bridge, HeadersTellThePictureSizeWithoutDecoding) {
    SxImageRgbaBytes picture(128, 64);
    picture.Fill(SxRgbaBytes{255, 1, 2, 3});
    GridLayout grid;
    grid.tiles = {SolidTile(heif_compression_HEVC, 64, 64, 10, 20, 30)};
    grid.tileWidth = grid.tileHeight = 64;
    grid.rows = 2;
    grid.columns = 3;
    grid.width = 180;
    grid.height = 100;
    const std::pair<const char*, Bytes> files[] = {
        {"psd", MakeMagickFile(picture, "PSD")},
        {"bmp", MakeMagickFile(picture, "BMP")},
        {"gif", MakeMagickFile(picture, "GIF")},
        {"webp", MakeMagickFile(picture, "WEBP")},
        {"heic", MakeHeif(picture, heif_compression_HEVC, 1)},
        {"avif", MakeHeif(picture, heif_compression_AV1, 1)},
        {"grid.heic", MakeGridHeif(grid)},
    };
    for (const auto& [kind, bytes] : files) {
        SCOPED_TRACE(kind);
        ASSERT_FALSE(bytes.empty());
        int64_t w = 0, h = 0;
        ASSERT_TRUE(HeaderPictureSize(bytes.data(), std::min<size_t>(bytes.size(), 65536), &w, &h));
        const bool isGrid = std::string(kind) == "grid.heic";
        EXPECT_EQ(w, isGrid ? 180 : 128);
        EXPECT_EQ(h, isGrid ? 100 : 64);
    }
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};
    int64_t w = 0, h = 0;
    EXPECT_FALSE(HeaderPictureSize(jpeg.data(), jpeg.size(), &w, &h));
    const Bytes cut = MakeHeif(picture, heif_compression_HEVC, 1);
    EXPECT_FALSE(HeaderPictureSize(cut.data(), 40, &w, &h));
}

// The library loads the coder of the one format it reads, not all of them.
TEST_F(Bridge, OnlyTheCoderOfTheFormatReadIsLoaded) {
    const Bytes psd = Psd(8, 8, 0, Bytes(8 * 8 * 3, 0x33));
    WriteFile(Path("small.psd"), psd);
    const std::string cmd = "HOME='" + m_dir + "' XDG_CONFIG_HOME='" + Path("config") +
                            "' LD_DEBUG=files '" KESTROVA_CLI "' convert '" + Path("small.psd") +
                            "' '" + Path("small.png") + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string log;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        log.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    std::vector<std::string> coders;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("calling init:") != std::string::npos &&
            line.find("/coders/") != std::string::npos)
            coders.push_back(line.substr(line.find("/coders/") + 8));
    EXPECT_EQ(coders, std::vector<std::string>{"psd.so"});
    EXPECT_TRUE(std::filesystem::exists(Path("small.png")));
}

// Valid photos of camera and poster sizes, which the system policy of the
// library (256 MiB of pixel memory, 128 megapixels) refused as damaged. Run
// alone (label "large"): each takes up to 1.5 GB for a second or two.
using LargePhotos = Bridge;
TEST_F(LargePhotos, OfEachBridgeFormatOpen) {
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        int32_t width, height;
        int32_t x, y;
        SxRgbaBytes pixel;
    };
    const Case cases[] = {
        {"camera.psd",
         [] {
             return Psd(8256, 5504, 1, PackBitsRows(8256, 5504, [](uint32_t y, int c) {
                            return uint8_t(y * (c + 1));
                        }));
         },
         8256, 5504, 8000, 5000, SxRgbaBytes{255, uint8_t(5000), uint8_t(10000), uint8_t(15000)}},
        {"camera.webp",
         [] {
             return LosslessWebp(8256, 5504,
                                 [](uint32_t x, uint32_t y) { return ((x ^ y) >> 6) & 1; });
         },
         8256, 5504, 64, 0, SxRgbaBytes{255, 0x20, 0xC0, 0x20}},
        {"square.bmp",
         [] {
             Bytes rows(size_t(6000) * 6000);
             for (size_t i = 0; i < rows.size(); ++i)
                 rows[i] = uint8_t(i % 6000 / 24);
             return Bmp(6000, 6000, 8, 0, rows);
         },
         6000, 6000, 240, 100, SxRgbaBytes{255, 5, 245, 10}},
        {"poster.gif",
         [] {
             return Gif(10000, 10000,
                        [](uint32_t x, uint32_t y) { return uint8_t((x / 1000 + y / 1000) & 3); });
         },
         10000, 10000, 9999, 0, SxRgbaBytes{255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SxImageRgbaBytes> img;
        ImageStatus status;
        {
            const Bytes bytes = c.bytes();
            img = DecodeImageBytes(bytes.data(), bytes.size(), c.name, &status);
        }
        ASSERT_TRUE(img) << status.message;
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        EXPECT_EQ(img->GetPixel(c.x, c.y), c.pixel);
    }
}

} // namespace
