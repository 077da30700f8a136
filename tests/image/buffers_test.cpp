// Buffer construction, pixel access and the whole-buffer operations.
#include "ImageFixtures.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

TEST(RgbaBuffer, ConstructsZeroedPackedRows) {
    SxImageRgbaBytes img(3, 2);
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_TRUE(img.ownsPixels);
    EXPECT_EQ(img.BytesPerRow(), 12);
    const auto* bytes = reinterpret_cast<const uint8_t*>(img.pixels);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(img.GetRowPtr(1)) - bytes, 12);

    img.PutPixel(Px(1, 2, 3, 4), 2, 1);
    EXPECT_EQ(img.GetPixel(2, 1), Px(1, 2, 3, 4));
    EXPECT_EQ(bytes[(2 + 3) * 4 + 0], 1); // memory order alpha, red, green, blue
    EXPECT_EQ(bytes[(2 + 3) * 4 + 3], 4);
}

// The form that returns a pixel gives zeros for a position outside, while the form with an output
// argument leaves the caller's value as it was.
TEST(RgbaBuffer, GetPixelOutsideGivesZeroOrLeavesOutput) {
    SxImageRgbaBytes img(3, 2);
    img.Fill(Px(9, 9, 9, 9));
    // In packed rows, (3, 0) would land on the first pixel of row 1, so x needs its own check. The
    // extreme pair requires the bounds test to come before any index arithmetic, which could
    // overflow.
    const int outside[][2] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {INT_MIN, INT_MAX}};
    for (const auto& xy : outside) {
        EXPECT_EQ(img.GetPixel(xy[0], xy[1]), Px(0, 0, 0, 0));
        SxRgbaBytes out = Px(5, 6, 7, 8);
        img.GetPixel(out, xy[0], xy[1]);
        EXPECT_EQ(out, Px(5, 6, 7, 8));
    }
    SxRgbaBytes out{};
    img.GetPixel(out, 2, 1);
    EXPECT_EQ(out, Px(9, 9, 9, 9));
}

TEST(RgbaBuffer, FailedOrEmptyAllocationLeavesAnEmptyBuffer) {
    const int32_t sizes[][2] = {{INT32_MAX, INT32_MAX}, {0, 5}, {-3, 4}, {4, -1}};
    for (const auto& s : sizes) {
        SxImageRgbaBytes img(s[0], s[1]);
        EXPECT_EQ(img.pixels, nullptr);
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
        SxImageAlphaByte grey(s[0], s[1]);
        EXPECT_EQ(grey.pixels, nullptr);
        EXPECT_EQ(grey.width, 0);
        EXPECT_EQ(grey.height, 0);
    }
    EXPECT_EQ(SxImageRgbaBytes::allocatePixels(int64_t(1) << 62), nullptr);

    // A resize whose memory cannot be had empties the buffer instead of
    // leaving stale dimensions over freed memory.
    auto img = RandomRgba(4, 4, 1);
    img->Resize(1 << 30, 1 << 30, ScResizeBilinear);
    EXPECT_EQ(img->pixels, nullptr);
    EXPECT_EQ(img->width, 0);
    EXPECT_EQ(img->height, 0);
}

TEST(RgbaBuffer, CloneAndCopyConstructorCopyPixels) {
    auto src = RandomRgba(5, 3, 2);
    // Clone returns a raw pointer that the caller owns. The pixels must be a separate block, or
    // both destructors would free the same memory.
    std::unique_ptr<SxImageRgbaBytes> clone(src->Clone());
    EXPECT_NE(clone->pixels, src->pixels);
    EXPECT_TRUE(clone->ownsPixels);
    EXPECT_TRUE(SameBytes(*clone, *src));

    SxImageRgbaBytes empty;
    std::unique_ptr<SxImageRgbaBytes> emptyClone(empty.Clone());
    EXPECT_EQ(emptyClone->width, 0);
    EXPECT_EQ(emptyClone->height, 0);
}

