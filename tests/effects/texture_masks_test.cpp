// The textures' masks kept from one picture for the next: the bytes of a
// fresh blit, for the texture they were made of only, large ones in a batch
// only.
#include "Parallel.h"
#include "RenderSteps.h"
#include "TextureMasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

SxRgbaBytes Rgb(int r, int g, int b, int a = 255) {
    return SxRgbaBytes::Make(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
}

SxImageRgbaBytes* Pattern(int w, int h, int seed = 0) {
    auto* img = new SxImageRgbaBytes(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(Rgb((x * 37 + y * 11 + seed) % 256, (x * 5 + y * 53) % 256,
                              (x * x + y * 3 + 7 * seed) % 256),
                          x, y);
    return img;
}

bool SameBytes(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, size_t(a.pixelCount()) * 4) == 0;
}

RenderSteps::Steps StepsWith(const SxImageRgbaBytes* overlay, const SxImageRgbaBytes* overlay2,
                             const SxImageAlphaByte* border) {
    EffectRecord r;
    r.imageFadeOut = 0.6f;
    r.toneColor = Rgb(70, 30, 0);
    r.toneColorStrength = 0.45f;
    r.ageColor = Rgb(170, 130, 0, 3);
    r.strength = 0.75f;
    r.grunge2Color = Rgb(70, 30, 0);
    r.grunge2Strength = 0.6f;
    r.paperColor = Rgb(20, 10, 5, 230);
    return {RenderSteps::Fade(r), RenderSteps::Tone(r),
            RenderSteps::OverlayLayers(r, overlay, overlay2), RenderSteps::BorderLayer(r, border)};
}

// The steps over the picture in bands of `rows` rows, the first `first` rows
// (when not 0) a band of their own.
void RenderInBands(SxImageRgbaBytes* picture, const SxImageRgbaBytes* photo,
                   const RenderSteps::Steps& steps, int first, int rows) {
    int y0 = 0;
    while (y0 < picture->height) {
        const int n = std::min(y0 == 0 && first > 0 ? first : rows, picture->height - y0);
        SxImageRgbaBytes band, source;
        band.pixels = picture->GetRowPtr(y0);
        source.pixels = photo->GetRowPtr(y0);
        band.width = source.width = picture->width;
        band.height = source.height = n;
        RenderSteps::Run(steps, &band, &source, y0, picture->height);
        band.pixels = source.pixels = nullptr;
        y0 += n;
    }
}

// Renders with kept textures, first filling their masks and then reading
// them (on another split into bands, on more threads, and after a picture
// of another size made masks of the same textures), against the same
// textures never kept.
TEST(TextureMasks, KeptMasksGiveTheBytesOfFreshBlits) {
    const std::pair<int, int> sizes[] = {{301, 203}, {301, 150}, {203, 301}, {64, 7}};
    std::unique_ptr<SxImageRgbaBytes> small(Pattern(5, 3, 1)), big(Pattern(700, 500, 2));
    SxImageAlphaByte border(std::unique_ptr<SxImageRgbaBytes>(Pattern(7, 4, 3)).get());
    auto keptSmall = TextureMasks::Keep(Pattern(5, 3, 1));
    auto keptBig = TextureMasks::Keep(Pattern(700, 500, 2));
    std::shared_ptr<const SxImageAlphaByte> keptBorder = TextureMasks::Keep(
        new SxImageAlphaByte(std::unique_ptr<SxImageRgbaBytes>(Pattern(7, 4, 3)).get()));
    const int before = TextureMasks::KeptMasks();
    for (int round = 0; round < 2; ++round)
        for (auto [w, h] : sizes) {
            std::unique_ptr<SxImageRgbaBytes> photo(Pattern(w, h, 9));
            std::unique_ptr<SxImageRgbaBytes> expected(photo->Clone());
            SetWorkerThreads(1);
            RenderSteps::Run(StepsWith(small.get(), big.get(), &border), expected.get(),
                             photo.get());
            const RenderSteps::Steps kept =
                StepsWith(keptSmall.get(), keptBig.get(), keptBorder.get());
            std::unique_ptr<SxImageRgbaBytes> got(photo->Clone());
            if (round == 0) {
                RenderInBands(got.get(), photo.get(), kept, 0, 40);
            } else {
                SetWorkerThreads(5);
                RenderInBands(got.get(), photo.get(), kept, 3, 17);
            }
            SetWorkerThreads(0);
            EXPECT_TRUE(SameBytes(*got, *expected)) << w << " x " << h << ", round " << round;
        }
    // Three textures over four sizes; the textures never kept made none.
    EXPECT_EQ(TextureMasks::KeptMasks(), before + 12);
}

// A texture's masks go with it: a new texture (perhaps at the same address)
// never reads them.
TEST(TextureMasks, AMaskGoesWithItsTexture) {
    std::unique_ptr<SxImageRgbaBytes> photo(Pattern(90, 60, 4));
    const int before = TextureMasks::KeptMasks();
    for (int seed : {10, 20, 30}) {
        std::unique_ptr<SxImageRgbaBytes> plain(Pattern(30, 20, seed));
        std::unique_ptr<SxImageRgbaBytes> expected(photo->Clone());
        RenderSteps::Run(StepsWith(plain.get(), nullptr, nullptr), expected.get(), photo.get());
        auto kept = TextureMasks::Keep(Pattern(30, 20, seed));
        for (int twice = 0; twice < 2; ++twice) {
            std::unique_ptr<SxImageRgbaBytes> got(photo->Clone());
            RenderSteps::Run(StepsWith(kept.get(), nullptr, nullptr), got.get(), photo.get());
            EXPECT_TRUE(SameBytes(*got, *expected)) << "seed " << seed << ", render " << twice;
        }
        EXPECT_EQ(TextureMasks::KeptMasks(), before + 1);
        kept.reset();
        EXPECT_EQ(TextureMasks::KeptMasks(), before);
    }
}

// Rows are handed out only once kept, only for textures handed out by Keep,
// and masks larger than a preview's only while a batch runs.
TEST(TextureMasks, WhatIsKeptAndWhen) {
    const int w = 2048, h = int(TextureMasks::kSmallMaskPixels / w) + 1; // just too large
    std::vector<SxAlphaByte> rows(size_t(w) * 2);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = SxAlphaByte(i * 7);
    auto kept = TextureMasks::Keep(Pattern(4, 4));
    std::unique_ptr<SxImageRgbaBytes> unknown(Pattern(4, 4));
    auto offerAndRead = [&](const void* texture, int width, int height) {
        {
            TextureMasks::Band band(texture, width, height, 10, 2);
            if (band.rows())
                return std::memcmp(band.rows(), rows.data(), size_t(width) * 2) == 0;
            band.offer(rows.data());
        }
        TextureMasks::Band again(texture, width, height, 10, 2);
        // A band reaching past the kept rows is not there yet.
        TextureMasks::Band wider(texture, width, height, 9, 3);
        EXPECT_EQ(wider.rows(), nullptr);
        return again.rows() && std::memcmp(again.rows(), rows.data(), size_t(width) * 2) == 0;
    };
    EXPECT_TRUE(offerAndRead(kept.get(), 64, 64)) << "a small mask";
    EXPECT_FALSE(offerAndRead(unknown.get(), 64, 64)) << "a texture not kept";
    EXPECT_FALSE(offerAndRead(kept.get(), w, h)) << "a large mask outside a batch";
    const int small = TextureMasks::KeptMasks();
    {
        TextureMasks::BatchScope batch;
        EXPECT_TRUE(offerAndRead(kept.get(), w, h)) << "a large mask in a batch";
        EXPECT_EQ(TextureMasks::KeptMasks(), small + 1);
    }
    EXPECT_EQ(TextureMasks::KeptMasks(), small) << "the batch's large masks go with it";
}

} // namespace
