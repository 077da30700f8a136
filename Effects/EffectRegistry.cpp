#include "EffectRegistry.h"

#include "Bleach.h"
#include "Grunge.h"
#include "PopArtGrunge.h"

#include <array>

namespace {

template <class Look> std::unique_ptr<LookController> Make() {
    return std::make_unique<Look>();
}

// New look: register here (append; the index is the position in this list).
const std::array<LookInfo, 3> kLooks{{
    {0, "PopArtGrunge", "pop-grunge", "Pop Grunge", &Make<PopArtGrunge>, &PopArtGrungeFields},
    {1, "Bleach", "bleach", "Bleach", &Make<Bleach>, &BleachFields},
    {2, "Grunge", "grunge", "Grunge", &Make<Grunge>, &GrungeFields},
}};

} // namespace

std::span<const LookInfo> Looks() {
    return kLooks;
}

const LookInfo* FindLook(std::string_view name) {
    for (const LookInfo& look : kLooks)
        if (name == look.cliName || name == look.className)
            return &look;
    return nullptr;
}

std::unique_ptr<LookController> CreateLook(int index) {
    if (index < 0 || index >= int(kLooks.size()))
        return nullptr;
    return kLooks[size_t(index)].create();
}