// A photo-sized block freed inside a reuse scope goes to the next photo,
// zeroed as fresh memory is; one too small for it or freed outside a scope is
// not kept, nor more blocks than the scope keeps, and closing the scope lets
// the kept ones go; a block that fits no picture asked for is let go too.
TEST(RgbaBuffer, ReusedPhotoMemoryComesBackZeroed) {
    const int32_t w = 3000, h = 2000; // 24 MB
    auto dirty = [](SxImageRgbaBytes& img) {
        std::memset(img.pixels, 0xA5, size_t(img.pixelCount()) * 4);
    };
    {
        auto freed = std::make_unique<SxImageRgbaBytes>(w, h);
        ASSERT_NE(freed->pixels, nullptr);
        dirty(*freed);
        freed.reset();
        EXPECT_EQ(PixelMemoryReuse::keptBlocks(), 0) << "kept outside a scope";
    }
    {
        PixelMemoryReuse reuse(1);
        auto first = std::make_unique<SxImageRgbaBytes>(w, h);
        auto second = std::make_unique<SxImageRgbaBytes>(w, h);
        ASSERT_TRUE(first->pixels && second->pixels);
        dirty(*first);
        const SxRgbaBytes* memory = first->pixels;
        first.reset();
        second.reset();
        EXPECT_EQ(PixelMemoryReuse::keptBlocks(), 1) << "one block is kept, the other freed";
        SxImageRgbaBytes small(100, 100); // a preview takes no photo's block
        EXPECT_EQ(PixelMemoryReuse::keptBlocks(), 1);
        SxImageRgbaBytes next(w, h - 10);
        ASSERT_NE(next.pixels, nullptr);
        EXPECT_EQ(next.pixels, memory) << "the kept block was not reused";
        const auto* bytes = reinterpret_cast<const uint8_t*>(next.pixels);
        const size_t count = size_t(next.pixelCount()) * 4;
        EXPECT_EQ(std::count(bytes, bytes + count, uint8_t(0)), std::ptrdiff_t(count));
        auto kept = std::make_unique<SxImageRgbaBytes>(w, h);
        kept.reset();
        EXPECT_EQ(PixelMemoryReuse::keptBlocks(), 1);
        // A picture no kept block fits lets one kept block go.
        SxImageRgbaBytes larger(2 * w, 2 * h);
        ASSERT_NE(larger.pixels, nullptr);
        EXPECT_EQ(PixelMemoryReuse::keptBlocks(), 0) << "a block that fits nothing stayed kept";
    }
    EXPECT_EQ(PixelMemoryReuse::keptBlocks(), 0) << "the scope closed with blocks kept";
}

TEST(RgbaBuffer, AdoptedMemoryIsOwnedAndForeignMemoryIsNot) {
    SxRgbaBytes* mem = SxImageRgbaBytes::allocatePixels(6);
    ASSERT_NE(mem, nullptr);
    mem[5] = Px(1, 1, 1, 1);
    {
        SxImageRgbaBytes adopted(mem, 3, 2);
        EXPECT_TRUE(adopted.ownsPixels);
        EXPECT_EQ(adopted.GetPixel(2, 1), Px(1, 1, 1, 1));
    }

    SxRgbaBytes foreign[4] = {};
    {
        SxImageRgbaBytes view;
        view.pixels = foreign;
        view.width = 2;
        view.height = 2;
        view.Fill(Px(3, 3, 3, 3));
    } // not owned: the destructor must leave the array alone
    EXPECT_EQ(foreign[3], Px(3, 3, 3, 3));
}

