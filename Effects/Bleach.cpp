#include "Bleach.h"

#include "EffectOps.h"
#include "RenderSteps.h"

Bleach::Bleach() : LookController(BleachFields()) { resetData(); }

void Bleach::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float,
                          const SxEllipse&, int32_t, int32_t, bool, SxSize) {
    if (!picture || !picture->pixels || !origImage) return;
    // The picture is still a copy of the photo: each pixel meets its own grey.
    LinearLightScreenMode(picture, origImage, picture, 0.45f * m_record.bleach + 0.35f);
    // Which pixels fade is decided by the unbleached photo.
    RenderSteps::FadeOut(picture, origImage, m_record.imageFadeOut);
    RenderSteps::Tone(picture, m_record.toneColor, m_record.toneColorStrength);
    RenderSteps::TextureLayers(picture, m_record, grungeImage(), grunge2Image(), borderImage());
}
