#include "Bleach.h"

#include "EffectOps.h"
#include "RenderSteps.h"

Bleach::Bleach() : LookController(BleachFields()) {
    resetData();
}

void Bleach::BleachPhoto(SxImageRgbaBytes* picture, const SxImageRgbaBytes* source, float bleach) {
    // The picture is still a copy of the photo: each pixel meets its own grey.
    LinearLightScreenMode(picture, source, picture, 0.45f * bleach + 0.35f);
}

void Bleach::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float,
                          const SxEllipse&, int32_t, int32_t, bool, SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    BleachPhoto(picture, origImage, m_record.bleach);
    // Which pixels fade is decided by the unbleached photo.
    RenderSteps::FadeOut(picture, origImage, m_record.imageFadeOut);
    RenderSteps::Tone(picture, m_record.toneColor, m_record.toneColorStrength);
    RenderSteps::TextureLayers(picture, m_record, grungeImage(), grunge2Image(), borderImage());
}