TEST(RgbaBuffer, CopyOfDifferentSizeCopiesTheCommonRegion) {
    auto src = RandomRgba(4, 4, 3);
    SxImageRgbaBytes small(2, 3);
    small.Copy(src.get());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(small.GetPixel(x, y), src->GetPixel(x, y));

    SxImageRgbaBytes big(6, 2);
    big.Fill(Px(7, 7, 7, 7));
    big.Copy(src.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(big.GetPixel(x, y), x < 4 ? src->GetPixel(x, y) : Px(7, 7, 7, 7))
                << x << "," << y;
}

TEST(GreyBuffer, FromRgbaIsIntegerMeanIgnoringAlpha) {
    SxImageRgbaBytes src(3, 1);
    src.PutPixel(Px(0, 255, 255, 254), 0, 0);
    src.PutPixel(Px(255, 1, 1, 0), 1, 0);
    src.PutPixel(Px(9, 255, 255, 255), 2, 0);
    SxImageAlphaByte grey(&src);
    ASSERT_EQ(grey.width, 3);
    EXPECT_EQ(grey.getValue(0, 0), 254);
    EXPECT_EQ(grey.getValue(1, 0), 0);
    EXPECT_EQ(grey.getValue(2, 0), 255);

    SxImageAlphaByte part(2, 2);
    part.Copy(&grey);
    EXPECT_EQ(part.getValue(1, 0), 0);
    EXPECT_EQ(part.getValue(0, 0), 254);
    EXPECT_EQ(part.getValue(0, 1), 0); // outside the 3 x 1 source: untouched

    // Wide rows take four pixels at a time: every red and green with a blue
    // that moves with them, in rows that end after a group of four and not.
    for (int w : {256, 257, 259}) {
        SxImageRgbaBytes many(w, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < w; ++x)
                many.PutPixel(Px(uint8_t(x * 13), uint8_t(x), uint8_t(y), uint8_t(x * 7 + y)), x,
                              y);
        SxImageAlphaByte greys(&many);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < w; ++x) {
                const SxRgbaBytes p = many.GetPixel(x, y);
                ASSERT_EQ(greys.getValue(x, y), (p.red + p.green + p.blue) / 3) << p;
            }
    }
}

TEST(RgbaMergeSource, OpaqueSourceEverywhereGivesACopy) {
    auto self = RandomRgba(7, 5, 4);
    auto src = RandomRgba(7, 5, 5);
    for (int64_t i = 0; i < src->pixelCount(); ++i)
        src->pixels[i].alpha = 255;
    self->Merge(src.get(), nullptr);
    EXPECT_TRUE(SameBytes(*self, *src));
}

TEST(RgbaMergeSource, MatchesPixelMergeOnRandomPixels) {
    // Self's alpha is the row and the source's the column: every alpha pair
    // occurs once, so a wrong entry of the bulk form's per-pair table shows.
    auto self = RandomRgba(256, 256, 8);
    auto src = RandomRgba(256, 256, 9);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            self->pixels[y * 256 + x].alpha = uint8_t(y);
            src->pixels[y * 256 + x].alpha = uint8_t(x);
        }
    std::unique_ptr<SxImageRgbaBytes> expected(self->Clone());
    for (int64_t i = 0; i < expected->pixelCount(); ++i)
        expected->pixels[i].Merge(src->pixels[i]);
    self->Merge(src.get(), nullptr);
    EXPECT_TRUE(SameBytes(*self, *expected));
}

// The rectangle is given as left, top, right, bottom in floats, next to the whole pixels it should
// cover.
struct MergeRectCase {
    SxRect rect;
    int x0, y0, x1, y1; // the pixels expected to change, inclusive
};

