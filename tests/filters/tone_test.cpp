// Threshold, sepia and the linear-light/screen blend: the worked values and a
// pixel-by-pixel reference written with the buffer's own accessors and Blend.
#include "EffectOps.h"
#include "FilterFixtures.h"

#include <gtest/gtest.h>

using namespace filters_test;

namespace {

// The 16 by 16 picture has exactly 256 pixels, one for each byte value, so after a filter has run
// pixels[v] is the output for input v.
std::unique_ptr<SxImageAlphaByte> GreyRamp() {
    auto g = std::make_unique<SxImageAlphaByte>(16, 16);
    for (int i = 0; i < 256; ++i)
        g->pixels[i] = uint8_t(i);
    return g;
}

// The one- and two-colour toning, pixel by pixel as described.
void ReferenceSepia(SxImageRgbaBytes* img, SxRgbaBytes dark, float amount, SxRgbaBytes light) {
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            SxRgbaBytes p = img->GetPixel(x, y);
            // The brightness runs from 0 to 1, since 765 is three times 255; alpha takes no part
            // in it.
            const float L = float(p.red + p.green + p.blue) / 765.0f;
            SxRgbaBytes t;
            float w;
            // The colour is strongest at mid-grey and fades out towards both ends: a dark pixel
            // mixes it into black with a weight rising from 0 to 1, a bright one into white with a
            // weight falling back to 0. Sum 382 gives 0.9987 on black, sum 383 the same on white.
            // No whole sum reaches 382.5, so the different comparisons here and in the Blend below
            // cannot disagree.
            if (L <= 0.5f)
                t = {255, 0, 0, 0}, w = L + L;
            else
                t = {255, 255, 255, 255}, w = (L - 0.5f) * (-2.0f) + 1.0f;
            t.Blend(L < 0.5f ? dark : light, w);
            // Drops whatever alpha the toning colour brought in, so that the last mix has the
            // pixel's own alpha on both sides.
            t.alpha = p.alpha;
            p.Blend(t, amount);
            img->PutPixel(p, x, y);
        }
}

// The top counts only through its grey average. Colour and alpha come from the base, which also
// returns with weight 1 - amount in the last mix.
void ReferenceLinearLight(SxImageRgbaBytes* dest, const SxImageRgbaBytes* base,
                          const SxImageRgbaBytes* top, float amount) {
    const float f = 1.0f - amount;
    for (int y = 0; float(y) < float(base->height); ++y)
        for (int x = 0; float(x) < float(base->width); ++x) {
            SxRgbaBytes t{0, 0, 0, 0}, b{0, 0, 0, 0};
            top->GetPixel(t, x, y);
            const int g = int(float(t.red + t.green + t.blue) / 3.0f);
            base->GetPixel(b, x, y);
            SxRgbaBytes R = b;
            // Pointers into R let the loop rewrite the three colour channels in place and leave
            // alpha out.
            uint8_t* ch[3] = {&R.red, &R.green, &R.blue};
            for (uint8_t* c : ch) {
                const int v = *c;
                int out;
                // Base values up to 127 are multiplied, those from 128 on are screened, and the
                // shift divides by 128 instead of 255. Grey 64 on 64 gives 4096 >> 7 = 32; grey
                // 192 on 192 gives 255 - (63 * 63 >> 7) = 224.
                if (v / 255.0 < 0.5)
                    out = std::min((g * v) >> 7, 255);
                else
                    out = std::max(255 - (((255 - g) * (255 - v)) >> 7), 0);
                *c = uint8_t(out);
            }
            // The blended channels are averaged to one grey, so any colour left in the result
            // comes from the base mixed in afterwards.
            const int m = int(float(R.red + R.green + R.blue) / 3.0f);
            R.red = R.green = R.blue = uint8_t(m);
            R.alpha = b.alpha;
            R.Blend(b, f);
            dest->PutPixel(R, x, y);
        }
}

SxRgbaBytes Toned(SxRgbaBytes p, SxRgbaBytes colour, float amount) {
    Image img = MakeImage(1, 1, p);
    Sepia(img.get(), colour, amount);
    return img->GetPixel(0, 0);
}

} // namespace

