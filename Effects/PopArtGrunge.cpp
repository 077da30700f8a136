#include "PopArtGrunge.h"

#include "EffectOps.h"
#include "ImageOps.h"
#include "MedianFilter.h"
#include "Parallel.h"
#include "RenderSteps.h"

#include <algorithm>
#include <new>

PopArtGrunge::PopArtGrunge() : LookController(PopArtGrungeFields()) {
    resetData();
}

int32_t PopArtGrunge::FindColor(const Palette* palette, const SxRgbaBytes* colour) {
    const size_t n = palette->size();
    for (size_t i = 0; i < n; ++i) {
        const SxRgbaBytes& e = (*palette)[i];
        if (e.red == colour->red && e.green == colour->green && e.blue == colour->blue)
            return int32_t(i);
    }
    return -1;
}

PopArtGrunge::Palette PopArtGrunge::FindColors(const SxImageRgbaBytes* image) {
    Palette palette;
    const int64_t count = image->PixelCount();
    for (int64_t i = 0; i < count; ++i) {
        const SxRgbaBytes* p = &image->pixels[i];
        if (FindColor(&palette, p) < 0)
            palette.push_back(*p);
    }
    return palette;
}

int32_t PopArtGrunge::FindClosestColor(const Palette* palette, const SxRgbaBytes* colour) {
    int32_t best = 16581375; // 255^3, above any distance
    int32_t bestIndex = 0;
    const size_t n = palette->size();
    for (size_t i = 0; i < n; ++i) {
        const SxRgbaBytes& e = (*palette)[i];
        const int32_t dr = int32_t(colour->red) - int32_t(e.red);
        const int32_t dg = int32_t(colour->green) - int32_t(e.green);
        const int32_t db = int32_t(colour->blue) - int32_t(e.blue);
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            bestIndex = int32_t(i);
        }
    }
    return bestIndex;
}

void PopArtGrunge::ReplaceColors(const Palette* palette, SxImageRgbaBytes* image) {
    if (palette->empty())
        return; // nothing to map onto (index 0 would not exist)
    const Palette& p = *palette;
    const size_t n = p.size();
    // The entries' channels as ints, searched exactly as FindClosestColor does.
    std::vector<int32_t> er(n), eg(n), eb(n);
    for (size_t i = 0; i < n; ++i) {
        er[i] = p[i].red;
        eg[i] = p[i].green;
        eb[i] = p[i].blue;
    }
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        // Neighbouring pixels often share a colour: a small direct-mapped memo
        // of colour -> entry skips most searches, and a hit answers what the
        // search answered for that colour, so the bytes are the same.
        constexpr uint32_t kSlots = 4096;
        uint32_t keys[kSlots];
        int32_t found[kSlots];
        std::fill(keys, keys + kSlots, 0xFFFFFFFFu); // no colour has this key
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            for (int x = 0; x < image->width; ++x) {
                const SxRgbaBytes c = row[x];
                const uint32_t key = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
                const uint32_t slot = (key ^ (key >> 11) ^ (key >> 4)) & (kSlots - 1);
                if (keys[slot] != key) {
                    int32_t best = 16581375, bestIndex = 0;
                    for (size_t i = 0; i < n; ++i) {
                        const int32_t dr = int32_t(c.red) - er[i];
                        const int32_t dg = int32_t(c.green) - eg[i];
                        const int32_t db = int32_t(c.blue) - eb[i];
                        const int32_t d = dr * dr + dg * dg + db * db;
                        if (d < best) {
                            best = d;
                            bestIndex = int32_t(i);
                        }
                    }
                    keys[slot] = key;
                    found[slot] = bestIndex;
                }
                row[x] = p[size_t(found[slot])];
            }
        }
    });
}

uint64_t PopArtGrunge::PaletteSize(float posterizeColors) {
    // trunc(7 * value + 3); a hand-edited value outside 0..1 stays within the
    // quantiser's 3 to 10 colours.
    const float n = 7.0f * posterizeColors + 3.0f;
    if (!(n >= 3.0f))
        return 3;
    if (n >= 10.0f)
        return 10;
    return uint64_t(n);
}

int PopArtGrunge::MedianRadius(float textureStrength, float docScale) {
    const float r = 7.0f * textureStrength * docScale;
    return std::max(0, TruncateToInt(r));
}

