// Stage 2: factory presets and the preset-browser tiles.
#include "Stages.h"

#include <cstdio>

namespace resgen {

bool RunPresetStage(Writer&, const std::string&) {
    std::fprintf(stderr, "kestrova-resgen: the looks are not in this build; no factory presets written\n");
    return false;
}

} // namespace resgen