TEST(RgbaMergeSource, RectIsInclusiveAndComparedInFloat) {
    const MergeRectCase cases[] = {
        {{0, 0, 0, 0}, 0, 0, 0, 0},
        {{1.5f, 0.5f, 2.5f, 1.0f}, 1, 0, 2, 1},
        {{2, 1, 3.999f, 2}, 2, 1, 3, 2},
        // reaching past both buffers is clipped to them
        {{-3, -2, 100, 100}, 0, 0, 4, 3},
    };
    for (const auto& c : cases) {
        SxImageRgbaBytes self(5, 4);
        self.Fill(Px(255, 0, 0, 0));
        SxImageRgbaBytes src(5, 4);
        src.Fill(Px(255, 200, 0, 0));
        self.Merge(&src, &c.rect);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                EXPECT_EQ(self.GetPixel(x, y).red, in ? 200 : 0)
                    << x << "," << y << " rect " << c.rect.left;
            }
    }
}

TEST(RgbaMergeColour, EffectiveAlphaIsMaskTimesColourAlphaTruncated) {
    struct Case {
        SxRgbaBytes self, colour;
        uint8_t mask;
        SxRgbaBytes expected;
    };
    const Case cases[] = {
        {Px(255, 0, 0, 0), Px(255, 255, 0, 0), 128, Px(255, 128, 0, 0)},
        // 200 * 128 / 255 = 100.39: effective alpha 100
        {Px(255, 0, 0, 0), Px(200, 255, 0, 0), 128, Px(255, 100, 0, 0)},
        {Px(30, 40, 50, 60), Px(255, 1, 2, 3), 0, Px(30, 40, 50, 60)},
        {Px(0, 40, 50, 60), Px(255, 1, 2, 3), 0, Px(0, 0, 0, 0)},
        {Px(17, 40, 50, 60), Px(255, 1, 2, 3), 255, Px(255, 1, 2, 3)},
        {Px(17, 40, 50, 60), Px(0, 1, 2, 3), 255, Px(17, 40, 50, 60)},
    };
    for (const auto& c : cases) {
        SxImageRgbaBytes self(1, 1);
        self.PutPixel(c.self, 0, 0);
        SxImageAlphaByte mask(1, 1);
        mask.pixels[0] = c.mask;
        self.Merge(c.colour, &mask);
        EXPECT_EQ(self.GetPixel(0, 0), c.expected)
            << c.self << " " << c.colour << " mask " << int(c.mask);
    }
}

TEST(RgbaMergeColour, MatchesPixelMergeForEveryMaskValue) {
    // Every mask value against many self pixels, with a wider mask whose own
    // stride must be used; the reference is the pixel operation itself.
    // Colours differing in red, green or blue only get tables of their own.
    for (int colourAlpha : {0, 1, 128, 200, 254, 255}) {
        const SxRgbaBytes colour = Px(colourAlpha, 250, uint8_t(7 + colourAlpha % 3), 128);
        auto self = RandomRgba(256, 9, uint32_t(colourAlpha));
        for (int x = 0; x < 256; x += 16)
            self->pixels[x].alpha = 0;
        // Opaque rows: the merge takes these from its per-colour table.
        for (int64_t i = 256; i < 256 * 5; ++i)
            self->pixels[i].alpha = 255;
        SxImageAlphaByte mask(260, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 260; ++x)
                mask.pixels[y * 260 + x] = uint8_t(x + y);
        std::unique_ptr<SxImageRgbaBytes> expected(self->Clone());
        const float k = float(colourAlpha) / 255.0f;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 256; ++x) {
                SxRgbaBytes c = colour;
                c.alpha = uint8_t(int(float(mask.getValue(x, y)) * k));
                SxRgbaBytes p = expected->GetPixel(x, y);
                p.Merge(c);
                expected->PutPixel(p, x, y);
            }
        self->Merge(colour, &mask);
        EXPECT_TRUE(SameBytes(*self, *expected)) << "colour alpha " << colourAlpha;
    }
}

