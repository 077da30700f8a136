// The fast area average against a literal per-pixel reference, and every
// row-split operation on one thread against many.
#include "ImageFixtures.h"
#include "Parallel.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The area average written out pixel by pixel, box by box, summing in float
// in row-major order; positions outside the source add zero. get(sx, sy, c)
// reads channel c, put(x, y, c, v) writes it.
void ReferenceAverage(int dstW, int dstH, int srcW, int srcH, int channels, SxRect s, SxRect d,
                      const std::function<float(int, int, int)>& get,
                      const std::function<void(int, int, int, uint8_t)>& put) {
    // The scale is a reciprocal that later lines multiply by, because dividing directly can round
    // differently. The tests compare bytes exactly, so the order of these float operations
    // matters.
    const float kx = 1.0f / (d.right - d.left);
    const float ky = 1.0f / (d.bottom - d.top);
    // Both ends are inclusive, so a rectangle ending at 1 in a destination 2 wide covers columns 0
    // and 1. A left edge of -3 starts at column 0, but the mapping below still measures from -3.
    const int xs = std::max(int(d.left), 0), xe = std::min(int(d.right), dstW - 1);
    const int ys = std::max(int(d.top), 0), ye = std::min(int(d.bottom), dstH - 1);
    for (int y = ys; y <= ye; ++y) {
        // Row y covers the source from y0 to y1. With 23 rows shrunk to 7, row 1 spans 3.29 to
        // 6.57 and reads rows 3 to 6; row 0 ends at 3.29 and reads row 3 too, so neighbouring
        // boxes share boundary rows.
        float y0 = s.top + (float(y) - d.top) * (s.bottom - s.top) * ky;
        float y1 = s.top + (float(y + 1) - d.top) * (s.bottom - s.top) * ky;
        if (!(y1 > y0))
            y1 = y0 + 1;
        // Clipping comes after the widening, so a box starting at or past the source's end stays
        // empty instead of gaining a row. The low end is not clipped, so negative positions remain
        // in the box.
        y1 = std::min(y1, float(srcH));
        for (int x = xs; x <= xe; ++x) {
            float x0 = s.left + (float(x) - d.left) * (s.right - s.left) * kx;
            float x1 = s.left + (float(x + 1) - d.left) * (s.right - s.left) * kx;
            if (!(x1 > x0))
                x1 = x0 + 1;
            // In the zero-width case x0 and x1 are both 3, the widening gives 3 to 4, and every
            // destination column averages source column 3.
            x1 = std::min(x1, float(srcW));
            float sum[4] = {};
            int n = 0;
            // The cast truncates towards zero, so a box starting at -3.4 begins at row -3.
            for (int sy = int(y0); float(sy) < y1; ++sy)
                for (int sx = int(x0); float(sx) < x1; ++sx) {
                    // Positions outside the source count as well, so a box partly outside is
                    // darkened by the zeros it takes in.
                    ++n;
                    bool inside = sx >= 0 && sy >= 0 && sx < srcW && sy < srcH;
                    // The reader is called for inside positions only, which lets the callers'
                    // lambdas index their buffers without a bounds check.
                    for (int c = 0; c < channels; ++c)
                        sum[c] += inside ? get(sx, sy, c) : 0.0f;
                }
            for (int c = 0; c < channels; ++c) {
                // An empty box writes 0 rather than leaving the pixel alone. The average is again
                // a product with a reciprocal, and the cast below drops its fraction.
                float v = n > 0 ? sum[c] * (1.0f / float(n)) : 0.0f;
                put(x, y, c, uint8_t(std::clamp(int(v), 0, 255)));
            }
        }
    }
}

// One blit: the buffer sizes, then the source and destination rectangles, which may be fractional
// or reach outside their buffers.
struct AverageCase {
    const char* name;
    int srcW, srcH, dstW, dstH;
    SxRect s, d;
};

