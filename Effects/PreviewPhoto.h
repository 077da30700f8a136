// The preview rule: how the preview photo is made from a photo and how a
// whole picture is handed to a look. The application controller and the
// resource generator (the factory thumbnails and the look tiles) both call
// these, so that a thumbnail shows exactly what the window shows.
#pragma once

#include "GenericEffectController.h"
#include "Imager.h"

#include <cstdint>
#include <memory>

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The box the preview photo is fitted into.
inline constexpr int32_t kPreviewBoxWidth = 1024;
inline constexpr int32_t kPreviewBoxHeight = 768;
// The document scale's reference size: a picture whose larger side is this
// long renders at scale 1.
inline constexpr float kDocScaleReference = 2024.0f;

// The preview photo's size for a w x h photo: fitted into the preview box with
// integer arithmetic, touching the box on one side (small photos are
// enlarged). A side may come out 0 for extreme shapes (1 x 1000).
PixelSize PreviewSizeFor(int32_t w, int32_t h);
// The document scale handed to a render: max(w, h) / 2024 in single precision.
float DocScaleFor(int32_t w, int32_t h);
// The preview photo of `photo`: fitted (PreviewSizeFor), area-averaged into
// opaque black and sharpened once (unsharp mask, amount 0.65, radius 1).
// Null when there is no memory for it or its size would be empty.
std::unique_ptr<SxImageRgbaBytes> MakePreviewPhoto(const SxImageRgbaBytes& photo);
// Its two steps, for a preview averaged a few rows at a time: the empty
// preview photo of a w x h photo (opaque black; null as above), and the
// sharpening once every row is averaged (false when there is no memory).
std::unique_ptr<SxImageRgbaBytes> NewPreviewPhoto(int32_t w, int32_t h);
bool SharpenPreviewPhoto(SxImageRgbaBytes* preview);
// The alpha a photo set aside (TakeAlpha) at the preview photo's size: the
// area average the preview photo's blit makes of its alpha channel. Null when
// there is no memory for it or its size would be empty.
std::unique_ptr<SxImageAlphaByte> MakePreviewAlpha(const SxImageAlphaByte& alpha);
// Renders `look` into `picture` in place as one piece of one: `photo` is the
// untouched photo of the same size, the document scale comes from its size.
void RenderWholePicture(GenericEffectController& look, SxImageRgbaBytes* picture,
                        const SxImageRgbaBytes& photo, bool isHiRes);
