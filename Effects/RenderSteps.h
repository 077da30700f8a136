// The render steps the looks are built from, and the runner that takes a
// picture through a look's list of them.
//
// A step is one function over a band of rows: it reads only its band of the
// picture, the same rows of the untouched photo and the textures (which are
// laid over the whole picture, whose height the band carries). Any split of a
// picture into bands therefore gives the same bytes, and the whole picture is
// simply one band: the window's preview, a region at 100 %, the full-size
// save and the batch all run these same functions.
//
// A look lists its steps in its own file (LookController::rowSteps); the
// shared ones (fade, tone, overlay layers, border) are made here from the
// look's record, and a step of one look alone (the Bleach step) is made in
// that look's file.
#pragma once

#include "EffectFields.h"
#include "Imager.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace RenderSteps {

// Rows [firstRow, firstRow + picture->height) of a picture of wholeHeight
// rows; the band is as wide as the whole picture.
struct Band {
    SxImageRgbaBytes* picture = nullptr;      // the band's rows, rendered in place
    const SxImageRgbaBytes* source = nullptr; // the same rows of the untouched photo
    int32_t firstRow = 0;
    int32_t wholeHeight = 0;
    // Scratch of the band's size that every step may overwrite; no step
    // reads what another left in it.
    SxImageAlphaByte* mask = nullptr;
};

// What one step does to a band.
using Step = std::function<void(const Band&)>;
using Steps = std::vector<Step>;

// Grey of the source photo, soft-thresholded at trunc(100 * imageFadeOut):
// the coverage of opaque black over the photo's dark areas.
Step Fade(const EffectRecord& record);

// The tone amount 0.875 * toneColorStrength + 0.125.
float ToneAmount(float toneColorStrength);
// One-colour tone towards toneColor.
Step Tone(const EffectRecord& record);
// Two-colour tone: toneColor in the shadows, toneLightColor in the lights.
Step TwoColourTone(const EffectRecord& record);

// The two overlay layers: each present texture is resampled (bilinear, whole
// texture over the whole picture) into a byte mask of grey levels, and its
// colour (ageColor, grunge2Color), with alpha trunc(255 * strength) (low
// eight bits; strength, grunge2Strength), is composited through it. An absent
// texture skips its layer.
Step OverlayLayers(const EffectRecord& record, const SxImageRgbaBytes* grungeImage,
                   const SxImageRgbaBytes* grunge2Image);

// The border layer: the border stretched over the picture into a byte mask m;
// where m is 255 the pixel stays, elsewhere the pixel (alpha replaced by m) is
// composited over paperColor. An absent border draws nothing.
Step BorderLayer(const EffectRecord& record, const SxImageAlphaByte* borderImage);

// Runs the steps over rows [firstRow, firstRow + picture height) of a picture
// of wholeHeight rows: picture and source hold those rows only (both of the
// whole picture's width; source may hold more rows). The rows are cut into
// bands of about 128 KiB that run in parallel, each going through every step
// while it is in cache; the rows come out as the steps run one after the other
// over the whole picture make them, on any thread count and for any split of
// the picture, so a picture may be rendered band by band, in any order. A
// source that does not cover the rows leaves the picture alone. A full-size
// render for a save reports its rows to the thread's WorkProgress and stops
// between bands once the save is cancelled.
void Run(const Steps& steps, SxImageRgbaBytes* picture, const SxImageRgbaBytes* source,
         int32_t firstRow, int32_t wholeHeight);
// The whole picture as one band.
void Run(const Steps& steps, SxImageRgbaBytes* picture, const SxImageRgbaBytes* source);

} // namespace RenderSteps