namespace {

// The quantiser's input: the preview photo sampled down to 250 x 250.
std::unique_ptr<SxImageRgbaBytes> QuantiserInput(const SxImageRgbaBytes* preview) {
    if (!preview || !preview->pixels || preview->width <= 0 || preview->height <= 0)
        return nullptr;
    // Resize(250, 250, ScResizeNearest) of a clone is this nearest blit of the
    // whole preview into a new 250 x 250 buffer (Resize is implemented as that
    // blit); blitting straight from the preview saves copying it first.
    auto small = std::make_unique<SxImageRgbaBytes>(250, 250);
    if (!small->pixels)
        return nullptr;
    small->Blit(preview, SxRect{0, 0, float(preview->width), float(preview->height)},
                SxRect{0, 0, 250, 250}, ScResizeNearest);
    return small;
}

// Quantises the 250 x 250 copy in place and reads its colours back.
PopArtGrunge::Palette QuantisedPalette(SxImageRgbaBytes* clone, uint64_t colours) {
    if (!PopArtGrunge::Quantise(clone, colours))
        return {};
    return PopArtGrunge::FindColors(clone);
}

} // namespace

bool PopArtGrunge::Quantise(SxImageRgbaBytes* image, uint64_t colours) {
    return QuantiseColours(image, colours);
}

PopArtGrunge::Palette PopArtGrunge::PaletteOf(const SxImageRgbaBytes* preview,
                                              float posterizeColors) {
    std::unique_ptr<SxImageRgbaBytes> clone = QuantiserInput(preview);
    if (!clone)
        return {};
    return QuantisedPalette(clone.get(), PaletteSize(posterizeColors));
}

bool PopArtGrunge::Posterize(SxImageRgbaBytes* picture, const SxImageRgbaBytes* preview,
                             float posterizeColors) {
    const Palette palette = PaletteOf(preview, posterizeColors);
    if (palette.empty())
        return false;
    ReplaceColors(&palette, picture);
    return true;
}

PopArtGrunge::Palette PopArtGrunge::memoPalette(const SxImageRgbaBytes* preview,
                                                float posterizeColors) {
    std::unique_ptr<SxImageRgbaBytes> clone = QuantiserInput(preview);
    if (!clone)
        return {};
    const uint64_t colours = PaletteSize(posterizeColors);
    const size_t count = size_t(clone->PixelCount());
    std::lock_guard<std::mutex> lock(m_memoMutex);
    if (!m_memoPalette.empty() && m_memoColours == colours && m_memoInput.size() == count &&
        std::equal(m_memoInput.begin(), m_memoInput.end(), clone->pixels))
        return m_memoPalette;
    m_memoInput.assign(clone->pixels, clone->pixels + count);
    m_memoColours = colours;
    m_memoPalette = QuantisedPalette(clone.get(), colours);
    return m_memoPalette;
}

void PopArtGrunge::PhotoChanged(SxPoint, SxPoint) {
    DeleteCachedData();
}

void PopArtGrunge::DeleteCachedData() {
    std::lock_guard<std::mutex> lock(m_memoMutex);
    m_memoInput = {};
    m_memoPalette = {};
    m_memoColours = 0;
}

void PopArtGrunge::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage,
                                float docScale, const SxEllipse&, int32_t, int32_t, bool isHiRes,
                                SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    // Posterize: the palette of the preview photo, applied to the picture.
    // Without a preview photo there is no palette and the colours stay.
    const Palette palette = memoPalette(getSmallImage(), m_record.posterizeColors);
    if (!palette.empty())
        ReplaceColors(&palette, picture);

    // Median smoothing in proportion to the picture's resolution.
    // In place, byte for byte the median from a clone, with a band of rows as
    // scratch instead of a second full-size picture. When even that cannot
    // be had, a full-size render fails as out of memory (the caller reports
    // it for the file) rather than saving an unsmoothed picture; a preview
    // stays unsmoothed until the next render.
    const int radius = MedianRadius(m_record.textureStrength, docScale);
    if (radius > 0 && !MedianFilterInPlace(picture, radius) && isHiRes)
        throw std::bad_alloc();

    // The rest of the look in one banded pass: the fade mask (it depends on
    // the untouched photo alone, so it comes out here as it would before the
    // posterize and the median), the fade, the two-colour tone, the overlay
    // layers and the border.
    RenderSteps::RunLookPass(
        picture, origImage,
        RenderSteps::PassOf(m_record, grungeImage(), grunge2Image(), borderImage(), true));
}
