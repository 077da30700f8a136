#include "Grunge.h"

#include "RenderSteps.h"

Grunge::Grunge() : LookController(GrungeFields()) {
    resetData();
}

void Grunge::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float,
                          const SxEllipse&, int32_t, int32_t, bool, SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    RenderSteps::FadeOut(picture, origImage, m_record.imageFadeOut);
    RenderSteps::Tone(picture, m_record.toneColor, m_record.toneColorStrength);
    RenderSteps::TextureLayers(picture, m_record, grungeImage(), grunge2Image(), borderImage());
}
