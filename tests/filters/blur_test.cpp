// Box blur and unsharp mask: the worked examples, a direct-sum reference on
// odd sizes, same-buffer calls, partial overlaps and thread independence.
#include "Blur.h"
#include "FilterFixtures.h"
#include "PhotoshopSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace filters_test;

namespace {

// Each output is the direct sum over its 2r x 2r window (columns x-r+1 .. x+r,
// rows y-r+1 .. y+r, clipped to the overlap) divided by the pixel count.
Image ReferenceBlur(const SxImageRgbaBytes& src, int destW, int destH, SxRgbaBytes destFill,
                    float radius) {
    // Pixels of the destination outside the overlap are not written below, so they keep destFill.
    // The overlap tests rely on this.
    Image out = MakeImage(destW, destH, destFill);
    if (radius < 1.0f) {
        out->Copy(&src);
        return out;
    }
    // Rounds half up: 2.2 gives 2 and 3.7 gives 4. The radius is at least 1 here, so r is too, and
    // the window from x-r+1 to x+r holds the pixel itself; count is therefore never zero.
    const int r = int(radius + 0.5f);
    // These bounds limit the window as well as the output. A destination smaller than the source
    // hides the source pixels beyond it from the average.
    const int w = std::min(src.width, destW), h = std::min(src.height, destH);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0}, count = 0;
            for (int yy = std::max(0, y - r + 1); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r + 1); xx <= std::min(w - 1, x + r); ++xx) {
                    const SxRgbaBytes p = src.GetPixel(xx, yy);
                    sum[0] += p.alpha, sum[1] += p.red, sum[2] += p.green, sum[3] += p.blue;
                    ++count;
                }
            // The cast drops the fraction, so a sum of 7 over 4 pixels gives 1, not 2. An average
            // of bytes cannot pass 255, so no clamp is needed.
            auto avg = [&](int s) { return uint8_t(int(float(s) / float(count))); };
            out->PutPixel(SxRgbaBytes{avg(sum[0]), avg(sum[1]), avg(sum[2]), avg(sum[3])}, x, y);
        }
    return out;
}

