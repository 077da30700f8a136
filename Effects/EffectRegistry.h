// The one list of the looks, in the order the application creates them.
//
// The index is the look's position in the application's list of effects
// (PopArtGrunge 0, Bleach 1, Grunge 2); cliName is what `kestrova-cli --look`
// accepts. See ADDING_A_LOOK.md.
#pragma once

#include "LookController.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

struct LookInfo {
    int index;
    const char* className;  // also the panel layout's name
    const char* cliName;    // "pop-grunge", "bleach", "grunge"
    const char* effectName; // getEffectName(): the preset folder's name
    std::unique_ptr<LookController> (*create)();
    FieldTable (*fields)(); // the look's field table, without making a look
};

// Every look, in index order.
std::span<const LookInfo> Looks();
// The look of that CLI name or class name (exact), or null.
const LookInfo* FindLook(std::string_view name);
// A new look of that index (with its defaults applied), or null.
std::unique_ptr<LookController> CreateLook(int index);
// The looks' names in index order for a sentence, the last two joined by
// lastJoin: "Pop Grunge, Bleach or Grunge".
std::string LookNamesInWords(std::string_view lastJoin);