TEST(ThresholdImageSoft, SoftMaskOfDarkAreas) {
    auto g = GreyRamp();
    ThresholdImageSoft(g.get(), 0, 50);
    EXPECT_EQ(g->pixels[0], 255);
    // Half of the range: 255 * (1 - 0.5 * 0.5), so the mask falls with the square of the value.
    EXPECT_EQ(g->pixels[25], 191); // 191.25 truncated
    EXPECT_EQ(g->pixels[10], 244); // 255 * (1 - 0.04) = 244.8
    for (int v = 50; v < 256; ++v)
        ASSERT_EQ(g->pixels[v], 0) << v;

    // low only narrows the range; values are not shifted by it.
    auto shifted = GreyRamp();
    // The range is again 50 wide, so the whole ramp must match the first one; value 10 still gives
    // 244, not 255.
    ThresholdImageSoft(shifted.get(), 10, 60);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(shifted->pixels[v], g->pixels[v]) << v;
}

TEST(ThresholdImageSoft, ZeroRangeTurnsEverythingToZero) {
    auto g = GreyRamp();
    // Even input 0, which gives 255 with a range of 50, must come out as 0 here.
    ThresholdImageSoft(g.get(), 0, 0); // 0 / 0 is not a number; the clamp yields 0
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(g->pixels[v], 0) << v;
}

TEST(Sepia, OneColourRamp) {
    const SxRgbaBytes colour{255, 200, 120, 40};
    // Black has weight 0 for the colour, so its tone is black again and no amount may change it.
    for (float amount : {0.0f, 0.3f, 0.7f, 1.0f})
        EXPECT_EQ(Toned({255, 0, 0, 0}, colour, amount), (SxRgbaBytes{255, 0, 0, 0})) << amount;
    for (float amount : {0.0f, 1.0f})
        EXPECT_EQ(Toned({255, 255, 255, 255}, colour, amount), (SxRgbaBytes{255, 255, 255, 255}));
    const SxRgbaBytes p{130, 12, 200, 77};
    EXPECT_EQ(Toned(p, colour, 0.0f), p);

    // Channel sum 382 at amount 1: the colour blended with black at 764/765.
    SxRgbaBytes expected{255, 0, 0, 0};
    // 382 lies just below the middle of 382.5, so the dark formula applies, with its weight
    // doubled from 382 / 765.
    expected.Blend(colour, float(382) / 765.0f + float(382) / 765.0f);
    expected.alpha = 255;
    const SxRgbaBytes got = Toned({255, 127, 127, 128}, colour, 1.0f);
    EXPECT_EQ(got, expected);
    // The missing 1/765 of black costs less than one step: 200 * 764 / 765 is 199.7, so truncation
    // may lose 1 at most.
    EXPECT_LE(colour.red - got.red, 1);
    EXPECT_LE(colour.green - got.green, 1);
}

TEST(Sepia, TwoColoursSplitAtTheMiddle) {
    const SxRgbaBytes dark{255, 0, 0, 200}, light{255, 250, 250, 0};
    Image img = MakeImage(2, 1);
    // Channel sums 381 and 384 lie on either side of 382.5, each with a colour weight of about
    // 0.996, so each pixel shows nearly its pure toning colour.
    img->PutPixel({255, 127, 127, 127}, 0, 0);
    img->PutPixel({255, 128, 128, 128}, 1, 0);
    Sepia(img.get(), dark, 1.0f, light);
    const SxRgbaBytes lo = img->GetPixel(0, 0), hi = img->GetPixel(1, 0);
    EXPECT_GT(lo.blue, 150); // towards the dark colour (blue)
    EXPECT_EQ(lo.red, 0);
    EXPECT_GT(hi.red, 200); // towards the light colour (yellow)
    EXPECT_LT(hi.blue, 60);
}