// Over opaque pixels the merge is worked out in integers, four pixels at a
// time and one by one after the last group of four: every colour value over
// every pixel value at every mask value gives the pixel merge's bytes.
TEST(RgbaMergeColour, OverOpaquePixelsEveryValueGivesThePixelMerge) {
    constexpr int kWidth = 257; // the last column after the groups of four
    SxImageRgbaBytes base(kWidth, 256);
    SxImageAlphaByte mask(kWidth, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t d = uint8_t(x);
            base.PutPixel(Px(255, d, uint8_t(255 - d), uint8_t(d ^ 0x5A)), x, y);
            mask.pixels[y * kWidth + x] = uint8_t(y);
        }
    for (int o = 0; o < 256; ++o) {
        const SxRgbaBytes colour = Px(255, uint8_t(o), uint8_t(255 - o), uint8_t(o ^ 0xA5));
        std::unique_ptr<SxImageRgbaBytes> self(base.Clone());
        self->Merge(colour, &mask);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < kWidth; ++x) {
                SxRgbaBytes c = colour;
                c.alpha = uint8_t(y);
                SxRgbaBytes want = base.GetPixel(x, y);
                want.Merge(c);
                ASSERT_EQ(self->GetPixel(x, y), want)
                    << "colour " << colour << " over " << base.GetPixel(x, y) << " mask " << y;
            }
    }
}

// A large picture whose pixels share one alpha below 255 is merged from a
// table of that alpha's results: every channel value at every mask value, a
// sprinkle of pixels of other alphas (which the table must not serve) and a
// last column after the groups of four give the pixel merge's bytes.
TEST(RgbaMergeColour, PixelsSharingOneAlphaGiveThePixelMerge) {
    constexpr int kWidth = 769, kHeight = 512; // above the size that builds the table
    SxImageAlphaByte mask(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            mask.pixels[y * kWidth + x] = uint8_t(y + x / 256);
    for (int shared : {254, 128, 1, 0})
        for (int colourAlpha : {255, 200, 1}) {
            const SxRgbaBytes colour = Px(colourAlpha, 250, 7, uint8_t(128 + shared % 3));
            SxImageRgbaBytes base(kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const uint8_t d = uint8_t(x + y);
                    const int i = y * kWidth + x;
                    const uint8_t alpha = i % 97 == 5 ? 255 : i % 89 == 7 ? 3 : uint8_t(shared);
                    base.PutPixel(Px(alpha, d, uint8_t(255 - d), uint8_t(d * 7)), x, y);
                }
            std::unique_ptr<SxImageRgbaBytes> self(base.Clone());
            self->Merge(colour, &mask);
            const float k = float(colourAlpha) / 255.0f;
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    SxRgbaBytes c = colour;
                    c.alpha = uint8_t(int(float(mask.getValue(x, y)) * k));
                    SxRgbaBytes want = base.GetPixel(x, y);
                    want.Merge(c);
                    if (self->GetPixel(x, y) != want && ++wrong <= 3)
                        ADD_FAILURE() << "alpha " << shared << " colour " << colour << " over "
                                      << base.GetPixel(x, y) << " mask " << int(mask.getValue(x, y))
                                      << ": " << self->GetPixel(x, y) << " instead of " << want;
                }
            EXPECT_EQ(wrong, 0) << "alpha " << shared << " colour alpha " << colourAlpha;
        }
}

TEST(RgbaBlendBuffer, MatchesPixelBlendByRunningIndex) {
    // The buffer form runs four channels at once; the pixel form is the plain
    // per-channel arithmetic. Factors outside [0, 1] exercise both clamps.
    for (float f : {0.37f, 0.0f, 1.0f, 0.999f, -0.7f, 1.8f, 1e30f}) {
        auto self = RandomRgba(64, 16, 6);
        auto other = RandomRgba(64, 16, 7);
        std::unique_ptr<SxImageRgbaBytes> expected(self->Clone());
        for (int64_t i = 0; i < expected->pixelCount(); ++i)
            expected->pixels[i].Blend(other->pixels[i], f);
        self->Blend(other.get(), f);
        EXPECT_TRUE(SameBytes(*self, *expected)) << f;
    }
}

} // namespace
