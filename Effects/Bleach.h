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

    bool rendersRowByRow() const override { return true; }
    RenderSteps::Steps rowSteps() const override;

    // The bleach, before any other step of the look: the photo blended with
    // the high-contrast grey of itself, at 0.45 * bleach + 0.35. The band of
    // the picture must still be a copy of the photo's.
    static float bleachAmount(float bleach);
    static RenderSteps::Step bleachStep(float bleach);
};
