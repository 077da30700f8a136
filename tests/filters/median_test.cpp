// The constant-time median against a direct sort of every window, across
// radii, sizes, channel counts, stripe layouts, instruction sets and thread
// counts; thin pictures get the largest radius that fits.
#include "FilterFixtures.h"
#include "MedianFilter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace filters_test;

namespace {

// Interleaved bytes, `cn` channels, row step `step`: the middle of the sorted
// (2r+1)^2 window with edge pixels repeated outward.
std::vector<uint8_t> BruteMedian(const std::vector<uint8_t>& src, int w, int h, int step, int cn,
                                 int r) {
    std::vector<uint8_t> out(src.size(), 0);
    std::vector<uint8_t> window;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < cn; ++c) {
                window.clear();
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int yy = std::clamp(y + dy, 0, h - 1),
                                  xx = std::clamp(x + dx, 0, w - 1);
                        window.push_back(src[size_t(yy) * step + size_t(xx) * cn + c]);
                    }
                std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                out[size_t(y) * step + size_t(x) * cn + c] = window[window.size() / 2];
            }
    return out;
}

std::vector<uint8_t> Bytes(const SxImageRgbaBytes& img) {
    const auto* p = reinterpret_cast<const uint8_t*>(img.pixels);
    return std::vector<uint8_t>(p, p + img.pixelCount() * 4);
}

std::vector<uint8_t> Median(const SxImageRgbaBytes& src, int r) {
    Image dst = MakeImage(src.width, src.height, {0, 0, 0, 0});
    EXPECT_TRUE(MedianFilter(&src, dst.get(), r));
    return Bytes(*dst);
}

// Restores automatic choice of instructions.
struct KernelGuard {
    ~KernelGuard() { SetMedianKernel(MedianKernel::Automatic); }
};

} // namespace

TEST(MedianFilter, MatchesBruteForceAcrossRadiiAndSizes) {
    struct Case {
        int w, h, r;
    };
    const Case cases[] = {{9, 7, 0},   {29, 31, 1}, {40, 27, 2},  {17, 45, 2},
                          {33, 21, 5}, {61, 37, 5}, {27, 27, 13}, {45, 29, 13}};
    for (const Case& c : cases) {
        for (int content = 0; content < 2; ++content) {
            SCOPED_TRACE(testing::Message()
                         << c.w << "x" << c.h << " r " << c.r << (content ? " smooth" : " noise"));
            Image src =
                content ? Smooth(c.w, c.h, uint32_t(c.r + 1)) : Noise(c.w, c.h, uint32_t(c.r + 1));
            EXPECT_EQ(Median(*src, c.r), BruteMedian(Bytes(*src), c.w, c.h, c.w * 4, 4, c.r));
        }
    }
}

TEST(MedianFilter, OneStripeEqualsManyStripes) {
    ThreadCount single(1);
    Image src = Smooth(3000, 24, 7);
    const auto* s = reinterpret_cast<const uint8_t*>(src->pixels);
    std::vector<uint8_t> one(src->pixelCount() * 4), budget(one.size()), tiny(one.size());
    const int step = 3000 * 4;
    ASSERT_TRUE(ctmf(s, one.data(), 3000, 24, step, step, 5, 4, uint64_t(1) << 40)); // one stripe
    ASSERT_TRUE(ctmf(s, budget.data(), 3000, 24, step, step, 5, 4, 524288));         // four
    ASSERT_TRUE(ctmf(s, tiny.data(), 3000, 24, step, step, 5, 4, 544 * 23));         // hundreds
    EXPECT_EQ(one, BruteMedian(Bytes(*src), 3000, 24, step, 4, 5));
    EXPECT_EQ(budget, one);
    EXPECT_EQ(tiny, one);
}