// The sharpening written out step by step with the buffer's own Blend.
Image ReferenceUnsharp(const SxImageRgbaBytes& src, float amount, float radius) {
    // The blur is built from two radii: R, the radius rounded up and at least 1, and the radius
    // itself. For 2.3 these are 3 and 2.3, whose windows use r = 3 and r = 2.
    const int R = IMax(int(std::ceil(radius)), 1);
    Image q = ReferenceBlur(src, src.width, src.height, {}, float(R));
    // With a radius below 1 this is a plain copy, so the mix starts from the unblurred source.
    Image b = ReferenceBlur(src, src.width, src.height, {}, radius);
    // The weight given to q is the fractional position between the whole radii: 2.3 gives 1 - (3 -
    // 2.3) = 0.3, 0.65 gives 0.65, and a whole radius gives 1.
    b->Blend(q.get(), 1.0f - (float(R) - radius));
    Image out = MakeImage(src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const SxRgbaBytes s = src.GetPixel(x, y), bb = b->GetPixel(x, y);
            auto sharp = [&](int sc, int bc) {
                // Truncates first and clamps afterwards. With source 250, blur 150 and amount 2
                // the value is 450; without the clamp the cast to a byte would wrap it to 194.
                const int v = int(float(sc) + float(sc - bc) * amount);
                return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            out->PutPixel(SxRgbaBytes{s.alpha, sharp(s.red, bb.red), sharp(s.green, bb.green),
                                      sharp(s.blue, bb.blue)},
                          x, y);
        }
    return out;
}

// The running-sum walk with float sums, one pixel at a time, for windows so
// large that the sums round (where only the order of the walk defines bytes).
Image ReferenceWalk(const SxImageRgbaBytes& src, float radius) {
    const int w = src.width, h = src.height, r = int(radius + 0.5f);
    Image out = MakeImage(w, h);
    // One running sum per channel and column, covering the rows now in the window, with a matching
    // count of those rows. The horizontal pass then needs only one column in and one out per step.
    std::vector<float> sum[4], count(size_t(w), 0.0f);
    for (auto& v : sum)
        v.assign(size_t(w), 0.0f);
    auto addRow = [&](int y, float sign) {
        for (int c = 0; c < w; ++c) {
            const SxRgbaBytes p = src.GetPixel(c, y);
            const float ch[4] = {float(p.alpha), float(p.red), float(p.green), float(p.blue)};
            for (int k = 0; k < 4; ++k)
                sum[k][size_t(c)] =
                    sign > 0 ? sum[k][size_t(c)] + ch[k] : sum[k][size_t(c)] - ch[k];
            count[size_t(c)] = sign > 0 ? count[size_t(c)] + 1.0f : count[size_t(c)] - 1.0f;
        }
    };
    // Loads rows 0 to r-1 only. The main loop adds row y+r before its first output, so row 0 ends
    // up with rows 0 to r.
    for (int y = 0; y < std::min(r, h); ++y)
        addRow(y, 1);
    for (int y = 0; y < h; ++y) {
        // The entering row is added before the leaving one is subtracted. After both steps the
        // columns hold rows y-r+1 to y+r, clipped to the picture.
        if (y + r < h)
            addRow(y + r, 1);
        if (y - r >= 0)
            addRow(y - r, -1);
        float total[4] = {0, 0, 0, 0}, n = 0;
        // Starts r columns early so the totals fill up before anything is written: column 0 enters
        // at x = -r and column r at x = 0. Totals restart at zero on each row, so rounding does
        // not carry from one row to the next.
        for (int x = -r; x < w; ++x) {
            if (x + r < w) {
                for (int k = 0; k < 4; ++k)
                    total[k] = total[k] + sum[k][size_t(x + r)];
                n = n + count[size_t(x + r)];
            }
            if (x - r >= 0) {
                for (int k = 0; k < 4; ++k)
                    total[k] = total[k] - sum[k][size_t(x - r)];
                n = n - count[size_t(x - r)];
            }
            if (x >= 0) {
                // A rounded total could push the average to 256, which the cast would turn into 0;
                // the min prevents that. n is at least 1 because column x and row y are in the
                // window.
                auto avg = [&](int k) { return uint8_t(std::min(255, int(total[k] / n))); };
                out->PutPixel(SxRgbaBytes{avg(0), avg(1), avg(2), avg(3)}, x, y);
            }
        }
    }
    return out;
}

} // namespace

TEST(BoxBlur, TwoByTwoWindowReachesRightAndDown) {
    Image img = MakeImage(2, 2);
    img->PutPixel({255, 0, 0, 0}, 0, 0);
    img->PutPixel({255, 100, 0, 0}, 1, 0);
    img->PutPixel({255, 20, 0, 0}, 0, 1);
    img->PutPixel({255, 40, 0, 0}, 1, 1);
    Image out = MakeImage(2, 2);
    ASSERT_TRUE(BoxBlur(img.get(), out.get(), 1.0f));
    EXPECT_EQ(out->GetPixel(0, 0).red, 40); // all four: 160 / 4
    EXPECT_EQ(out->GetPixel(1, 0).red, 70); // right column: (100 + 40) / 2
    EXPECT_EQ(out->GetPixel(0, 1).red, 30); // bottom row: (20 + 40) / 2
    EXPECT_EQ(out->GetPixel(1, 1).red, 40); // itself
    EXPECT_EQ(out->GetPixel(1, 1).alpha, 255);

    // All other window positions fall outside a one-pixel picture, so the pixel averages with
    // itself alone, and alpha is kept like the colours.
    Image one = MakeImage(1, 1, {17, 1, 2, 3});
    ASSERT_TRUE(BoxBlur(one.get(), one.get(), 1.0f));
    EXPECT_EQ(one->GetPixel(0, 0), (SxRgbaBytes{17, 1, 2, 3}));
}

TEST(BoxBlur, RadiusBelowOneCopiesOrLeavesAlone) {
    Image src = Noise(9, 7, 1);
    Image dst = MakeImage(9, 7, {1, 2, 3, 4});
    ASSERT_TRUE(BoxBlur(src.get(), dst.get(), 0.4f));
    EXPECT_TRUE(SameBytes(*src, *dst));
    // The same size and seed rebuild the same pixels, so src serves as the untouched original for
    // the in-place call.
    Image same = Noise(9, 7, 1);
    ASSERT_TRUE(BoxBlur(same.get(), same.get(), 0.4f));
    EXPECT_TRUE(SameBytes(*src, *same));
}

