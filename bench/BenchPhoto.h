// The photo-like picture the controller benchmarks open: gradients with fine
// noise from a fixed seed, opaque, so every run measures the same pixels.
#pragma once

#include "Imager.h"

#include <algorithm>
#include <cstdint>
#include <memory>

inline std::unique_ptr<SxImageRgbaBytes> MakeBenchPhoto(int width, int height) {
    auto photo = std::make_unique<SxImageRgbaBytes>(width, height);
    uint32_t s = 2024;
    for (int y = 0; y < height; ++y) {
        SxRgbaBytes* row = photo->GetRowPtr(y);
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int(s >> 28) - 8;
            row[x] =
                SxRgbaBytes{uint8_t(std::clamp(x * 255 / width + n, 0, 255)),
                            uint8_t(std::clamp(y * 255 / height + n, 0, 255)),
                            uint8_t(std::clamp((x + y) * 255 / (width + height) - n, 0, 255)), 255};
        }
    }
    return photo;
}
