#include "RenderSteps.h"

#include "EffectOps.h"
#include "Parallel.h"
#include "Progress.h"

#include <algorithm>

namespace RenderSteps {

namespace {

SxRect WholeRect(int32_t w, int32_t h) {
    return SxRect{0, 0, float(w), float(h)};
}

void OverlayLayer(SxImageRgbaBytes* picture, SxImageAlphaByte* mask,
                  const SxImageRgbaBytes* texture, SxRgbaBytes colour, float strength) {
    if (!texture || !texture->pixels)
        return;
    mask->Blit(texture, WholeRect(texture->width, texture->height),
               WholeRect(mask->width, mask->height), ScResizeBilinear);
    colour.alpha = LowByteOfTruncation(255.0f * strength);
    picture->Merge(colour, mask);
}

} // namespace

std::unique_ptr<SxImageAlphaByte> FadeMask(const SxImageRgbaBytes* source, float imageFadeOut) {
    auto mask = std::make_unique<SxImageAlphaByte>(source);
    ThresholdImageSoft(mask.get(), 0, TruncateToInt(100.0f * imageFadeOut));
    return mask;
}

void ApplyFade(SxImageRgbaBytes* picture, const SxImageAlphaByte* mask) {
    picture->Merge(SxRgbaBytes::Make(255, 0, 0, 0), mask);
}

void FadeOut(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, float imageFadeOut) {
    std::unique_ptr<SxImageAlphaByte> mask = FadeMask(source, imageFadeOut);
    ApplyFade(picture, mask.get());
}

float ToneAmount(float toneColorStrength) {
    return 0.875f * toneColorStrength + 0.125f;
}

void Tone(SxImageRgbaBytes* picture, SxRgbaBytes toneColor, float toneColorStrength) {
    Sepia(picture, toneColor, ToneAmount(toneColorStrength));
}

void OverlayLayers(SxImageRgbaBytes* picture, const SxImageRgbaBytes* grungeImage,
                   SxRgbaBytes ageColor, float strength, const SxImageRgbaBytes* grunge2Image,
                   SxRgbaBytes grunge2Color, float grunge2Strength) {
    const bool first = grungeImage && grungeImage->pixels;
    const bool second = grunge2Image && grunge2Image->pixels;
    if (!first && !second)
        return;
    // One mask serves both layers; the second blit overwrites all of it.
    SxImageAlphaByte mask(picture->width, picture->height);
    OverlayLayer(picture, &mask, grungeImage, ageColor, strength);
    OverlayLayer(picture, &mask, grunge2Image, grunge2Color, grunge2Strength);
}

void ApplyBorderRow(SxRgbaBytes* row, const SxAlphaByte* m, int w, SxRgbaBytes paperColor) {
    for (int x = 0; x < w; ++x) {
        if (m[x] == 255)
            continue;
        SxRgbaBytes p = row[x];
        p.alpha = m[x];
        SxRgbaBytes out = paperColor;
        out.Merge(p);
        row[x] = out;
    }
}

void BorderLayer(SxImageRgbaBytes* picture, const SxImageAlphaByte* borderImage,
                 SxRgbaBytes paperColor) {
    if (!borderImage || !borderImage->pixels)
        return;
    SxImageAlphaByte mask(picture->width, picture->height);
    mask.Blit(borderImage, WholeRect(borderImage->width, borderImage->height),
              WholeRect(mask.width, mask.height), ScResizeBilinear);
    ParallelRanges(picture->height, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y)
            ApplyBorderRow(picture->GetRowPtr(int(y)), mask.GetRowPtr(int(y)), picture->width,
                           paperColor);
    });
}

LookPass PassOf(const EffectRecord& r, const SxImageRgbaBytes* grungeImage,
                const SxImageRgbaBytes* grunge2Image, const SxImageAlphaByte* borderImage,
                bool twoColourTone) {
    LookPass pass;
    pass.imageFadeOut = r.imageFadeOut;
    pass.toneColor = r.toneColor;
    pass.toneAmount = ToneAmount(r.toneColorStrength);
    pass.twoColourTone = twoColourTone;
    pass.toneLightColor = r.toneLightColor;
    pass.grungeImage = grungeImage;
    pass.ageColor = r.ageColor;
    pass.strength = r.strength;
    pass.grunge2Image = grunge2Image;
    pass.grunge2Color = r.grunge2Color;
    pass.grunge2Strength = r.grunge2Strength;
    pass.borderImage = borderImage;
    pass.paperColor = r.paperColor;
    return pass;
}

