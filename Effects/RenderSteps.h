// The render steps the three looks share word for word: the fade-out, the
// one-colour tone, the two overlay layers and the border layer. Each step
// works in place on the picture and releases its temporary mask before it
// returns.
#pragma once

#include "EffectFields.h"
#include "Imager.h"

#include <memory>

namespace RenderSteps {

// Grey of the source photo, soft-thresholded at trunc(100 * imageFadeOut):
// the coverage of black over the photo's dark areas.
std::unique_ptr<SxImageAlphaByte> FadeMask(const SxImageRgbaBytes* source, float imageFadeOut);
// Opaque black composited over the picture through the mask.
void ApplyFade(SxImageRgbaBytes* picture, const SxImageAlphaByte* mask);
// FadeMask then ApplyFade.
void FadeOut(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, float imageFadeOut);

// The tone amount 0.875 * strength + 0.125.
float ToneAmount(float toneColorStrength);
// One-colour tone towards toneColor.
void Tone(SxImageRgbaBytes* picture, SxRgbaBytes toneColor, float toneColorStrength);

// The two overlay layers: each present texture is resampled (bilinear, whole
// texture over the whole picture) into one byte mask of grey levels, and its
// colour, with alpha trunc(255 * strength) (low eight bits), is composited
// through it. An absent texture skips its layer.
void OverlayLayers(SxImageRgbaBytes* picture, const SxImageRgbaBytes* grungeImage,
                   SxRgbaBytes ageColor, float strength, const SxImageRgbaBytes* grunge2Image,
                   SxRgbaBytes grunge2Color, float grunge2Strength);

// The border layer: the border stretched over the picture into a byte mask m;
// where m is 255 the pixel stays, elsewhere the pixel (alpha replaced by m) is
// composited over paperColor. Rows run in parallel. Absent border: nothing.
void BorderLayer(SxImageRgbaBytes* picture, const SxImageAlphaByte* borderImage,
                 SxRgbaBytes paperColor);
// The per-pixel rule of BorderLayer over rows [y0, y1) with a ready mask.
void ApplyBorderMask(SxImageRgbaBytes* picture, const SxImageAlphaByte* mask,
                     SxRgbaBytes paperColor, int y0, int y1);

// Steps 3 to 5 of every look: both overlay layers, then the border.
void TextureLayers(SxImageRgbaBytes* picture, const EffectRecord& record,
                   const SxImageRgbaBytes* grungeImage, const SxImageRgbaBytes* grunge2Image,
                   const SxImageAlphaByte* borderImage);

} // namespace RenderSteps
