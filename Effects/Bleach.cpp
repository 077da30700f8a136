#include "Bleach.h"

#include "EffectOps.h"

Bleach::Bleach() : LookController(BleachFields()) {
    resetData();
}

float Bleach::bleachAmount(float bleach) {
    return 0.45f * bleach + 0.35f;
}

RenderSteps::Step Bleach::bleachStep(float bleach) {
    const float amount = bleachAmount(bleach);
    return [amount](const RenderSteps::Band& band) {
        // The picture is still a copy of the photo: each pixel meets its own grey.
        LinearLightScreenMode(band.picture, band.source, band.picture, amount);
    };
}

RenderSteps::Steps Bleach::rowSteps() const {
    // The bleach and then the Grunge look's steps. Which pixels fade is
    // decided by the unbleached photo.
    return {bleachStep(m_record.bleach), RenderSteps::Fade(m_record), RenderSteps::Tone(m_record),
            RenderSteps::OverlayLayers(m_record, grungeImage(), grunge2Image()),
            RenderSteps::BorderLayer(m_record, borderImage())};
}