namespace {

// A buffer laid over rows [y0, y0 + rows) of another; it never frees them.
struct RowsView {
    SxImageRgbaBytes image;
    RowsView(const SxImageRgbaBytes* of, int y0, int rows) {
        image.pixels = of->GetRowPtr(y0);
        image.width = of->width;
        image.height = rows;
        image.ownsPixels = false;
    }
};

// Rows [y0, y0 + mask height) of the mask that the whole-picture blit of the
// texture over a w x h picture would give. The destination rectangle is the
// whole picture shifted up by y0, so every sampled position is the one of the
// whole-picture blit. A texture of the picture's own size takes the blit's
// unscaled path, which reads the texture at the destination's own rows.
void BlitBand(SxImageAlphaByte* mask, const SxImageRgbaBytes* texture, int y0, int w, int h) {
    if (texture->width == w && texture->height == h) {
        RowsView view(texture, y0, mask->height);
        mask->Blit(&view.image, WholeRect(w, mask->height), WholeRect(w, mask->height),
                   ScResizeBilinear);
        return;
    }
    mask->Blit(texture, WholeRect(texture->width, texture->height),
               SxRect{0, -float(y0), float(w), float(h - y0)}, ScResizeBilinear);
}
void BlitBand(SxImageAlphaByte* mask, const SxImageAlphaByte* border, int y0, int w, int h) {
    mask->Blit(border, WholeRect(border->width, border->height),
               SxRect{0, -float(y0), float(w), float(h - y0)}, ScResizeBilinear);
}

void BandLayer(SxImageRgbaBytes* band, SxImageAlphaByte* mask, const SxImageRgbaBytes* texture,
               SxRgbaBytes colour, float strength, int y0, int w, int h) {
    if (!texture || !texture->pixels)
        return;
    BlitBand(mask, texture, y0, w, h);
    colour.alpha = LowByteOfTruncation(255.0f * strength);
    band->Merge(colour, mask);
}

} // namespace

void RunLookSteps(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, const LookPass& pass) {
    if (pass.bleach)
        LinearLightScreenMode(picture, source, picture, pass.bleachAmount);
    FadeOut(picture, source, pass.imageFadeOut);
    if (pass.twoColourTone)
        Sepia(picture, pass.toneColor, pass.toneAmount, pass.toneLightColor);
    else
        Sepia(picture, pass.toneColor, pass.toneAmount);
    OverlayLayers(picture, pass.grungeImage, pass.ageColor, pass.strength, pass.grunge2Image,
                  pass.grunge2Color, pass.grunge2Strength);
    BorderLayer(picture, pass.borderImage, pass.paperColor);
}

void RunLookPass(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, const LookPass& pass) {
    const int w = picture->width, h = picture->height;
    if (!picture->pixels || w <= 0 || h <= 0 || !source || !source->pixels)
        return;
    if (source->width < w || source->height < h) {
        RunLookSteps(picture, source, pass);
        return;
    }
    // About 128 KiB of picture per band, 8 to 64 rows.
    const int bandRows = std::clamp(32768 / w, 8, 64);
    const int64_t bands = (int64_t(h) + bandRows - 1) / bandRows;
    const int fadeHigh = TruncateToInt(100.0f * pass.imageFadeOut);
    const SxRgbaBytes black = SxRgbaBytes::Make(255, 0, 0, 0);
    const bool border = pass.borderImage && pass.borderImage->pixels;
    const bool borderSameSize =
        border && pass.borderImage->width == w && pass.borderImage->height == h;

    // A full-size render for a save reports its bands and stops early once
    // the save is cancelled (the picture is thrown away then).
    WorkProgress* progress = CurrentWorkProgress();
    if (progress)
        progress->expect(h); // rows, as the other banded steps count them

    ParallelRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            if (progress && progress->cancelled())
                return;
            const int y0 = int(b) * bandRows;
            const int rows = std::min(bandRows, h - y0);
            RowsView band(picture, y0, rows);
            RowsView photo(source, y0, rows);
            if (pass.bleach)
                LinearLightScreenMode(&band.image, &photo.image, &band.image, pass.bleachAmount);
            {
                SxImageAlphaByte fade(&photo.image);
                ThresholdImageSoft(&fade, 0, fadeHigh);
                band.image.Merge(black, &fade);
            }
            if (pass.twoColourTone)
                Sepia(&band.image, pass.toneColor, pass.toneAmount, pass.toneLightColor);
            else
                Sepia(&band.image, pass.toneColor, pass.toneAmount);

            SxImageAlphaByte mask(w, rows);
            BandLayer(&band.image, &mask, pass.grungeImage, pass.ageColor, pass.strength, y0, w, h);
            BandLayer(&band.image, &mask, pass.grunge2Image, pass.grunge2Color,
                      pass.grunge2Strength, y0, w, h);
            if (border) {
                if (!borderSameSize)
                    BlitBand(&mask, pass.borderImage, y0, w, h);
                for (int r = 0; r < rows; ++r) {
                    // An unscaled border is its own mask.
                    const SxAlphaByte* m =
                        borderSameSize ? pass.borderImage->GetRowPtr(y0 + r) : mask.GetRowPtr(r);
                    ApplyBorderRow(band.image.GetRowPtr(r), m, w, pass.paperColor);
                }
            }
            if (progress)
                progress->advance(rows);
        }
    });
}

} // namespace RenderSteps
