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

    bool rendersRowByRow() const override { return true; }
    RenderSteps::Steps rowSteps() const override;
};
