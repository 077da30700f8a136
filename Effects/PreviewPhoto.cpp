/*
 * Makes the reduced copies of a photo and of an alpha mask, and renders a look over a whole
 * picture. Both copies are sized by the same rule, so a mask with its photo's dimensions shrinks
 * to the same size. A photo is allocated, averaged down and then sharpened, while a mask is only
 * averaged. An empty source or a failed allocation gives null.
 */
#include "PreviewPhoto.h"

#include "ImageOps.h"
#include "PhotoshopSupport.h"

#include <new>

PixelSize PreviewSizeFor(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return {};
    SxRect r{0, 0, float(w), float(h)};
    r.FitToAspect(SxRect{0, 0, float(kPreviewBoxWidth), float(kPreviewBoxHeight)});
    // The casts drop the fraction, so the short side of a very long, thin picture can become 0
    // (0.8 gives 0); callers therefore test the result again.
    return {int32_t(r.right - r.left), int32_t(r.bottom - r.top)};
}

float DocScaleFor(int32_t w, int32_t h) {
    // The longer side decides, so turning a picture by 90 degrees keeps its scale; a longer side
    // of twice the reference gives 2.
    return float(IMax(w, h)) / kDocScaleReference;
}

std::unique_ptr<SxImageRgbaBytes> NewPreviewPhoto(int32_t w, int32_t h) {
    const PixelSize size = PreviewSizeFor(w, h);
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    std::unique_ptr<SxImageRgbaBytes> preview;
    try {
        preview = std::make_unique<SxImageRgbaBytes>(size.width, size.height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The constructor can return without a pixel buffer, so catching bad_alloc alone is not
    // enough.
    if (!preview->pixels)
        return nullptr;
    preview->Fill(SxRgbaBytes{255, 0, 0, 0});
    return preview;
}

bool SharpenPreviewPhoto(SxImageRgbaBytes* preview) {
    return UnsharpMask(preview, preview, nullptr, 0.65f, 1.0f);
}

std::unique_ptr<SxImageRgbaBytes> MakePreviewPhoto(const SxImageRgbaBytes& photo) {
    std::unique_ptr<SxImageRgbaBytes> preview = NewPreviewPhoto(photo.width, photo.height);
    if (!preview)
        return nullptr;
    preview->Blit(&photo, SxRect{0, 0, float(photo.width), float(photo.height)},
                  SxRect{0, 0, float(preview->width), float(preview->height)}, ScResizeAverage);
    // When sharpening fails the averaged copy is dropped, so callers get a sharpened preview or
    // null.
    if (!SharpenPreviewPhoto(preview.get()))
        return nullptr;
    return preview;
}

std::unique_ptr<SxImageAlphaByte> MakePreviewAlpha(const SxImageAlphaByte& alpha) {
    const PixelSize size = PreviewSizeFor(alpha.width, alpha.height);
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    std::unique_ptr<SxImageAlphaByte> preview;
    try {
        preview = std::make_unique<SxImageAlphaByte>(size.width, size.height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!preview->pixels)
        return nullptr;
    preview->Blit(&alpha, SxRect{0, 0, float(alpha.width), float(alpha.height)},
                  SxRect{0, 0, float(preview->width), float(preview->height)}, ScResizeAverage);
    return preview;
}

void RenderWholePicture(GenericEffectController& look, SxImageRgbaBytes* picture,
                        const SxImageRgbaBytes& photo, bool isHiRes) {
    const int32_t w = photo.width;
    const int32_t h = photo.height;
    const SxEllipse ellipse{};
    // Scale and size both come from photo; picture's own dimensions are not consulted here.
    look.RenderEffect(picture, &photo, DocScaleFor(w, h), ellipse, 1, 1, isHiRes,
                      SxSize{double(w), double(h)});
}