TEST(Sepia, MatchesPixelByPixelReferenceAndKeepsAlpha) {
    // Both colours have an alpha well below 255, so a colour's alpha leaking into the result would
    // show in the byte comparison.
    const SxRgbaBytes dark{10, 90, 40, 160}, light{99, 240, 220, 60};
    for (float amount : {0.0f, 0.13375f, 0.5f, 1.0f}) {
        SCOPED_TRACE(amount);
        Image img = Noise(123, 77, 2), ref = Noise(123, 77, 2);
        Sepia(img.get(), dark, amount);
        // Passing the dark colour twice states the rule for the one-colour call: it equals
        // two-colour toning with the same colour in both halves.
        ReferenceSepia(ref.get(), dark, amount, dark);
        EXPECT_TRUE(SameBytes(*img, *ref));
        Image two = Noise(123, 77, 2), ref2 = Noise(123, 77, 2);
        Sepia(two.get(), dark, amount, light);
        ReferenceSepia(ref2.get(), dark, amount, light);
        EXPECT_TRUE(SameBytes(*two, *ref2));
    }
    // Alpha 255 survives up to the rounding of the final mix.
    Image opaque = MakeImage(4, 1, {255, 30, 160, 90});
    Sepia(opaque.get(), dark, 0.13375f);
    EXPECT_GE(opaque->GetPixel(0, 0).alpha, 254);
}

TEST(LinearLightScreenMode, WorkedValues) {
    struct Case {
        uint8_t top, base;
        float amount;
        uint8_t expected;
    };
    const Case cases[] = {
        {64, 64, 0.8f, 38},    // blend value 32: 25.6 + 12.8
        {192, 192, 1.0f, 224}, // 255 - 31
        {17, 255, 1.0f, 255},  // a white base stays white
        {230, 0, 1.0f, 0},     // a black one stays black
        {90, 77, 0.0f, 77},    // amount 0 returns the base
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.top) << " on " << int(c.base));
        // The base alpha of 200 differs from the top's 255, so the expected pixel also proves that
        // alpha is taken from the base.
        Image base = MakeImage(1, 1, {200, c.base, c.base, c.base});
        Image top = MakeImage(1, 1, {255, c.top, c.top, c.top});
        Image dest = MakeImage(1, 1);
        LinearLightScreenMode(dest.get(), base.get(), top.get(), c.amount);
        EXPECT_EQ(dest->GetPixel(0, 0), (SxRgbaBytes{200, c.expected, c.expected, c.expected}));
    }
}

TEST(LinearLightScreenMode, MatchesReferenceInPlaceAndWithSmallTop) {
    for (float amount : {0.0f, 0.35f, 0.8f, 1.0f}) {
        SCOPED_TRACE(amount);
        Image base = Noise(97, 61, 21);
        // The picture as both destination and top, as the Bleach look passes it.
        Image picture = Noise(97, 61, 22), expected = Noise(97, 61, 22);
        // Since the output overwrites the top, each top pixel must be read before its place is
        // written.
        LinearLightScreenMode(picture.get(), base.get(), picture.get(), amount);
        // The reference reads its top from a separate copy with the same noise arguments, so its
        // own writes cannot feed back into its input.
        Image topCopy = Noise(97, 61, 22);
        ReferenceLinearLight(expected.get(), base.get(), topCopy.get(), amount);
        EXPECT_TRUE(SameBytes(*picture, *expected));
        // At amount 1 the base has weight 0 in the last mix, which leaves the averaged grey alone.
        if (amount == 1.0f) { // the pure grey blend
            for (int i = 0; i < picture->pixelCount(); ++i) {
                const SxRgbaBytes p = picture->pixels[i];
                ASSERT_TRUE(p.red == p.green && p.green == p.blue);
            }
        }
    }
    // A top smaller than base reads as all-zero pixels outside its area.
    Image base = Noise(20, 10, 3), top = Noise(8, 4, 4);
    Image dest = MakeImage(20, 10), expected = MakeImage(20, 10);
    LinearLightScreenMode(dest.get(), base.get(), top.get(), 0.6f);
    ReferenceLinearLight(expected.get(), base.get(), top.get(), 0.6f);
    EXPECT_TRUE(SameBytes(*dest, *expected));
}
