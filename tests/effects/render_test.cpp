// The three renders, step by step, on small fixtures whose results follow
// from the rules: fade, tone, the overlay layers, the border, the bleach step
// and the Pop Grunge palette.
#include "Bleach.h"
#include "EffectOps.h"
#include "EffectRegistry.h"
#include "EffectsTestSupport.h"
#include "Grunge.h"
#include "MedianFilter.h"
#include "Parallel.h"
#include "PopArtGrunge.h"
#include "RenderSteps.h"
#include "Streaming.h"

#include <QString>

#include <gtest/gtest.h>

#include <set>

using namespace effects_test;

namespace {

// A photo with many colours and grey levels.
std::unique_ptr<SxImageRgbaBytes> Pattern(int w, int h) {
    // Each channel wraps at 256 and follows its own formula, so the picture is the same on each
    // run and has no large flat areas. Pixel (2, 1) gets red 2*37+11 = 85, green 2*5+53 = 63 and
    // blue 4+3 = 7.
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(
                Rgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * x + y * 3) % 256), x, y);
    return img;
}

::testing::AssertionResult SameBytes(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    // The sizes are compared first because the loop below indexes both pixel arrays by the pixel
    // count of the first picture.
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    for (int64_t i = 0; i < a.pixelCount(); ++i) {
        const SxRgbaBytes p = a.pixels[i], q = b.pixels[i];
        if (!(p == q))
            return ::testing::AssertionFailure()
                   << "pixel " << i % a.width << "," << i / a.width << ": (" << int(p.alpha) << " "
                   << int(p.red) << " " << int(p.green) << " " << int(p.blue) << ") vs ("
                   << int(q.alpha) << " " << int(q.red) << " " << int(q.green) << " " << int(q.blue)
                   << ")";
    }
    return ::testing::AssertionSuccess();
}

