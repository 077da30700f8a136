/*
 * Keeps the fixed list of looks and answers questions about it by index or by name. Each entry
 * carries two function pointers, one that makes the controller and one that returns its field
 * table, so a caller can read a look's fields without building it. The list is constexpr, and its
 * numbering is checked while compiling.
 */
#include "EffectRegistry.h"

#include "Bleach.h"
#include "Grunge.h"
#include "PopArtGrunge.h"

#include <iterator>

namespace {

template <class Look> std::unique_ptr<LookController> Make() {
    return std::make_unique<Look>();
}

// New look: register here (append; the index is the position in this list).
constexpr LookInfo kLooks[] = {
    {0, "PopArtGrunge", "pop-grunge", "Pop Grunge", &Make<PopArtGrunge>, &PopArtGrungeFields},
    {1, "Bleach", "bleach", "Bleach", &Make<Bleach>, &BleachFields},
    {2, "Grunge", "grunge", "Grunge", &Make<Grunge>, &GrungeFields},
};

constexpr bool IndicesArePositions() {
    for (size_t i = 0; i < std::size(kLooks); ++i)
        if (kLooks[i].index != int(i))
            return false;
    return true;
}
static_assert(IndicesArePositions(), "a look's index must be its position in kLooks");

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
    if (index < 0 || index >= int(std::size(kLooks)))
        return nullptr;
    return kLooks[size_t(index)].create();
}

std::string LookNamesInWords(std::string_view lastJoin) {
    std::string words;
    for (size_t i = 0; i < std::size(kLooks); ++i) {
        // With three looks, i = 1 puts a comma and i = 2 the joining word; a list of one would get
        // neither.
        if (i + 1 == std::size(kLooks) && i > 0)
            words.append(" ").append(lastJoin).append(" ");
        else if (i > 0)
            words.append(", ");
        words.append(kLooks[i].effectName);
    }
    return words;
}