const AverageCase kAverageCases[] = {
    {"downscale 3.7", 37, 23, 10, 7, {0, 0, 37, 23}, {0, 0, 10, 7}},
    {"fractional source", 41, 29, 9, 5, {0.5f, 1.25f, 30.7f, 20.3f}, {0, 0, 9, 5}},
    {"source reaching outside", 20, 15, 10, 8, {-3, -2, 20, 15}, {1.5f, 0.5f, 8.5f, 6.5f}},
    {"upscale", 5, 4, 17, 13, {0, 0, 5, 4}, {0, 0, 17, 13}},
    {"destination clipped", 50, 40, 10, 7, {0, 0, 50, 40}, {-3, -2, 12, 9}},
    {"fractional destination", 33, 31, 9, 7, {0, 0, 33, 31}, {0.3f, 0.6f, 7.9f, 5.2f}},
    // a source of no width: every box is widened to one column
    {"zero-width source", 37, 23, 10, 7, {3, 0, 3, 23}, {0, 0, 10, 7}},
    // one box of 90000 pixels: sums beyond 2^24 take the float path; the
    // other destination pixels get empty boxes past the source
    {"one huge box", 300, 300, 2, 2, {0, 0, 300, 300}, {0, 0, 1, 1}},
};

TEST(AreaAverage, RgbaMatchesTheReference) {
    for (const auto& c : kAverageCases) {
        auto src = RandomRgba(c.srcW, c.srcH, 100 + uint32_t(c.srcW));
        auto got = RandomRgba(c.dstW, c.dstH, 7);
        // Both images start from the same random bytes, so a blit that writes outside its
        // rectangle fails too. In the fractional destination case column 8 must keep its old
        // value, since int(7.9) ends the range at 7.
        std::unique_ptr<SxImageRgbaBytes> want(got->Clone());
        auto* sb = reinterpret_cast<const uint8_t*>(src->pixels);
        auto* wb = reinterpret_cast<uint8_t*>(want->pixels);
        ReferenceAverage(
            c.dstW, c.dstH, c.srcW, c.srcH, 4, c.s, c.d,
            [&](int x, int y, int ch) { return float(sb[(int64_t(y) * c.srcW + x) * 4 + ch]); },
            [&](int x, int y, int ch, uint8_t v) { wb[(int64_t(y) * c.dstW + x) * 4 + ch] = v; });
        got->Blit(src.get(), c.s, c.d, ScResizeAverage);
        EXPECT_TRUE(SameBytes(*got, *want)) << c.name;
    }
}

TEST(AreaAverage, SingleChannelMatchesTheReference) {
    for (const auto& c : kAverageCases) {
        auto src = RandomGrey(c.srcW, c.srcH, 200 + uint32_t(c.srcW));
        auto got = RandomGrey(c.dstW, c.dstH, 8);
        SxImageAlphaByte want(c.dstW, c.dstH);
        want.Copy(got.get());
        ReferenceAverage(
            c.dstW, c.dstH, c.srcW, c.srcH, 1, c.s, c.d,
            [&](int x, int y, int) { return float(src->getValue(x, y)); },
            [&](int x, int y, int, uint8_t v) { want.pixels[int64_t(y) * c.dstW + x] = v; });
        got->Blit(src.get(), c.s, c.d, ScResizeAverage);
        EXPECT_TRUE(SameBytes(*got, want)) << c.name;
    }
}