// Counts colours by red, green and blue alone; alpha is left out. With a set passed in, the
// colours are added to it and the count returned is that of the union so far, which lets a caller
// check that several pictures share one set.
size_t DistinctColours(const SxImageRgbaBytes& img, std::set<uint32_t>* into = nullptr) {
    std::set<uint32_t> local;
    std::set<uint32_t>& s = into ? *into : local;
    for (int64_t i = 0; i < img.pixelCount(); ++i) {
        const SxRgbaBytes p = img.pixels[i];
        // The channels are packed into one 24-bit key, so (10, 20, 30) becomes 0x0A141E and two
        // colours share a key only when all three channels agree.
        s.insert(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
    }
    return s.size();
}

// Draws in place: the picture comes in as a copy of the photo and goes out rendered. The photo's
// own dimensions are passed as the size, so between calls only the look, the two pictures and the
// scale vary.
void Render(LookController& look, SxImageRgbaBytes* picture, const SxImageRgbaBytes* photo,
            float docScale = 0.5f) {
    look.RenderEffect(picture, photo, docScale, SxEllipse{}, 1, 1, false,
                      SxSize{double(photo->width), double(photo->height)});
}

// No overlay, no border, no fade, tone strength 0, no smoothing.
void Plain(LookController& look) {
    // Gtest's fatal assertions need a function that returns void. A failure here ends this helper,
    // while the test that called it goes on.
    for (const char* field : {"grungeFileName", "grunge2FileName", "borderFileName"})
        ASSERT_TRUE(look.setFieldFromText(field, ""));
    ASSERT_TRUE(look.setFieldFromText("imageFadeOut", "0"));
    // Strength 0 does not turn the tone off. The amount is 0.875 * strength + 0.125, so 0.125
    // remains, and expected pictures built after this helper must include it.
    ASSERT_TRUE(look.setFieldFromText("toneColorStrength", "0"));
    // A texture strength of 0 gives a median radius of 0, so Pop Grunge does no smoothing.
    ASSERT_TRUE(look.setFieldFromText("textureStrength", "0"));
}

// Steps over the whole picture as one band, with a copy of the picture as the
// untouched photo.
void RunOver(SxImageRgbaBytes* picture, const RenderSteps::Steps& steps) {
    // The copy is made before the steps run, since they overwrite the picture in place while the
    // photo has to keep the original pixels.
    std::unique_ptr<SxImageRgbaBytes> photo(picture->Clone());
    RenderSteps::Run(steps, picture, photo.get());
}

class LookRender : public ::testing::Test {
  protected:
    Resources res;
    // Members are initialised in the order they are declared, and the picture is cloned from the
    // photo, so the photo has to stay above it.
    std::unique_ptr<SxImageRgbaBytes> photo = Pattern(16, 12);
    std::unique_ptr<SxImageRgbaBytes> picture{photo->Clone()};
};

// --- Whole renders with everything but the tone switched off -------------------

TEST_F(LookRender, PlainLooksAreTheOneEighthToneOfTheirPhoto) {
    {
        // With fade 0 and no textures or border, the tone is the one step left that changes
        // pixels, so a single Sepia call on the photo gives the whole expected result.
        Grunge g;
        Plain(g);
        Render(g, picture.get(), photo.get());
        std::unique_ptr<SxImageRgbaBytes> expected(photo->Clone());
        Sepia(expected.get(), g.record().toneColor, 0.125f);
        EXPECT_TRUE(SameBytes(*picture, *expected)) << "Grunge";
    }
    {
        // The render before this one overwrote the picture, so each look starts again from the
        // photo.
        picture->Copy(photo.get());
        Bleach b;
        Plain(b);
        Render(b, picture.get(), photo.get());
        std::unique_ptr<SxImageRgbaBytes> expected(photo->Clone());
        // Plain leaves the bleach setting as it is, so the expected picture needs this step too,
        // and before the tone, because the tone works on the bleached pixels.
        RenderSteps::Run({Bleach::bleachStep(b.record().bleach)}, expected.get(), photo.get());
        Sepia(expected.get(), b.record().toneColor, 0.125f);
        EXPECT_TRUE(SameBytes(*picture, *expected)) << "Bleach";
    }
    {
        // No delegate, so no preview photo and no palette: the colours stay.
        picture->Copy(photo.get());
        PopArtGrunge p;
        Plain(p);
        Render(p, picture.get(), photo.get());
        std::unique_ptr<SxImageRgbaBytes> expected(photo->Clone());
        // This look's tone takes a second, light colour; the two looks above pass Sepia one
        // colour.
        Sepia(expected.get(), p.record().toneColor, 0.125f, p.record().toneLightColor);
        EXPECT_TRUE(SameBytes(*picture, *expected)) << "Pop Grunge";
    }
}

TEST_F(LookRender, FullStrengthLayersGiveTheirColoursExactly) {
    // A texture of the picture's own size is converted without resampling.
    WritePng(res.overlay("white16.png"), *Solid(16, 12, Rgb(255, 255, 255)));
    // White texture and strength 1 give full coverage, so the age colour replaces each pixel
    // outright. The fade and the tone come earlier in the order of steps and leave no trace in the
    // result.
    Grunge g;
    Plain(g);
    ASSERT_TRUE(g.setFieldFromText("grungeFileName", "white16.png"));
    ASSERT_TRUE(g.setFieldFromText("strength", "1"));
    ASSERT_TRUE(g.setFieldFromText("ageColor", "10,20,30,7")); // its alpha plays no part
    Render(g, picture.get(), photo.get());
    for (int64_t i = 0; i < picture->pixelCount(); ++i)
        ASSERT_EQ(picture->pixels[i], Rgb(10, 20, 30, 255)) << i;

    // A border that is black everywhere shows only the paper colour.
    WritePng(res.border("black.png"), *Solid(3, 3, Rgb(0, 0, 0)));
    ASSERT_TRUE(g.setFieldFromText("borderFileName", "black.png"));
    ASSERT_TRUE(g.setFieldFromText("paperColor", "5,6,7,200"));
    // The picture is reset, but the look keeps its overlay from above. The border is laid last, so
    // black in it hides that overlay as well, and the paper colour arrives with its own alpha of
    // 200.
    picture->Copy(photo.get());
    Render(g, picture.get(), photo.get());
    for (int64_t i = 0; i < picture->pixelCount(); ++i)
        ASSERT_EQ(picture->pixels[i], Rgb(5, 6, 7, 200)) << i;
}

// --- Fade ----------------------------------------------------------------------

TEST(RenderFade, DarkPartsOfTheSourceFadeToBlack) {
    // At fade 1 the threshold is 100 * 1 = 100, so 99 and 100 sit on either side of it: source
    // grey 99 still darkens the picture, and 100 leaves it untouched.
    const int greys[] = {0, 40, 99, 100, 200};
    auto source = std::make_unique<SxImageRgbaBytes>(5, 1);
    for (int i = 0; i < 5; ++i)
        source->PutPixel(Rgb(greys[i], greys[i], greys[i]), i, 0);
    // A picture that differs from the source: the mask comes from the source.
    auto picture = Solid(5, 1, Rgb(180, 160, 140));
    EffectRecord r;

    // A fade of 0 puts the threshold at 0. No grey lies below that, so even the pixel under source
    // black keeps its colour.
    r.imageFadeOut = 0.0f;
    RenderSteps::Run({RenderSteps::Fade(r)}, picture.get(), source.get());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(picture->GetPixel(i, 0), Rgb(180, 160, 140)) << i;

    r.imageFadeOut = 1.0f;
    // The same picture is used again, which works because the run with fade 0 left it unchanged.
    RenderSteps::Run({RenderSteps::Fade(r)}, picture.get(), source.get());
    EXPECT_EQ(picture->GetPixel(0, 0), Rgb(0, 0, 0)) << "under source black";
    EXPECT_LT(picture->GetPixel(1, 0).red, 180);
    EXPECT_LT(picture->GetPixel(2, 0).red, 180);
    // The fade is gradual: the picture is darker under source grey 40 than under grey 99, instead
    // of being cut to black everywhere below the threshold.
    EXPECT_LT(picture->GetPixel(1, 0).red, picture->GetPixel(2, 0).red);
    EXPECT_EQ(picture->GetPixel(3, 0), Rgb(180, 160, 140));
    EXPECT_EQ(picture->GetPixel(4, 0), Rgb(180, 160, 140));
}

TEST_F(LookRender, BleachFadesByTheUnbleachedPhoto) {
    // Grey 64 stays above the fade threshold of 50 in the photo, while the
    // bleach step darkens it to 38; grey 40 is below it in both.
    for (int grey : {64, 40}) {
        auto source = Solid(4, 4, Rgb(grey, grey, grey));
        Bleach b;
        Plain(b);
        ASSERT_TRUE(b.setFieldFromText("bleach", "1"));
        // Both copies are rendered by one look. The unfaded one comes first, while the fade is
        // still 0 from Plain, so the two renders differ in the fade setting alone.
        std::unique_ptr<SxImageRgbaBytes> faded(source->Clone()), unfaded(source->Clone());
        Render(b, unfaded.get(), source.get());
        ASSERT_TRUE(b.setFieldFromText("imageFadeOut", "0.5"));
        Render(b, faded.get(), source.get());
        // For grey 64 the threshold is 100 * 0.5 = 50. A mask taken from the bleached picture
        // would see 38, below 50, and darken it; one taken from the photo sees 64 and changes
        // nothing, so the two renders must match byte for byte.
        if (grey == 64)
            EXPECT_TRUE(SameBytes(*faded, *unfaded));
        else
            EXPECT_LT(faded->pixels[0].red, unfaded->pixels[0].red);
    }
}

// --- Bleach step ---------------------------------------------------------------

TEST(RenderBleach, StepZeroContrastsEachPixelWithItsOwnGrey) {
    // Greys below the middle get darker and greys above it lighter, while black and white stay
    // put. Bleach 0 is a weaker step and not an absent one: 64 goes to 52 there, against 38 at
    // full bleach. Pure red loses red and gains equal green and blue, because it is contrasted
    // with its own grey.
    const struct {
        float bleach;
        SxRgbaBytes in, out;
    } cases[] = {
        {1.0f, Rgb(255, 0, 0), Rgb(119, 67, 67)},
        {1.0f, Rgb(64, 64, 64), Rgb(38, 38, 38)},
        {1.0f, Rgb(192, 192, 192), Rgb(217, 217, 217)},
        {0.0f, Rgb(255, 0, 0), Rgb(195, 29, 29)},
        {0.0f, Rgb(64, 64, 64), Rgb(52, 52, 52)},
        {0.0f, Rgb(192, 192, 192), Rgb(203, 203, 203)},
        {0.7f, Rgb(0, 0, 0), Rgb(0, 0, 0)},
        {0.7f, Rgb(255, 255, 255), Rgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        auto photo = Solid(2, 2, c.in);
        std::unique_ptr<SxImageRgbaBytes> picture(photo->Clone());
        RenderSteps::Run({Bleach::bleachStep(c.bleach)}, picture.get(), photo.get());
        const SxRgbaBytes p = picture->pixels[3];
        EXPECT_EQ(p, c.out) << "bleach " << c.bleach << " in " << int(c.in.red) << ": got "
                            << int(p.red) << "," << int(p.green) << "," << int(p.blue);
    }
}

// --- Overlay layers ------------------------------------------------------------

TEST(RenderLayers, StrengthAndTextureBrightnessSetTheCoverage) {
    // Both textures have the picture's own size, so no resampling blurs the arithmetic checked
    // below.
    auto white = Solid(8, 6, Rgb(255, 255, 255));
    auto black = Solid(8, 6, Rgb(0, 0, 0));
    const SxRgbaBytes base = Rgb(100, 100, 100);
    // The alpha of 7 must have no effect on the result, since the layer's strength takes its
    // place.
    const SxRgbaBytes red = Rgb(200, 0, 0, 7);
    // Starts from a fresh grey picture on each call, so the cases don't build on one another.
    // Pixel 20 is column 4 of row 2 in a picture 8 wide; as both the picture and the textures are
    // uniform, one pixel stands for all.
    auto layered = [&](const SxImageRgbaBytes* t1, float s1, const SxImageRgbaBytes* t2, float s2) {
        EffectRecord r;
        r.ageColor = red;
        r.strength = s1;
        r.grunge2Color = Rgb(0, 0, 255);
        r.grunge2Strength = s2;
        auto picture = Solid(8, 6, base);
        RunOver(picture.get(), {RenderSteps::OverlayLayers(r, t1, t2)});
        return picture->pixels[20];
    };
    // Gives the expected pixel by one direct Merge at the stated alpha, which is what a layer
    // under an all-white mask comes down to.
    auto over = [&](int alpha) {
        SxRgbaBytes p = base, c = red;
        c.alpha = uint8_t(alpha);
        p.Merge(c);
        return p;
    };
    EXPECT_EQ(layered(white.get(), 0.0f, nullptr, 1.0f), base) << "strength 0";
    EXPECT_EQ(layered(black.get(), 1.0f, nullptr, 1.0f), base) << "black texture";
    // 255 * 0.75 = 191.25, which is truncated to an alpha of 191.
    EXPECT_EQ(layered(white.get(), 0.75f, nullptr, 1.0f), over(191));
    EXPECT_EQ(layered(white.get(), 1.5f, nullptr, 1.0f), over(126)) << "382 wraps to 126";
    // Red is laid down first under the white mask. The second layer then has a mask of zeros and
    // adds no blue, so the red coverage must come through unchanged.
    EXPECT_EQ(layered(white.get(), 0.75f, black.get(), 1.0f), over(191))
        << "the second layer's mask replaces the first's";
    // A missing first texture skips that layer only; the second is still drawn, and at strength 1
    // under white it gives its colour exactly.
    EXPECT_EQ(layered(nullptr, 1.0f, white.get(), 1.0f), Rgb(0, 0, 255));
}

TEST(RenderLayers, TexturesAreStretchedOverTheWholePicture) {
    // One white and one black texel are stretched over eight columns, four to each. Coverage
    // therefore starts near full on the left, falls across the white half and is zero from column
    // 4 on.
    auto texture = std::make_unique<SxImageRgbaBytes>(2, 1);
    texture->PutPixel(Rgb(255, 255, 255), 0, 0);
    texture->PutPixel(Rgb(0, 0, 0), 1, 0);
    auto picture = Solid(8, 6, Rgb(100, 100, 100));
    EffectRecord r;
    r.ageColor = Rgb(255, 0, 0);
    r.strength = 1.0f;
    RunOver(picture.get(), {RenderSteps::OverlayLayers(r, texture.get(), nullptr)});
    for (int y = 0; y < 6; ++y) {
        // Bilinear sampling truncates three times: up to two units below white.
        EXPECT_GE(picture->GetPixel(0, y).red, 253) << y;
        EXPECT_LE(picture->GetPixel(0, y).green, 2) << y;
        // The black half must leave the base grey exactly as it was, with no trace of red from the
        // interpolation.
        for (int x = 4; x < 8; ++x)
            EXPECT_EQ(picture->GetPixel(x, y), Rgb(100, 100, 100));
        EXPECT_GT(picture->GetPixel(1, y).red, picture->GetPixel(3, y).red);
    }
}

// --- Border --------------------------------------------------------------------

TEST(RenderBorder, MaskChoosesBetweenPaperAndPhoto) {
    // A mask of 0 gives the paper with its alpha of 200, and 255 keeps the photo's pixel whole,
    // even its alpha of 0. In between, the mask value takes the place of the photo's alpha: 200 *
    // 128 / 255 is about 100.4, so 100. That is why the last two cases end in the same colour
    // although one photo is fully transparent.
    const struct {
        int m;
        SxRgbaBytes paper, photo, out;
    } cases[] = {
        {0, Rgb(5, 6, 7, 200), Rgb(200, 100, 50), Rgb(5, 6, 7, 200)},
        {255, Rgb(5, 6, 7, 200), Rgb(200, 100, 50, 0), Rgb(200, 100, 50, 0)},
        {128, Rgb(0, 0, 0), Rgb(200, 100, 50), Rgb(100, 50, 25)},
        {128, Rgb(0, 0, 0), Rgb(200, 100, 50, 0), Rgb(100, 50, 25, 255)},
    };
    for (const auto& c : cases) {
        // The border is smaller than the picture and has to be stretched from 3 x 2 to 7 x 5;
        // since it holds one value throughout, the expected pixel doesn't depend on where it is
        // read.
        SxImageAlphaByte border(3, 2);
        for (int i = 0; i < 6; ++i)
            border.pixels[i] = uint8_t(c.m);
        auto picture = Solid(7, 5, c.photo);
        EffectRecord r;
        r.paperColor = c.paper;
        RunOver(picture.get(), {RenderSteps::BorderLayer(r, &border)});
        // Pixel 17 is column 3 of row 2, the centre of a picture 7 wide and 5 high.
        const SxRgbaBytes p = picture->pixels[17];
        EXPECT_EQ(p, c.out) << "m " << c.m << ": " << int(p.alpha) << " " << int(p.red) << " "
                            << int(p.green) << " " << int(p.blue);
    }
}

// --- Pop Grunge palette --------------------------------------------------------

TEST(PopPalette, ColoursInOrderOfFirstAppearance) {
    // Colours are told apart by red, green and blue, and the first one seen supplies the alpha.
    // The later (10, 20, 30) with alpha 99 adds no entry and leaves the 5 in place, while (10, 20,
    // 31) differs by one step of blue and gets its own entry.
    auto img = std::make_unique<SxImageRgbaBytes>(3, 2);
    const SxRgbaBytes px[] = {Rgb(10, 20, 30, 5), Rgb(1, 2, 3),    Rgb(10, 20, 30, 99),
                              Rgb(7, 7, 7),       Rgb(1, 2, 3, 0), Rgb(10, 20, 31)};
    for (int i = 0; i < 6; ++i)
        img->pixels[i] = px[i];
    const PopArtGrunge::Palette p = PopArtGrunge::FindColors(img.get());
    EXPECT_EQ(p, (PopArtGrunge::Palette{Rgb(10, 20, 30, 5), Rgb(1, 2, 3), Rgb(7, 7, 7),
                                        Rgb(10, 20, 31)}));
    // The lookup ignores alpha too: (7, 7, 7) with alpha 1 is found at index 2. A colour that is
    // one step off is not found and gives -1, with no nearest match tried.
    const SxRgbaBytes other = Rgb(7, 7, 7, 1), missing = Rgb(7, 7, 8);
    EXPECT_EQ(PopArtGrunge::FindColor(&p, &other), 2);
    EXPECT_EQ(PopArtGrunge::FindColor(&p, &missing), -1);
}

TEST(PopPalette, NearestEntryWithTiesToTheEarlierOne) {
    const PopArtGrunge::Palette p{Rgb(0, 0, 0, 10), Rgb(10, 0, 0, 20), Rgb(0, 10, 0, 30)};
    // In squared RGB distance (5, 5, 0) is 50 from all three entries, so index 0 wins. (6, 5, 0)
    // is 61, 41 and 61 away and goes to index 1. White is equally far from entries 1 and 2 and
    // takes the earlier one.
    const struct {
        SxRgbaBytes colour;
        int index;
    } cases[] = {{Rgb(5, 0, 0), 0}, {Rgb(6, 0, 0), 1},       {Rgb(5, 5, 0), 0},
                 {Rgb(6, 5, 0), 1}, {Rgb(255, 255, 255), 1}, {Rgb(0, 10, 0, 0), 2}};
    for (const auto& c : cases)
        EXPECT_EQ(PopArtGrunge::FindClosestColor(&p, &c.colour), c.index) << int(c.colour.red);
    // An empty palette also gives 0, which is not a usable index there, so a caller that goes on
    // to read the entry has to check for an empty palette first.
    const PopArtGrunge::Palette empty;
    EXPECT_EQ(PopArtGrunge::FindClosestColor(&empty, &cases[0].colour), 0);

    auto img = Solid(3, 3, Rgb(10, 0, 0, 255));
    // (1, 9, 0) is at squared distance 2 from the third entry, so it becomes (0, 10, 0). The
    // pixel's own alpha of 77 gives way to the entry's 30.
    img->pixels[4] = Rgb(1, 9, 0, 77);
    PopArtGrunge::ReplaceColors(&p, img.get());
    EXPECT_EQ(img->pixels[0], Rgb(10, 0, 0, 20)) << "an equal colour takes the entry's alpha";
    EXPECT_EQ(img->pixels[4], Rgb(0, 10, 0, 30));
}

// The memoised, threaded pass against the plain per-pixel search, with a
// palette full of ties and colours that repeat and collide in the memo.
TEST(PopPalette, ReplaceColorsMatchesThePlainSearch) {
    // Each entry has an alpha of its own, so the output bytes show which entry was picked even
    // between the two equal greys, where the one with alpha 8 must win over the one with 9.
    const PopArtGrunge::Palette p{
        Rgb(0, 0, 0, 1),       Rgb(20, 0, 0, 2),  Rgb(0, 20, 0, 3),      Rgb(10, 10, 10, 4),
        Rgb(200, 0, 0, 5),     Rgb(0, 0, 200, 6), Rgb(255, 255, 255, 7), Rgb(100, 100, 100, 8),
        Rgb(100, 100, 100, 9), Rgb(30, 30, 0, 10)};
    auto img = std::make_unique<SxImageRgbaBytes>(257, 131);
    uint32_t s = 12345;
    for (int64_t i = 0; i < img->pixelCount(); ++i) {
        // Unsigned arithmetic wraps by definition, so this sequence is the same on each platform
        // and a failing pixel can be reproduced.
        s = s * 1664525u + 1013904223u;
        const int v = int(s >> 24);
        // One bit of the state picks between two families of colour: dark ones, with red and green
        // at most 40, close to several entries, and ones spread over the whole range. Both depend
        // on v alone, so the 33667 pixels hold at most 512 different colours and repeat heavily.
        img->pixels[i] = (s >> 8) & 1 ? Rgb(v % 41, (v / 3) % 41, v % 7, v)
                                      : Rgb(v, (v * 7) & 255, (v * 13) & 255, 255 - v);
    }
    std::unique_ptr<SxImageRgbaBytes> expected(img->Clone());
    for (int64_t i = 0; i < expected->pixelCount(); ++i)
        expected->pixels[i] = p[size_t(PopArtGrunge::FindClosestColor(&p, &expected->pixels[i]))];
    // One thread and seven must give the same bytes; with more threads the rows are free to finish
    // in a different order.
    for (int threads : {1, 7}) {
        std::unique_ptr<SxImageRgbaBytes> got(img->Clone());
        SetWorkerThreads(threads);
        PopArtGrunge::ReplaceColors(&p, got.get());
        // The forced thread count is set back to 0 before the check, so that it doesn't carry over
        // into what runs next.
        SetWorkerThreads(0);
        EXPECT_TRUE(SameBytes(*got, *expected)) << threads << " threads";
    }
}

// Every colour of the cube gets the entry the plain search picks, for
// palettes with ties: repeated entries, entries equally far from whole boxes
// of colours, entries close together and far apart, sixteen entries.
TEST(PopPalette, NearestEntriesMatchThePlainSearchForEveryColour) {
    const PopArtGrunge::Palette palettes[] = {
        {Rgb(0, 0, 0), Rgb(16, 0, 0), Rgb(0, 16, 0), Rgb(16, 16, 16), Rgb(8, 8, 8)},
        {Rgb(100, 100, 100, 1), Rgb(100, 100, 100, 2), Rgb(36, 164, 36), Rgb(228, 36, 100),
         Rgb(40, 40, 200), Rgb(41, 40, 200), Rgb(255, 255, 255)},
        {Rgb(250, 10, 10), Rgb(10, 250, 10), Rgb(10, 10, 250)},
        {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(128, 128, 128), Rgb(64, 192, 64), Rgb(192, 64, 192),
         Rgb(64, 64, 192), Rgb(192, 192, 64), Rgb(12, 200, 180), Rgb(200, 12, 40), Rgb(90, 30, 160),
         Rgb(30, 160, 90), Rgb(160, 90, 30), Rgb(5, 5, 250), Rgb(250, 5, 5), Rgb(127, 129, 128),
         Rgb(129, 127, 128)}};
    // 4096 x 4096: every colour once.
    auto cube = std::make_unique<SxImageRgbaBytes>(4096, 4096);
    // The pixel's index is its colour: i = 0x0A141E gives (10, 20, 30), and 4096 * 4096 = 2^24
    // indices cover the cube exactly.
    for (int64_t i = 0; i < cube->pixelCount(); ++i)
        cube->pixels[i] = Rgb(int(i >> 16), int(i >> 8) & 255, int(i) & 255);
    // One byte per pixel is enough for an index, as the largest palette here has sixteen entries.
    std::vector<uint8_t> indices(size_t(cube->pixelCount()));
    std::vector<uint8_t> expected(indices.size());
    for (const PopArtGrunge::Palette& p : palettes) {
        for (int64_t i = 0; i < cube->pixelCount(); ++i)
            expected[size_t(i)] = uint8_t(PopArtGrunge::FindClosestColor(&p, &cube->pixels[i]));
        for (int threads : {1, 7}) {
            SetWorkerThreads(threads);
            // 0xEE is 238, beyond any index of these palettes. A pixel the call fails to write
            // therefore counts as wrong instead of passing with the index left by the run before.
            std::fill(indices.begin(), indices.end(), uint8_t(0xEE));
            PopArtGrunge::nearestEntries(&p, cube.get(), indices.data());
            SetWorkerThreads(0);
            int64_t wrong = 0, first = -1;
            // The counter goes up only on a mismatch, because of the short circuit, and the first
            // mismatch is the one whose index is kept. That index read as a colour is what the
            // message prints.
            for (size_t i = 0; i < indices.size(); ++i)
                if (indices[i] != expected[i] && wrong++ == 0)
                    first = int64_t(i);
            EXPECT_EQ(wrong, 0) << p.size() << " entries, " << threads << " threads; first at "
                                << int(first >> 16) << "," << (int(first >> 8) & 255) << ","
                                << (int(first) & 255);
        }
    }
}

// The palette of a preview photo is that of its clone resized to 250 x 250
// (nearest) and quantised, read in raster order.
TEST(PopPalette, PaletteComesFromTheResizedQuantisedPreview) {
    auto preview = Pattern(97, 61);
    std::unique_ptr<SxImageRgbaBytes> clone(preview->Clone());
    clone->Resize(250, 250, ScResizeNearest);
    // Six is the palette size for a posterize value of 0.5, the value handed to paletteOf below;
    // the two have to be changed together.
    ASSERT_TRUE(PopArtGrunge::quantise(clone.get(), 6));
    const PopArtGrunge::Palette expected = PopArtGrunge::FindColors(clone.get());
    EXPECT_EQ(PopArtGrunge::paletteOf(preview.get(), 0.5f), expected);
    EXPECT_LE(expected.size(), 6u);
    // A palette of one colour or none would make the comparison above nearly meaningless, so the
    // fixture has to yield at least two.
    EXPECT_GE(expected.size(), 2u);
    EXPECT_TRUE(PopArtGrunge::paletteOf(nullptr, 0.5f).empty());
}

TEST(PopPalette, PaletteSizeAndMedianRadius) {
    // The cases fit 3 plus the truncated value of 7 * posterize, held between 3 and 10: 0.5 gives
    // 3 + 3 = 6, and 0.99998 gives 3 + 6 = 9, so ten colours need the full 1. NaN, which fails any
    // ordered comparison, must end at the lower bound.
    const struct {
        float posterize;
        uint64_t n;
    } sizes[] = {{0, 3}, {0.5f, 6}, {1, 10}, {0.99998f, 9}, {-1, 3}, {5, 10}, {NAN, 3}};
    for (const auto& c : sizes)
        EXPECT_EQ(PopArtGrunge::paletteSize(c.posterize), c.n) << c.posterize;
    // The radius grows with the document scale and is truncated: 7 * 1024 / 2024 is about 3.54 and
    // gives 3, while 7 * 4000 / 2024 is about 13.83 and gives 13. Zero or negative strength gives
    // 0.
    EXPECT_EQ(PopArtGrunge::medianRadius(1.0f, 1024.0f / 2024.0f), 3);
    EXPECT_EQ(PopArtGrunge::medianRadius(1.0f, 4000.0f / 2024.0f), 13);
    EXPECT_EQ(PopArtGrunge::medianRadius(0.0f, 4000.0f / 2024.0f), 0);
    EXPECT_EQ(PopArtGrunge::medianRadius(-1.0f, 1.0f), 0);
}

TEST_F(LookRender, PopGrungePaintsWithThePreviewPhotosPaletteAtAnySize) {
    RecordingDelegate d;
    auto preview = Pattern(64, 48);
    // The delegate gets a bare pointer, so the preview has to stay alive for as long as the look
    // may ask for it.
    d.photo = preview.get();
    PopArtGrunge p;
    p.setDelegate(&d);
    Plain(p); // posterizeColors 0.5: six colours
    std::unique_ptr<SxImageRgbaBytes> small(preview->Clone());
    Render(p, small.get(), preview.get());
    std::unique_ptr<SxImageRgbaBytes> large(preview->Clone());
    // Nearest-neighbour resizing copies pixels and mixes no new colours, so the large picture is
    // the same photo at another size.
    large->Resize(256, 192, ScResizeNearest);
    std::unique_ptr<SxImageRgbaBytes> largePhoto(large->Clone());
    Render(p, large.get(), largePhoto.get(), 2.0f);
    std::set<uint32_t> colours;
    // Both calls fill the same set, so the second count covers the two renders together. Palettes
    // chosen separately for each size could push it past six. The tone that still runs maps equal
    // colours to equal colours and can't raise the count.
    EXPECT_GE(DistinctColours(*small, &colours), 2u);
    EXPECT_LE(DistinctColours(*large, &colours), 6u) << "both renders share one palette";
    EXPECT_TRUE(d.requests.empty()) << "rendering asks for nothing";
}

// The posterize and the median, made from the picture's palette indices, give
// the bytes of replacing every colour and filtering the result; band by band
// from the untouched photo (as a streamed save makes them) as well as over
// the whole picture; with a radius and without.
TEST_F(LookRender, PopGrungeWholeStepsArePosterizeThenMedian) {
    RecordingDelegate d;
    auto preview = Pattern(64, 48);
    d.photo = preview.get();
    PopArtGrunge p;
    p.setDelegate(&d);
    std::unique_ptr<SxImageRgbaBytes> photo(preview->Clone());
    photo->Resize(203, 151, ScResizeNearest);
    // Every seventeenth pixel gets a colour and an alpha that need not occur in the preview, so
    // the nearest-entry search is used for more than the palette's own source colours.
    for (int64_t i = 0; i < photo->pixelCount(); i += 17)
        photo->pixels[i] = Rgb(int(i) % 256, int(i / 7) % 256, int(i / 3) % 256, int(i) % 200);
    const float docScale = 2.0f;
    for (const char* strength : {"0.5", "0"}) {
        ASSERT_TRUE(p.setFieldFromText("textureStrength", strength));
        const int radius = PopArtGrunge::medianRadius(p.record().textureStrength, docScale);
        SCOPED_TRACE(radius);
        // The 0.5 has to equal the look's own posterize setting, which this test leaves at its
        // default.
        const PopArtGrunge::Palette palette = PopArtGrunge::paletteOf(preview.get(), 0.5f);
        ASSERT_GE(palette.size(), 2u);
        std::unique_ptr<SxImageRgbaBytes> posterized(photo->Clone()), expected(photo->Clone());
        PopArtGrunge::ReplaceColors(&palette, posterized.get());
        ASSERT_TRUE(MedianFilter(posterized.get(), expected.get(), radius));

        std::unique_ptr<SxImageRgbaBytes> whole(photo->Clone());
        p.renderWholeSteps(whole.get(), docScale, true);
        EXPECT_TRUE(SameBytes(*whole, *expected)) << "whole picture";

        std::unique_ptr<SxImageRgbaBytes> banded(photo->Clone());
        // The preparation must take all it needs from the picture now. A median reads rows above
        // and below its own, and by the time a band is made its neighbours may already hold
        // finished output.
        auto rows = p.prepareWholeStepRows(banded.get(), docScale);
        ASSERT_TRUE(rows);
        // Bands overwrite the photo they were prepared from, out of order.
        for (int y0 : {96, 0, 32, 64, 128}) {
            // The band is a window onto the picture's rows, so making it writes straight into the
            // picture. The height of 151 leaves 151 - 128 = 23 rows for the last band.
            RowsOf band(banded.get(), y0, std::min(32, banded->height - y0));
            ASSERT_TRUE(rows->makeRows(&band.image, y0));
        }
        EXPECT_TRUE(SameBytes(*banded, *expected)) << "band by band";
    }
    // No preview photo, no palette: nothing to make band by band.
    PopArtGrunge alone;
    EXPECT_FALSE(alone.prepareWholeStepRows(photo.get(), docScale));
}

// The palette kept from the last render is reused only for the very same
// quantiser input: a changed preview photo (even in the same buffer) or a
// changed colour count gives the palette a fresh look computes.
TEST_F(LookRender, KeptPaletteNeverOutlivesItsInput) {
    RecordingDelegate d;
    auto preview = Pattern(64, 48);
    d.photo = preview.get();
    PopArtGrunge kept;
    kept.setDelegate(&d);
    Plain(kept);
    // Renders the same preview with the long-lived look and with a new one that has nothing kept,
    // so a stale palette in the first shows up as a difference. The colour count is copied across
    // as text so that both looks quantise to the same number.
    auto renderBoth = [&](const char* what) {
        PopArtGrunge fresh;
        fresh.setDelegate(&d);
        Plain(fresh);
        ASSERT_TRUE(fresh.setFieldFromText(
            "posterizeColors", kept.fieldText(*FindField(kept.fields(), "posterizeColors"))));
        std::unique_ptr<SxImageRgbaBytes> a(preview->Clone()), b(preview->Clone());
        Render(kept, a.get(), preview.get());
        Render(fresh, b.get(), preview.get());
        EXPECT_TRUE(SameBytes(*a, *b)) << what;
    };
    renderBoth("first render");
    renderBoth("same input again");
    // Swapping red and blue in place changes the content but not the address or the size, so a
    // palette matched by those alone would wrongly be reused.
    for (int64_t i = 0; i < preview->pixelCount(); ++i)
        std::swap(preview->pixels[i].red, preview->pixels[i].blue);
    renderBoth("new pixels in the same buffer");
    // A posterize value of 0 asks for three colours instead of six, so the kept palette no longer
    // fits even though the photo is the same.
    ASSERT_TRUE(kept.setFieldFromText("posterizeColors", "0"));
    renderBoth("fewer colours");
    kept.DeleteCachedData();
    renderBoth("after the cache was dropped");
}

// Palettes prepared on worker threads for every colour count are the ones a
// render makes on demand, each quantised once: a render that comes while its
// palette is still being made waits for it instead of quantising again.
TEST_F(LookRender, PreparedPalettesAreThoseMadeOnDemandAndMadeOnce) {
    RecordingDelegate d;
    auto preview = Pattern(64, 48);
    d.photo = preview.get();
    PopArtGrunge prepared;
    prepared.setDelegate(&d);
    Plain(prepared);
    prepared.preparePreviewData();
    prepared.preparePreviewData(); // the same input again starts nothing
    // One render for each possible palette size, both ends included: sizes 3 to 10 make 8.
    const int counts = int(PopArtGrunge::kMostColours - PopArtGrunge::kFewestColours + 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < counts; ++i) {
            // The value is set in the middle of its step, so the rounding to six decimals can't
            // tip it into the next count: i = 0 gives 0.071429 and three colours. The last, 7.5 /
            // 7, lies above 1 and is held at the largest count.
            const std::string value = QString::number((i + 0.5) / 7.0, 'f', 6).toStdString();
            ASSERT_TRUE(prepared.setFieldFromText("posterizeColors", value.c_str()));
            ASSERT_EQ(PopArtGrunge::paletteSize(QString::fromStdString(value).toFloat()),
                      PopArtGrunge::kFewestColours + uint64_t(i));
            // This look is never told to prepare, so its render has to quantise for itself and
            // serves as the reference.
            PopArtGrunge onDemand;
            onDemand.setDelegate(&d);
            Plain(onDemand);
            ASSERT_TRUE(onDemand.setFieldFromText("posterizeColors", value.c_str()));
            std::unique_ptr<SxImageRgbaBytes> a(preview->Clone()), b(preview->Clone());
            Render(prepared, a.get(), preview.get());
            Render(onDemand, b.get(), preview.get());
            EXPECT_TRUE(SameBytes(*a, *b))
                << PopArtGrunge::paletteSize(std::stof(value)) << " colours, pass " << pass;
        }
        // The count is cumulative, one run per palette size and per photo. If the repeated
        // preparation or any of the renders had quantised again, it would be higher.
        EXPECT_EQ(prepared.quantiserRuns(), counts * (pass + 1));
        // A new preview photo is prepared afresh.
        for (int64_t i = 0; i < preview->pixelCount(); ++i)
            std::swap(preview->pixels[i].red, preview->pixels[i].green);
        // After the second pass nothing is rendered from this preparation; it is there to give the
        // drop below work that may still be in progress.
        prepared.preparePreviewData();
    }
    prepared.DeleteCachedData(); // with workers still running: they finish into the dropped set
}

TEST_F(LookRender, ThinPicturesRenderWithASmallerMedian) {
    RecordingDelegate d;
    auto preview = Pattern(20, 20);
    d.photo = preview.get();
    PopArtGrunge p;
    p.setDelegate(&d);
    ASSERT_TRUE(p.setFieldFromText("textureStrength", "1"));
    // The radius of 21 is larger than at least one side of each picture, so the window can't fit.
    // The checks cover completion and unchanged size, not the pixels themselves.
    for (auto [w, h] : {std::pair{3, 40}, std::pair{40, 2}, std::pair{1, 1}}) {
        auto photo = Pattern(w, h);
        std::unique_ptr<SxImageRgbaBytes> picture(photo->Clone());
        Render(p, picture.get(), photo.get(), 3.0f); // radius 21
        EXPECT_EQ(picture->width, w);
        EXPECT_EQ(picture->height, h);
    }
}

// --- The steps band by band against their plain statement -------------------

// The look's steps stated plainly over the whole picture, one after the other:
// each texture blitted over the whole picture at once.
void PlainSteps(SxImageRgbaBytes* picture, const SxImageRgbaBytes* photo, const EffectRecord& r,
                bool bleach, bool twoColourTone, const SxImageRgbaBytes* grunge,
                const SxImageRgbaBytes* grunge2, const SxImageAlphaByte* border) {
    const int w = picture->width, h = picture->height;
    const SxRect whole{0, 0, float(w), float(h)};
    if (bleach)
        LinearLightScreenMode(picture, photo, picture, Bleach::bleachAmount(r.bleach));
    // The mask is built from the photo and not from the picture, which the bleach step may have
    // darkened by now.
    SxImageAlphaByte fade(photo);
    // A fade of 0.6 puts the threshold at grey 60.
    ThresholdImageSoft(&fade, 0, TruncateToInt(100.0f * r.imageFadeOut));
    picture->Merge(Rgb(0, 0, 0), &fade);
    // Even at tone strength 0 an eighth of the tone remains; at 0.45 the amount is 0.39375 + 0.125
    // = 0.51875.
    const float amount = 0.875f * r.toneColorStrength + 0.125f;
    if (twoColourTone)
        Sepia(picture, r.toneColor, amount, r.toneLightColor);
    else
        Sepia(picture, r.toneColor, amount);
    // One mask serves both layers and then the border. Each blit covers it completely, so nothing
    // carries over from one use to the next.
    SxImageAlphaByte mask(w, h);
    const struct {
        const SxImageRgbaBytes* texture;
        SxRgbaBytes colour;
        float strength;
    } layers[] = {{grunge, r.ageColor, r.strength}, {grunge2, r.grunge2Color, r.grunge2Strength}};
    // The binding copies the table row, so setting the alpha below changes neither the table nor
    // the record.
    for (auto [texture, colour, strength] : layers) {
        if (!texture)
            continue;
        mask.Blit(texture, SxRect{0, 0, float(texture->width), float(texture->height)}, whole,
                  ScResizeBilinear);
        // The colour's own alpha is discarded and the strength supplies a new one: 0.75 gives 191.
        // Only the low byte is kept, so a strength above 1 wraps round instead of stopping at 255.
        colour.alpha = LowByteOfTruncation(255.0f * strength);
        picture->Merge(colour, &mask);
    }
    // The border is read without a null check, unlike the textures, so callers of this helper must
    // pass one.
    mask.Blit(border, SxRect{0, 0, float(border->width), float(border->height)}, whole,
              ScResizeBilinear);
    for (int64_t i = 0; i < picture->pixelCount(); ++i) {
        // A full mask keeps the pixel as it is, with its own alpha. Going through the merge would
        // replace that alpha with the mask value.
        if (mask.pixels[i] == 255)
            continue;
        // Paper lies underneath, and the pixel is merged over it with the mask value as its alpha,
        // so 0 leaves pure paper and 128 roughly half of each.
        SxRgbaBytes p = picture->pixels[i], out = r.paperColor;
        p.alpha = mask.pixels[i];
        out.Merge(p);
        picture->pixels[i] = out;
    }
}

// Textures smaller, larger and of the picture's own size, pictures whose
// height is not a whole number of bands, one row, one column; the whole
// picture on one thread and on several, and the picture cut into uneven
// pieces rendered out of order.
TEST(RenderPass, StepsBandByBandGiveTheirPlainStatementsBytes) {
    EffectRecord r;
    r.bleach = 0.8f;
    r.imageFadeOut = 0.6f;
    r.toneColor = Rgb(70, 30, 0);
    r.toneColorStrength = 0.45f;
    r.toneLightColor = Rgb(170, 130, 100);
    r.ageColor = Rgb(170, 130, 0, 3);
    r.strength = 0.75f;
    r.grunge2Color = Rgb(70, 30, 0);
    r.grunge2Strength = 0.6f;
    r.paperColor = Rgb(20, 10, 5, 230);
    const std::pair<int, int> pictures[] = {{37, 29}, {300, 203}, {1, 70}, {129, 1}};
    for (auto [w, h] : pictures) {
        auto photo = Pattern(w, h);
        auto smallTexture = Pattern(5, 3);
        auto sameTexture = Pattern(w + 0, h);
        // The big texture's sides are not whole multiples of the picture's, so sample positions
        // fall between texels; for 300 x 203 it is 603 x 610.
        auto bigTexture = Pattern(2 * w + 3, 3 * h + 1);
        SxImageAlphaByte smallBorder(Pattern(7, 4).get());
        SxImageAlphaByte sameBorder(Pattern(w, h).get());
        // The three cases are both layers, the first alone and the second alone, so the skipping
        // of a missing texture is checked on either side.
        const SxImageRgbaBytes* overlays[][2] = {{smallTexture.get(), bigTexture.get()},
                                                 {sameTexture.get(), nullptr},
                                                 {nullptr, sameTexture.get()}};
        const SxImageAlphaByte* borders[] = {&smallBorder, &sameBorder, &smallBorder};
        for (int c = 0; c < 3; ++c) {
            // Case 0 has bleach and the single tone, case 1 the single tone without bleach, and
            // case 2 bleach with the two-colour tone.
            const bool bleach = c != 1, twoColour = c == 2;
            // The list must follow the order in PlainSteps, because each step works on the output
            // of the one before it.
            RenderSteps::Steps steps;
            if (bleach)
                steps.push_back(Bleach::bleachStep(r.bleach));
            steps.push_back(RenderSteps::Fade(r));
            steps.push_back(twoColour ? RenderSteps::TwoColourTone(r) : RenderSteps::Tone(r));
            steps.push_back(RenderSteps::OverlayLayers(r, overlays[c][0], overlays[c][1]));
            steps.push_back(RenderSteps::BorderLayer(r, borders[c]));

            std::unique_ptr<SxImageRgbaBytes> expected(photo->Clone());
            SetWorkerThreads(1);
            PlainSteps(expected.get(), photo.get(), r, bleach, twoColour, overlays[c][0],
                       overlays[c][1], borders[c]);
            for (int threads : {1, 5}) {
                SetWorkerThreads(threads);
                std::unique_ptr<SxImageRgbaBytes> got(photo->Clone());
                RenderSteps::Run(steps, got.get(), photo.get());
                EXPECT_TRUE(SameBytes(*got, *expected))
                    << w << " x " << h << " case " << c << ", " << threads << " threads";
            }
            SetWorkerThreads(0);
            // Pieces of 1, 66 and the rest of the rows, the last first.
            std::unique_ptr<SxImageRgbaBytes> pieces(photo->Clone());
            // A height of 203 gives pieces of 1, 66 and 136 rows. For short pictures some cuts
            // coincide, as 0, 1, 29, 29 for a height of 29, and the empty piece is skipped.
            const int cuts[] = {0, std::min(h, 1), std::min(h, 67), h};
            for (int i = 2; i >= 0; --i) {
                if (cuts[i] == cuts[i + 1])
                    continue;
                RowsOf rows(pieces.get(), cuts[i], cuts[i + 1] - cuts[i]);
                // The photo is cut to the same rows as the picture, since Run matches the two row
                // by row.
                const RowsOf source(photo.get(), cuts[i], cuts[i + 1] - cuts[i]);
                // The first row and the full height tell the steps where the piece lies. Without
                // them each piece would get the textures and the border stretched over itself
                // instead of its share of the whole.
                RenderSteps::Run(steps, &rows.image, &source.image, cuts[i], h);
            }
            EXPECT_TRUE(SameBytes(*pieces, *expected))
                << w << " x " << h << " case " << c << ", in pieces";
        }
    }
}

// The photo must cover the rows: one narrower, wider or shorter than the
// picture is never read past its end, and the picture is left alone.
TEST(RenderPass, APhotoThatDoesNotCoverThePictureLeavesItAlone) {
    const std::pair<int, int> sources[] = {{30, 300}, {50, 300}, {40, 100}};
    EffectRecord r;
    r.imageFadeOut = 0.5f;
    for (auto [w, h] : sources) {
        auto picture = Pattern(40, 300);
        auto source = Pattern(w, h);
        std::unique_ptr<SxImageRgbaBytes> before(picture->Clone());
        // The tone needs no photo, yet the picture must stay unchanged as a whole: a photo of the
        // wrong size stops the entire run and not just the steps that read it.
        RenderSteps::Run({Bleach::bleachStep(0.5f), RenderSteps::Fade(r), RenderSteps::Tone(r)},
                         picture.get(), source.get());
        EXPECT_TRUE(SameBytes(*picture, *before)) << w << " x " << h;
    }
}

// --- Threads -------------------------------------------------------------------

TEST_F(LookRender, EveryLookGivesTheSameBytesOnAnyThreadCount) {
    WritePng(res.border("ramp.png"), *Pattern(37, 23));
    RecordingDelegate d;
    // This larger photo hides the fixture's own 16 x 12 one and gives eight threads more rows to
    // share out.
    auto photo = Pattern(301, 203);
    d.photo = photo.get();
    // Going through the registry means a look added there is covered without a change to this
    // test.
    for (const LookInfo& info : Looks()) {
        auto look = info.create();
        look->setDelegate(&d);
        ASSERT_TRUE(look->setFieldFromText("grungeFileName", "white.png"));
        ASSERT_TRUE(look->setFieldFromText("borderFileName", "ramp.png"));
        std::unique_ptr<SxImageRgbaBytes> one(photo->Clone()), many(photo->Clone());
        SetWorkerThreads(1);
        Render(*look, one.get(), photo.get(), 1.0f);
        SetWorkerThreads(8);
        Render(*look, many.get(), photo.get(), 1.0f);
        SetWorkerThreads(0);
        EXPECT_TRUE(SameBytes(*one, *many)) << info.cliName;
        // Two untouched pictures would also be equal to each other, so this makes sure that the
        // look really changed the photo.
        EXPECT_FALSE(SameBytes(*one, *photo)) << info.cliName;
    }
}

} // namespace
