// The Grunge look: the dark parts of the photo fade to black, the photo is
// toned towards one colour, two coloured texture layers and a border in the
// paper colour are laid over it.
#pragma once

#include "LookController.h"

class Grunge : public LookController {
  public:
    Grunge();
    QString getEffectName() const override { return QStringLiteral("Grunge"); }
    QString layoutName() const override { return QStringLiteral("Grunge"); }
    QString presetPreviewImageName() const override { return QStringLiteral("Grunge.png"); }

    void RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float docScale,
                      const SxEllipse& ellipse, int32_t piece, int32_t totalPieces, bool isHiRes,
                      SxSize origImageSize) override;
    bool RendersRowByRow() const override { return true; }
    void RenderRows(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origRows, int32_t firstRow,
                    SxSize wholeSize) override;
};