TEST(AreaAverage, GreyOfRgbaAveragesUnroundedGreys) {
    for (const auto& c : kAverageCases) {
        auto src = RandomRgba(c.srcW, c.srcH, 300 + uint32_t(c.srcW));
        auto got = RandomGrey(c.dstW, c.dstH, 9);
        SxImageAlphaByte want(c.dstW, c.dstH);
        want.Copy(got.get());
        ReferenceAverage(
            c.dstW, c.dstH, c.srcW, c.srcH, 1, c.s, c.d,
            [&](int x, int y, int) {
                SxRgbaBytes p = src->GetPixel(x, y);
                // The thirds are kept until the box is averaged. Pixels with channel sums 5 and 8
                // average to 2.17 and give 2, whereas greys truncated first, 1 and 2, would give
                // 1.
                return float(p.red + p.green + p.blue) / 3.0f;
            },
            [&](int x, int y, int, uint8_t v) { want.pixels[int64_t(y) * c.dstW + x] = v; });
        got->Blit(src.get(), c.s, c.d, ScResizeAverage);
        EXPECT_TRUE(SameBytes(*got, want)) << c.name;
    }
}

TEST(AreaAverage, BoxesPastTwoToThe24SumInFloat) {
    // 160000 pixels of 129: the float sum drifts below the exact 20640000
    // and the average truncates to 128, as the float arithmetic says.
    SxImageRgbaBytes src(400, 400);
    // Past 2^24 a float holds only even integers, so adding 129 one by one always ties and soon
    // adds just 128. The sum reaches 16777224 after 130056 pixels, the other 29944 add 128 each,
    // and 20610056 / 160000 is 128.8.
    src.Fill(Px(129, 129, 129, 129));
    SxImageRgbaBytes dst(1, 1);
    dst.Blit(&src, SxRect{0, 0, 400, 400}, SxRect{0, 0, 1, 1}, ScResizeAverage);
    EXPECT_EQ(dst.GetPixel(0, 0), Px(128, 128, 128, 128));
    SxImageAlphaByte greySrc(&src);
    SxImageAlphaByte grey(1, 1);
    grey.Blit(&greySrc, SxRect{0, 0, 400, 400}, SxRect{0, 0, 1, 1}, ScResizeAverage);
    EXPECT_EQ(grey.getValue(0, 0), 128);
}

// ---------------------------------------------------------------------------
// One thread against many

struct Inputs {
    // Every operation and every run shares these images, so an operation may read them but must
    // write only to its output.
    std::unique_ptr<SxImageRgbaBytes> a = RandomRgba(900, 700, 41);
    std::unique_ptr<SxImageRgbaBytes> b = RandomRgba(900, 700, 42);
    std::unique_ptr<SxImageAlphaByte> g = RandomGrey(900, 700, 43);
};

using RgbaOp = std::function<void(SxImageRgbaBytes&, const Inputs&)>;
using GreyOp = std::function<void(SxImageAlphaByte&, const Inputs&)>;

