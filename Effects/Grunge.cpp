#include "Grunge.h"

#include "RenderSteps.h"

Grunge::Grunge() : LookController(GrungeFields()) {
    resetData();
}

void Grunge::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float,
                          const SxEllipse&, int32_t, int32_t, bool, SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    // Fade, tone, both overlay layers and the border, in one banded pass.
    RenderSteps::RunLookPass(
        picture, origImage,
        RenderSteps::PassOf(m_record, grungeImage(), grunge2Image(), borderImage(), false));
}