TEST(MedianFilter, InstructionSetsGiveTheSameBytes) {
    KernelGuard guard;
    Image src = Noise(700, 33, 9);
    Image smooth = Smooth(700, 33, 9);
    ASSERT_TRUE(SetMedianKernel(MedianKernel::Portable));
    EXPECT_EQ(ActiveMedianKernel(), MedianKernel::Portable);
    const auto expected = Median(*src, 5), expectedSmooth = Median(*smooth, 3);
    EXPECT_EQ(expected, BruteMedian(Bytes(*src), 700, 33, 700 * 4, 4, 5));
    for (MedianKernel kind : {MedianKernel::Sse2, MedianKernel::Avx2}) {
        if (!SetMedianKernel(kind))
            continue; // not on this processor
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(Median(*src, 5), expected);
        EXPECT_EQ(Median(*smooth, 3), expectedSmooth);
    }
}

TEST(MedianFilter, ThreadCountDoesNotChangeBytes) {
    Image src = Smooth(1500, 64, 4);
    std::vector<uint8_t> one, many;
    {
        ThreadCount t(1);
        one = Median(*src, 7);
    }
    {
        ThreadCount t(16);
        many = Median(*src, 7);
    }
    EXPECT_EQ(one, many);
    EXPECT_EQ(one, BruteMedian(Bytes(*src), 1500, 64, 1500 * 4, 4, 7));

    // A narrow, tall picture is split into row bands, each starting from the
    // column windows around its first row.
    Image tall = Noise(120, 400, 6);
    {
        ThreadCount t(8);
        EXPECT_EQ(Median(*tall, 3), BruteMedian(Bytes(*tall), 120, 400, 120 * 4, 4, 3));
    }
}

TEST(MedianFilter, RadiusShrinksToWhatThePictureHolds) {
    struct Case {
        int w, h, r, used;
    };
    // A 1-pixel-wide or 2-row picture holds no square beyond r = 0 (a copy).
    const Case cases[] = {{1, 1000, 13, 0}, {3, 2, 13, 0},        {5, 1000, 13, 2},
                          {1000, 3, 13, 1}, {400, 400, 300, 127}, {9, 9, -4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.r);
        EXPECT_EQ(MedianRadius(c.w, c.h, c.r), c.used);
        if (c.w * c.h > 10000)
            continue; // the brute force of r = 127 is slow
        Image src = Noise(c.w, c.h, 3);
        EXPECT_EQ(Median(*src, c.r), BruteMedian(Bytes(*src), c.w, c.h, c.w * 4, 4, c.used));
    }
}

TEST(MedianFilter, FewerChannelsAndPaddedRows) {
    for (int cn : {1, 2, 3}) {
        SCOPED_TRACE(cn);
        const int w = 37, h = 23, step = w * cn + 5;
        Image noise = Noise(step, h, uint32_t(cn));
        std::vector<uint8_t> src(reinterpret_cast<uint8_t*>(noise->pixels),
                                 reinterpret_cast<uint8_t*>(noise->pixels) + size_t(step) * h);
        std::vector<uint8_t> dst(src.size(), 0);
        ASSERT_TRUE(ctmf(src.data(), dst.data(), w, h, step, step, 4, cn, 524288));
        const auto expected = BruteMedian(src, w, h, step, cn, 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * cn; ++x)
                ASSERT_EQ(dst[size_t(y) * step + x], expected[size_t(y) * step + x])
                    << x << "," << y;
    }
}

TEST(MedianFilter, SameBufferAndUnusableArguments) {
    Image src = Noise(30, 20, 12);
    const auto expected = BruteMedian(Bytes(*src), 30, 20, 120, 4, 2);
    ASSERT_TRUE(MedianFilter(src.get(), src.get(), 2));
    EXPECT_EQ(Bytes(*src), expected);

    uint8_t buf[64] = {};
    EXPECT_FALSE(ctmf(nullptr, buf, 4, 4, 4, 4, 1, 1, 524288));
    EXPECT_FALSE(ctmf(buf, buf, 4, 4, 4, 4, 1, 5, 524288)); // five channels
    EXPECT_FALSE(ctmf(buf, buf, 4, 4, 2, 4, 1, 1, 524288)); // rows overlap
    EXPECT_FALSE(ctmf_helper(buf, nullptr, 4, 4, 4, 4, 1, 1, true, true));
}