// The one-thread result is the yardstick here, so this shows that the split changes nothing, not
// that the result is right.
TEST(Threads, RowSplitOperationsGiveTheSameBytesOnAnyThreadCount) {
    const Inputs in;
    const SxRect whole{0, 0, 900, 700};
    const std::vector<std::pair<std::string, RgbaOp>> rgbaOps = {
        {"blend", [](auto& o, auto& i) { o.Blend(i.b.get(), 0.41f); }},
        {"merge colour", [](auto& o, auto& i) { o.Merge(Px(190, 12, 200, 99), i.g.get()); }},
        {"merge source",
         [](auto& o, auto& i) {
             SxRect r{3.5f, 2, 880, 650.5f};
             o.Merge(i.b.get(), &r);
         }},
        {"copy smaller",
         [](auto& o, auto& i) {
             // The source of the copy under test is smaller than the output, whose initial
             // contents are the same in each run.
             SxImageRgbaBytes part(700, 500);
             part.Copy(i.b.get());
             o.Copy(&part);
         }},
        {"point blit",
         [](auto& o, auto& i) {
             // The negative x makes the blit clip on the left while its rows are split.
             o.Blit(i.b.get(), SxRect{10, 20, 800, 650}, SxPoint{-5, 33});
         }},
        {"average",
         [whole](auto& o, auto& i) {
             o.Blit(i.b.get(), whole, SxRect{0, 0, 313, 211}, ScResizeAverage);
         }},
        {"nearest",
         [whole](auto& o, auto& i) {
             o.Blit(i.b.get(), whole, SxRect{1, 1, 400, 690}, ScResizeNearest);
         }},
        {"bilinear",
         [](auto& o, auto& i) {
             o.Blit(i.b.get(), SxRect{0, 0, 300, 200}, SxRect{0, 0, 899, 699}, ScResizeBilinear);
         }},
        {"bicubic",
         [](auto& o, auto& i) {
             o.Blit(i.b.get(), SxRect{5, 5, 205, 105}, SxRect{0, 0, 700, 600}, ScResizeBicubic);
         }},
        {"c2",
         [](auto& o, auto& i) {
             o.Blit(i.b.get(), SxRect{5, 5, 205, 105}, SxRect{0, 0, 700, 600}, ScResizeC2);
         }},
        {"resize", [](auto& o, auto&) { o.Resize(611, 377, ScResizeBilinear); }},
        {"fill", [](auto& o, auto&) { o.Fill(Px(1, 2, 3, 4)); }},
    };
    const std::vector<std::pair<std::string, GreyOp>> greyOps = {
        {"grey of rgba",
         [](auto& o, auto& i) {
             // The conversion is what is being tested; the copy only carries its result into the
             // output that gets compared.
             SxImageAlphaByte g(i.b.get());
             o.Copy(&g);
         }},
        {"grey bilinear",
         [](auto& o, auto& i) {
             o.Blit(i.g.get(), SxRect{0, 0, 300, 200}, SxRect{0, 0, 899, 699}, ScResizeBilinear);
         }},
        {"grey bicubic",
         [](auto& o, auto& i) {
             o.Blit(i.g.get(), SxRect{0, 0, 300, 200}, SxRect{0, 0, 899, 699}, ScResizeBicubic);
         }},
        {"grey average",
         [whole](auto& o, auto& i) {
             o.Blit(i.g.get(), whole, SxRect{0, 0, 313, 211}, ScResizeAverage);
         }},
        {"rgba to grey bilinear",
         [](auto& o, auto& i) {
             o.Blit(i.b.get(), SxRect{0, 0, 300, 200}, SxRect{0, 0, 899, 699}, ScResizeBilinear);
         }},
        {"rgba to grey average",
         [whole](auto& o, auto& i) {
             o.Blit(i.b.get(), whole, SxRect{0, 0, 313, 211}, ScResizeAverage);
         }},
        {"rgba to grey in place",
         [whole](auto& o, auto& i) { o.Blit(i.b.get(), whole, whole, ScResizeBilinear); }},
    };

    auto runRgba = [&](const RgbaOp& op, int threads) {
        SetWorkerThreads(threads);
        // A fresh clone for each run keeps one operation's result from feeding the next.
        std::unique_ptr<SxImageRgbaBytes> out(in.a->Clone());
        op(*out, in);
        return out;
    };
    auto runGrey = [&](const GreyOp& op, int threads) {
        SetWorkerThreads(threads);
        // The fixed seed gives every run the same starting bytes, so pixels an operation leaves
        // untouched compare equal.
        auto out = RandomGrey(900, 700, 44);
        op(*out, in);
        return out;
    };
    for (const auto& [name, op] : rgbaOps) {
        auto one = runRgba(op, 1);
        for (int threads : {7, 0})
            EXPECT_TRUE(SameBytes(*one, *runRgba(op, threads))) << name << " x" << threads;
    }
    for (const auto& [name, op] : greyOps) {
        auto one = runGrey(op, 1);
        for (int threads : {7, 0})
            EXPECT_TRUE(SameBytes(*one, *runGrey(op, threads))) << name << " x" << threads;
    }
    // The runners leave their thread count set, so it is put back to 0 for the tests that follow.
    SetWorkerThreads(0);
}

} // namespace
