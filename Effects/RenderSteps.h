// The render steps the three looks share word for word: the fade-out, the
// one-colour tone, the two overlay layers and the border layer.
//
// The whole-picture functions state each step plainly: each works in place on
// the picture and releases its temporary mask before it returns. The looks run
// the same steps through RunLookPass, which applies them band by band; the
// tests hold the two to the same bytes.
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
// The per-pixel rule of BorderLayer over one row of w pixels and its mask row.
void ApplyBorderRow(SxRgbaBytes* row, const SxAlphaByte* mask, int w, SxRgbaBytes paperColor);

// The per-pixel steps that follow one another in every look, from the
// (optional) bleach step to the border, run as one pass. Each step is
// per-pixel or reads only the source photo and the textures, so the picture
// is processed in bands of rows, in parallel, each band going through every
// step while it is in cache; the result is byte for byte that of the steps
// above run one after the other over the whole picture.
struct LookPass {
    bool bleach = false; // LinearLightScreenMode(picture, source, picture, bleachAmount)
    float bleachAmount = 0;
    float imageFadeOut = 0; // fade mask from the source photo, black merged through it
    SxRgbaBytes toneColor{};
    float toneAmount = 0;
    bool twoColourTone = false; // Sepia(picture, toneColor, toneAmount, toneLightColor)
    SxRgbaBytes toneLightColor{};
    const SxImageRgbaBytes* grungeImage = nullptr;
    SxRgbaBytes ageColor{};
    float strength = 0;
    const SxImageRgbaBytes* grunge2Image = nullptr;
    SxRgbaBytes grunge2Color{};
    float grunge2Strength = 0;
    const SxImageAlphaByte* borderImage = nullptr;
    SxRgbaBytes paperColor{};
};
// The pass of a record: fade, one-colour tone (two-colour when
// twoColourTone), layers and border; no bleach.
LookPass PassOf(const EffectRecord& record, const SxImageRgbaBytes* grungeImage,
                const SxImageRgbaBytes* grunge2Image, const SxImageAlphaByte* borderImage,
                bool twoColourTone);
// The application passes a source of the picture's size; a smaller one is
// handled by the whole-picture steps, which leave alone what it does not cover.
void RunLookPass(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, const LookPass& pass);
// The pass over rows [firstRow, firstRow + picture height) of a picture of
// wholeHeight rows: picture and source hold those rows only (both of the
// whole picture's width). The rows come out as the whole pass makes them, so
// a picture may be rendered band by band, in any order.
void RunLookPassOnRows(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source,
                       const LookPass& pass, int32_t firstRow, int32_t wholeHeight);
// The same steps one after the other over the whole picture.
void RunLookSteps(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, const LookPass& pass);

} // namespace RenderSteps