TEST(MedianFilter, HistogramArithmeticWrapsModulo65536) {
    alignas(32) uint16_t x[16], y[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint16_t(1000 * i + 1), y[i] = uint16_t(65535 - i);
    histogram_add(x, y);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(y[i], uint16_t(65535 - i + 1000 * i + 1));
    histogram_sub(x, y);
    histogram_sub(x, y);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(y[i], uint16_t(65535 - i - 1000 * i - 1));
}

// Noise; with `opaque` every alpha 255 (bands then leave alpha alone) except,
// with `oddPixel`, one pixel halfway down, which the bands whose windows
// reach it must filter.
Image InPlaceFixture(int w, int h, bool opaque, bool oddPixel) {
    Image img = Noise(w, h, uint32_t(w * 31 + h));
    if (opaque)
        for (int64_t i = 0; i < img->pixelCount(); ++i)
            img->pixels[i].alpha = 255;
    if (oddPixel)
        img->pixels[int64_t(h / 2) * w + w / 2].alpha = 0;
    return img;
}

// In place, band by band, against MedianFilter from a clone: band heights
// below, at and above the window's height, heights that leave a short last
// band, thin pictures whose radius shrinks, opaque pictures, and one thread
// against many.
TEST(MedianFilterInPlace, EqualsFilteringFromAClone) {
    struct Case {
        int w, h, r, bandRows;
    };
    const Case cases[] = {{23, 19, 0, 4},   {40, 33, 1, 5},   {40, 33, 1, 0},  {31, 50, 3, 7},
                          {31, 50, 3, 1},   {64, 41, 5, 10},  {64, 41, 5, 41}, {70, 61, 13, 9},
                          {70, 61, 13, 60}, {57, 90, 13, 27}, {3, 40, 5, 6},   {200, 4, 3, 1},
                          {1, 30, 13, 4},   {1200, 37, 5, 8}};
    for (const Case& c : cases) {
        for (int variant = 0; variant < 6; ++variant) {
            const int threads = variant % 2 ? 7 : 1;
            const bool opaque = variant >= 2, oddPixel = variant >= 4;
            SCOPED_TRACE(testing::Message()
                         << c.w << "x" << c.h << " r " << c.r << " bands of " << c.bandRows << ", "
                         << threads << " threads" << (opaque ? " opaque" : "")
                         << (oddPixel ? " odd" : ""));
            ThreadCount t(threads);
            Image src = InPlaceFixture(c.w, c.h, opaque, oddPixel);
            Image clone(src->Clone());
            const auto expected = Median(*clone, c.r);
            ASSERT_TRUE(MedianFilterInPlace(src.get(), c.r, c.bandRows));
            EXPECT_EQ(Bytes(*src), expected);
        }
    }
    // The bands against the direct sort too, not only against the engine.
    for (bool opaque : {false, true}) {
        Image src = InPlaceFixture(45, 38, opaque, opaque);
        const auto expected = BruteMedian(Bytes(*src), 45, 38, 45 * 4, 4, 4);
        ASSERT_TRUE(MedianFilterInPlace(src.get(), 4, 6));
        EXPECT_EQ(Bytes(*src), expected) << opaque;
    }
}

// Default bands on a picture tall enough for several (16 MiB of rows each),
// striped across the width, on one thread and on many; the first band opaque,
// the last not.
TEST(MedianFilterInPlace, DefaultBandsOnALargePicture) {
    Image src = Smooth(3000, 1500, 11); // alpha varies: all four channels
    for (int y = 0; y < 1500; ++y)      // opaque above row 1450: the first band leaves alpha alone
        for (int x = 0; y < 1450 && x < 3000; ++x)
            src->pixels[int64_t(y) * 3000 + x].alpha = 255;
    std::vector<uint8_t> expected;
    {
        ThreadCount t(16);
        expected = Median(*src, 13);
    }
    for (int threads : {1, 16}) {
        SCOPED_TRACE(threads);
        ThreadCount t(threads);
        Image image(src->Clone());
        ASSERT_TRUE(MedianFilterInPlace(image.get(), 13));
        EXPECT_EQ(Bytes(*image), expected);
    }
}

// Scratch is a band, not a picture: with only 8 MB of address space left,
// bands of 8 rows fit, while the default band (16 MiB of rows) does not and
// must fail with the picture untouched. Run in a child process whose address
// space is capped.
TEST(MedianFilterInPlaceDeathTest, ShortMemoryLeavesThePictureUntouched) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        ThreadCount single(1);
        Image image = Noise(4096, 1200, 5);
        Image original(image->Clone());
        Image expected(image->Clone());
        if (!MedianFilter(original.get(), expected.get(), 3))
            std::_Exit(2);
        unsigned long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1)
            std::_Exit(3);
        std::fclose(statm);
        const rlim_t cap = rlim_t(pages) * 4096 + (rlim_t(8) << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(4);
        if (MedianFilterInPlace(image.get(), 3))
            std::_Exit(5); // 17 MB of rows: must fail
        if (!SameBytes(*image, *original))
            std::_Exit(6);
        if (!MedianFilterInPlace(image.get(), 3, 8))
            std::_Exit(7);
        std::_Exit(SameBytes(*image, *expected) ? 0 : 8);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// --- Pictures of a few colours, as palette indices ------------------------------

namespace {

// A palette of `entries` colours, alpha varying unless `opaque`. Its red,
// green and alpha come from a few values (shared across entries); blue, and
// with `anyValues` every channel, from all 256.
std::vector<SxRgbaBytes> TestPalette(size_t entries, bool opaque, uint32_t seed,
                                     bool anyValues = false) {
    std::mt19937 rng(seed);
    const uint8_t levels[] = {0, 7, 80, 81, 200, 255};
    auto pick = [&] { return anyValues ? uint8_t(rng()) : levels[rng() % 6]; };
    std::vector<SxRgbaBytes> p(entries);
    for (SxRgbaBytes& c : p) {
        const uint8_t alpha = pick(), red = pick(), green = pick();
        c = SxRgbaBytes{opaque ? uint8_t(255) : alpha, red, green, uint8_t(rng())};
    }
    return p;
}

// Indices in patches of random sizes (so windows meet one to several colours),
// with single stray pixels.
std::vector<uint8_t> Patches(int w, int h, size_t entries, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> idx(size_t(w) * size_t(h));
    const int cell = 1 + int(rng() % 9);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            idx[size_t(y) * w + x] = uint8_t((x / cell * 7 + y / (cell + 1) * 3) % entries);
    for (int i = 0; i < w * h / 10; ++i)
        idx[rng() % idx.size()] = uint8_t(rng() % entries);
    return idx;
}

// The picture the indices stand for.
Image Colours(const std::vector<uint8_t>& idx, int w, int h, const std::vector<SxRgbaBytes>& p) {
    Image img = MakeImage(w, h);
    for (size_t i = 0; i < idx.size(); ++i)
        img->pixels[i] = p[idx[i]];
    return img;
}

} // namespace

// The median of the indices' colours is MedianFilter's of the coloured
// picture: palettes from one entry to sixteen, channels with one value to
// many (up to four registers of counts), opaque or not, radii that shrink on
// thin pictures, whole pictures on one thread and on many, and any cut into
// row bands.
TEST(PaletteMedian, EqualsTheMedianOfTheColouredPicture) {
    struct Case {
        int w, h, r;
        size_t entries;
        bool opaque, anyValues;
    };
    const Case cases[] = {
        {31, 23, 1, 1, false, false}, {40, 33, 2, 2, true, false},  {57, 41, 3, 3, false, false},
        {64, 50, 5, 6, true, false},  {70, 61, 13, 10, true, true}, {45, 38, 4, 12, false, true},
        {33, 29, 7, 16, false, true}, {3, 40, 5, 4, false, false},  {200, 4, 3, 5, true, false},
        {1, 30, 13, 3, false, false}, {9, 9, 0, 7, false, false},   {600, 37, 6, 9, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " r " << c.r << ", " << c.entries << " entries"
                     << (c.opaque ? " opaque" : "") << (c.anyValues ? " any values" : ""));
        const auto palette = TestPalette(c.entries, c.opaque, uint32_t(c.w + c.r), c.anyValues);
        const auto idx = Patches(c.w, c.h, c.entries, uint32_t(c.h * 7 + c.r));
        Image coloured = Colours(idx, c.w, c.h, palette);
        const auto expected = Median(*coloured, c.r);
        const PaletteMedian median(palette.data(), palette.size());
        ASSERT_TRUE(median.valid());
        for (int threads : {1, 7}) {
            ThreadCount t(threads);
            Image out = MakeImage(c.w, c.h);
            ASSERT_TRUE(median.filter(idx.data(), c.w, c.h, c.r, out.get()));
            EXPECT_EQ(Bytes(*out), expected) << threads << " threads";
        }
        // Bands of uneven heights, each written to a buffer of its own rows.
        Image whole = MakeImage(c.w, c.h);
        for (int y0 = 0, band = 1; y0 < c.h; y0 += band, band = band % 5 + 2) {
            const int rows = std::min(band, c.h - y0);
            Image piece = MakeImage(c.w, rows);
            ASSERT_TRUE(median.filterRows(idx.data(), c.w, c.h, c.r, y0, rows, piece.get()));
            std::memcpy(whole->pixels + int64_t(y0) * c.w, piece->pixels, size_t(c.w) * rows * 4);
        }
        EXPECT_EQ(Bytes(*whole), expected) << "in bands";
    }
    // Against the direct sort as well, on a picture wide enough for several
    // stripes of columns.
    const auto palette = TestPalette(8, false, 3);
    const auto idx = Patches(5000, 9, 8, 4);
    Image coloured = Colours(idx, 5000, 9, palette);
    const PaletteMedian median(palette.data(), palette.size());
    Image out = MakeImage(5000, 9);
    ASSERT_TRUE(median.filter(idx.data(), 5000, 9, 3, out.get()));
    EXPECT_EQ(Bytes(*out), BruteMedian(Bytes(*coloured), 5000, 9, 5000 * 4, 4, 3));
}

TEST(PaletteMedian, InstructionSetsGiveTheSameBytes) {
    KernelGuard guard;
    for (size_t entries : {size_t(5), size_t(16)}) { // one register of counts, and four
        const auto palette = TestPalette(entries, false, uint32_t(entries), entries == 16);
        const auto idx = Patches(300, 40, entries, 11);
        const PaletteMedian median(palette.data(), palette.size());
        ASSERT_TRUE(SetMedianKernel(MedianKernel::Portable));
        Image expected = MakeImage(300, 40);
        ASSERT_TRUE(median.filter(idx.data(), 300, 40, 4, expected.get()));
        EXPECT_EQ(Bytes(*expected), Median(*Colours(idx, 300, 40, palette), 4));
        for (MedianKernel kind : {MedianKernel::Sse2, MedianKernel::Avx2}) {
            if (!SetMedianKernel(kind))
                continue; // not on this processor
            Image out = MakeImage(300, 40);
            ASSERT_TRUE(median.filter(idx.data(), 300, 40, 4, out.get()));
            EXPECT_EQ(Bytes(*out), Bytes(*expected)) << int(kind) << ", " << entries << " entries";
        }
    }
}

TEST(PaletteMedian, RefusesWhatItCannotTake) {
    const auto palette = TestPalette(17, false, 1);
    EXPECT_FALSE(PaletteMedian(palette.data(), 17).valid());
    EXPECT_FALSE(PaletteMedian(palette.data(), 0).valid());
    EXPECT_FALSE(PaletteMedian(nullptr, 3).valid());
    const PaletteMedian refused(palette.data(), 17);
    const std::vector<uint8_t> idx(64, 0);
    Image out = MakeImage(8, 8, {1, 2, 3, 4});
    EXPECT_FALSE(refused.filter(idx.data(), 8, 8, 1, out.get()));
    const PaletteMedian median(palette.data(), 16);
    EXPECT_FALSE(median.filterRows(idx.data(), 8, 8, 1, 6, 3, out.get())) << "rows past the end";
    Image narrow = MakeImage(7, 8, {1, 2, 3, 4});
    EXPECT_FALSE(median.filter(idx.data(), 8, 8, 1, narrow.get())) << "output too narrow";
    EXPECT_TRUE(SameBytes(*out, *MakeImage(8, 8, {1, 2, 3, 4})));
}
