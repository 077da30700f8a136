// The catalogue of generated textures and frames.
#pragma once

#include "Raster.h"

#include <string>
#include <vector>

namespace resgen {

// One generated grey image: its file name in the resource folder, a short
// description for the contact sheet, and the function that draws it.
struct Recipe {
    std::string file;
    std::string title;
    Field (*make)(Rng& rng, int w, int h);
};

// Overlay textures: mostly dark, with bright marks where a layer's colour lands.
constexpr int kOverlayWidth = 2048;
constexpr int kOverlayHeight = 1536;
const std::vector<Recipe>& OverlayRecipes();

// Frames: white where the photo shows, black where the paper colour shows.
constexpr int kBorderWidth = 1600;
constexpr int kBorderHeight = 1200;
const std::vector<Recipe>& BorderRecipes();

// Seed of a recipe, from its file name, so that reordering the catalogue or
// adding an entry never changes the others.
uint64_t SeedOf(const std::string& file);

} // namespace resgen
