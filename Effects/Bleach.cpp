#include "Bleach.h"

#include "EffectOps.h"
#include "RenderSteps.h"

Bleach::Bleach() : LookController(BleachFields()) {
    resetData();
}

float Bleach::BleachAmount(float bleach) {
    return 0.45f * bleach + 0.35f;
}

void Bleach::BleachPhoto(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, float bleach) {
    // The picture is still a copy of the photo: each pixel meets its own grey.
    LinearLightScreenMode(picture, source, picture, BleachAmount(bleach));
}

void Bleach::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float,
                          const SxEllipse&, int32_t, int32_t, bool, SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    // The bleach and then the Grunge look's steps, in one banded pass. Which
    // pixels fade is decided by the unbleached photo.
    RenderSteps::LookPass pass =
        RenderSteps::PassOf(m_record, grungeImage(), grunge2Image(), borderImage(), false);
    pass.bleach = true;
    pass.bleachAmount = BleachAmount(m_record.bleach);
    RenderSteps::RunLookPass(picture, origImage, pass);
}
