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

void Grunge::RenderRows(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origRows,
                        int32_t firstRow, SxSize wholeSize) {
    if (!picture || !picture->pixels || !origRows)
        return;
    RenderSteps::RunLookPassOnRows(
        picture, origRows,
        RenderSteps::PassOf(m_record, grungeImage(), grunge2Image(), borderImage(), false),
        firstRow, int32_t(wholeSize.height));
}