TEST(BoxBlur, MatchesDirectWindowSums) {
    struct Case {
        int w, h;
        float radius;
    };
    // 1.5 rounds to r = 2 (a 4 x 4 window); 1.49 stays at r = 1; radii wider
    // than the picture average everything that exists.
    const Case cases[] = {{7, 5, 1.0f},  {7, 5, 1.49f},   {13, 17, 1.5f}, {1, 9, 2.2f},
                          {31, 2, 3.7f}, {23, 19, 10.0f}, {5, 6, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
        Image src = Noise(c.w, c.h, uint32_t(c.w * 31 + c.h));
        // Must be computed before the in-place call further down, which overwrites src.
        Image expected = ReferenceBlur(*src, c.w, c.h, {}, c.radius);
        Image out = MakeImage(c.w, c.h);
        ASSERT_TRUE(BoxBlur(src.get(), out.get(), c.radius));
        EXPECT_TRUE(SameBytes(*out, *expected));
        // In place: the blur reads a private copy, not its own output.
        ASSERT_TRUE(BoxBlur(src.get(), src.get(), c.radius));
        EXPECT_TRUE(SameBytes(*src, *expected));
    }
}

TEST(BoxBlur, WindowsTooLargeForExactSumsFollowTheFloatWalk) {
    // 255 * 301 * 260 exceeds 2^24: the sums may round, so the walk's order
    // of additions defines the bytes.
    Image src = Noise(301, 260, 17);
    Image out = MakeImage(301, 260);
    // The window is 400 x 400, so pixels with x from 100 to 199 and y from 59 to 199 average the
    // whole picture, 78260 pixels.
    ASSERT_TRUE(BoxBlur(src.get(), out.get(), 200.0f));
    EXPECT_TRUE(SameBytes(*out, *ReferenceWalk(*src, 200.0f)));
}

TEST(BoxBlur, WorksOnTheOverlapOfDifferentSizes) {
    Image src = Noise(6, 5, 3);
    const SxRgbaBytes fill{9, 8, 7, 6};
    // Larger destination: extra pixels untouched, the window clipped to the source.
    Image big = MakeImage(9, 8, fill);
    ASSERT_TRUE(BoxBlur(src.get(), big.get(), 2.0f));
    Image expectedBig = ReferenceBlur(*src, 9, 8, fill, 2.0f);
    EXPECT_TRUE(SameBytes(*big, *expectedBig));
    // Checks a corner outside the 6 x 5 source directly, without leaning on the reference.
    EXPECT_EQ(big->GetPixel(8, 7), fill);
    // Smaller destination: the window is clipped to the destination's area.
    Image small = MakeImage(4, 3, fill);
    // At (3, 2) with r = 2 the source could supply columns 2 to 5 and rows 1 to 4, but only
    // columns 2 to 3 and rows 1 to 2 count: 4 pixels instead of 16.
    ASSERT_TRUE(BoxBlur(src.get(), small.get(), 2.0f));
    EXPECT_TRUE(SameBytes(*small, *ReferenceBlur(*src, 4, 3, fill, 2.0f)));
}

TEST(BoxBlur, ThreadCountDoesNotChangeBytes) {
    Image src = Noise(301, 517, 11);
    // Even the widest window sums to at most 40 * 40 * 255 = 408000, which a float holds exactly,
    // so the order of additions cannot alter these results.
    for (float radius : {1.0f, 3.0f, 20.0f}) {
        Image one = MakeImage(301, 517), many = MakeImage(301, 517);
        {
            // The braces end this object's life, and with it the forced count, before the next one
            // sets its own.
            ThreadCount t(1);
            ASSERT_TRUE(BoxBlur(src.get(), one.get(), radius));
        }
        {
            ThreadCount t(8);
            ASSERT_TRUE(BoxBlur(src.get(), many.get(), radius));
        }
        EXPECT_TRUE(SameBytes(*one, *many)) << "radius " << radius;
    }
}

TEST(UnsharpMask, PreviewSharpeningExamples) {
    Image flat = MakeImage(8, 6, {255, 100, 100, 100});
    ASSERT_TRUE(UnsharpMask(flat.get(), flat.get(), 0.65f, 1.0f));
    EXPECT_TRUE(SameBytes(*flat, *MakeImage(8, 6, {255, 100, 100, 100})));

    Image img = MakeImage(5, 5, {255, 100, 100, 100});
    // The 2 x 2 window reaches right and down, so the bright pixel enters the blur of itself and
    // of its left, upper and upper-left neighbours. Each of those four averages (200 + 3 * 100) /
    // 4 = 125. Results are 248.75 and 83.75 before truncation.
    img->PutPixel({255, 200, 200, 200}, 2, 2);
    ASSERT_TRUE(UnsharpMask(img.get(), img.get(), 0.65f, 1.0f));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            int expected = 100;
            if (x == 2 && y == 2)
                expected = 248; // 200 + 75 * 0.65
            else if ((x == 1 || x == 2) && (y == 1 || y == 2))
                expected = 83; // 100 - 25 * 0.65
            EXPECT_EQ(img->GetPixel(x, y).green, expected) << x << "," << y;
        }
}

