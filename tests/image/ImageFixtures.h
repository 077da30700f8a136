// Small buffers made in code for the image-core tests.
#pragma once

#include "Imager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

// Helpers that build, print and compare pixel buffers for the image tests. Random buffers depend
// only on size and seed, so a failure can be repeated, and the comparisons cover the dimensions as
// well as the bytes.
inline SxRgbaBytes Px(int a, int r, int g, int b) {
    return SxRgbaBytes::Make(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
}

// Lets a failed check print the pixel; without the int casts the channels would come out as
// characters.
inline std::ostream& operator<<(std::ostream& os, const SxRgbaBytes& p) {
    return os << "(a" << int(p.alpha) << " r" << int(p.red) << " g" << int(p.green) << " b"
              << int(p.blue) << ")";
}

// Every byte drawn from a fixed-seed generator.
inline std::unique_ptr<SxImageRgbaBytes> RandomRgba(int w, int h, uint32_t seed) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    std::mt19937 rng(seed);
    auto* bytes = reinterpret_cast<uint8_t*>(img->pixels);
    for (int64_t i = 0; i < img->pixelCount() * 4; ++i)
        bytes[i] = uint8_t(rng());
    return img;
}

inline std::unique_ptr<SxImageAlphaByte> RandomGrey(int w, int h, uint32_t seed) {
    auto img = std::make_unique<SxImageAlphaByte>(w, h);
    std::mt19937 rng(seed);
    // Keeps the low byte of each number drawn.
    for (int64_t i = 0; i < int64_t(w) * h; ++i)
        img->pixels[i] = uint8_t(rng());
    return img;
}

// The size comparison comes first, so memcmp never reads past the smaller buffer.
inline bool SameBytes(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, size_t(a.pixelCount()) * 4) == 0;
}
inline bool SameBytes(const SxImageAlphaByte& a, const SxImageAlphaByte& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, size_t(a.width) * size_t(a.height)) == 0;
}
