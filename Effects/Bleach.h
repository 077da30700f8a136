// The Bleach look: the Grunge look over a photo first blended with a
// high-contrast grey version of itself.
#pragma once

#include "LookController.h"

class Bleach : public LookController {
  public:
    Bleach();
    QString getEffectName() const override { return QStringLiteral("Bleach"); }
    QString layoutName() const override { return QStringLiteral("Bleach"); }
    QString presetPreviewImageName() const override { return QStringLiteral("Bleach.png"); }

    void RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float docScale,
                      const SxEllipse& ellipse, int32_t piece, int32_t totalPieces, bool isHiRes,
                      SxSize origImageSize) override;

    // The bleach, before any other step of the look: the photo blended with
    // the high-contrast grey of itself, at 0.45 * bleach + 0.35. picture must
    // still be a copy of source.
    static float BleachAmount(float bleach);
    static void BleachPhoto(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source,
                            float bleach);
};
