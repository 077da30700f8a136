/*
 * Gives the record its table defaults and lists, in drawing order, the four row steps of the look.
 */
#include "Grunge.h"

Grunge::Grunge() : LookController(GrungeFields()) {
    resetData();
}

RenderSteps::Steps Grunge::rowSteps() const {
    return {RenderSteps::Fade(m_record), RenderSteps::Tone(m_record),
            RenderSteps::OverlayLayers(m_record, grungeImage(), grunge2Image()),
            RenderSteps::BorderLayer(m_record, borderImage())};
}