TEST(UnsharpMask, MatchesStepByStepReferenceAndKeepsAlpha) {
    struct Case {
        float amount, radius;
    };
    // Whole radii take the whole-radius blur outright; 0.65 mixes the source
    // with it; 1.5 and 2.3 mix two different windows.
    const Case cases[] = {{0.65f, 1.0f}, {0.65f, 0.65f}, {2.0f, 1.5f}, {1.3f, 2.3f}, {0.5f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << " radius " << c.radius);
        Image src = Noise(19, 14, 5);
        Image expected = ReferenceUnsharp(*src, c.amount, c.radius);
        Image out = MakeImage(19, 14);
        // The destination comes first here, whereas BoxBlur takes the source first.
        ASSERT_TRUE(UnsharpMask(out.get(), src.get(), c.amount, c.radius));
        EXPECT_TRUE(SameBytes(*out, *expected));
        for (int i = 0; i < src->pixelCount(); ++i)
            ASSERT_EQ(out->pixels[i].alpha, src->pixels[i].alpha);
        ASSERT_TRUE(UnsharpMask(src.get(), src.get(), nullptr, c.amount, c.radius));
        EXPECT_TRUE(SameBytes(*src, *expected));
    }
}

TEST(UnsharpMask, SmallerDestinationGetsOnlyTheOverlap) {
    Image src = Noise(10, 10, 8);
    Image dst = MakeImage(4, 12, {1, 1, 1, 1});
    ASSERT_TRUE(UnsharpMask(dst.get(), src.get(), 0.65f, 1.0f));
    // Sharpened over the full source, then compared on the overlap. Column 3 must therefore blur
    // with source column 4, although the destination ends at column 3; BoxBlur instead clips its
    // window to the destination.
    Image expected = ReferenceUnsharp(*src, 0.65f, 1.0f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(dst->GetPixel(x, y), expected->GetPixel(x, y));
    // Row 11 lies below the 10-row source and must keep its fill.
    EXPECT_EQ(dst->GetPixel(0, 11), (SxRgbaBytes{1, 1, 1, 1}));
}

TEST(UnsharpMask, InPlaceBandsAndThreadsGiveTheReference) {
    // Many row bands: each band's last row must see the original row below it.
    for (float radius : {1.0f, 0.65f, 2.0f}) {
        SCOPED_TRACE(radius);
        Image src = Noise(67, 130, 31);
        Image expected = ReferenceUnsharp(*src, 0.65f, radius);
        for (int threads : {1, 8}) {
            ThreadCount t(threads);
            // Rebuilt for each thread count, because the call sharpens its own input.
            Image work = Noise(67, 130, 31);
            ASSERT_TRUE(UnsharpMask(work.get(), work.get(), 0.65f, radius));
            EXPECT_TRUE(SameBytes(*work, *expected)) << threads << " threads";
        }
    }
}
