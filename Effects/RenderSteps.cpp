#include "RenderSteps.h"

#include "EffectOps.h"
#include "Parallel.h"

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

void ApplyBorderMask(SxImageRgbaBytes* picture, const SxImageAlphaByte* mask,
                     SxRgbaBytes paperColor, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        SxRgbaBytes* row = picture->GetRowPtr(y);
        const SxAlphaByte* m = mask->GetRowPtr(y);
        for (int x = 0; x < picture->width; ++x) {
            if (m[x] == 255)
                continue;
            SxRgbaBytes p = row[x];
            p.alpha = m[x];
            SxRgbaBytes out = paperColor;
            out.Merge(p);
            row[x] = out;
        }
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
        ApplyBorderMask(picture, &mask, paperColor, int(begin), int(end));
    });
}

void TextureLayers(SxImageRgbaBytes* picture, const EffectRecord& record,
                   const SxImageRgbaBytes* grungeImage, const SxImageRgbaBytes* grunge2Image,
                   const SxImageAlphaByte* borderImage) {
    OverlayLayers(picture, grungeImage, record.ageColor, record.strength, grunge2Image,
                  record.grunge2Color, record.grunge2Strength);
    BorderLayer(picture, borderImage, record.paperColor);
}

} // namespace RenderSteps
