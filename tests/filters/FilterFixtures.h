// Small images made in code for the filter tests.
#pragma once

#include "Imager.h"
#include "Parallel.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace filters_test {

using Image = std::unique_ptr<SxImageRgbaBytes>;

inline Image MakeImage(int w, int h, SxRgbaBytes fill = {255, 0, 0, 0}) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    img->Fill(fill);
    return img;
}

// Every channel, alpha included, uniformly random.
inline Image Noise(int w, int h, uint32_t seed) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    std::mt19937 rng(seed);
    auto* bytes = reinterpret_cast<uint8_t*>(img->pixels);
    for (int64_t i = 0; i < img->pixelCount() * 4; ++i)
        bytes[i] = uint8_t(rng() & 0xFF);
    return img;
}

// Smooth ramps with a little noise: medians stay in the same coarse bin for
// long runs, so the fine segments slide rather than rebuild.
inline Image Smooth(int w, int h, uint32_t seed) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto jitter = [&] { return int(rng() % 7) - 3; };
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            img->PutPixel(SxRgbaBytes{clamp(200 + jitter()), clamp((x * 3) % 256 + jitter()),
                                      clamp((y * 2) % 256 + jitter()),
                                      clamp((x + y) % 256 + jitter())},
                          x, y);
        }
    return img;
}

inline bool SameBytes(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, size_t(a.pixelCount()) * 4) == 0;
}

// Forces the worker-thread count for the life of the object.
struct ThreadCount {
    explicit ThreadCount(int n) { SetWorkerThreads(n); }
    ~ThreadCount() { SetWorkerThreads(0); }
};

} // namespace filters_test
