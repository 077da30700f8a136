/*
 * Counts a render's channel values and clipped pixels, and paints the clipped ones in a marked
 * copy. ComputeHistogram and MarkClipping use the same two clipping tests and both pass over
 * pixels with alpha 0, so the marks agree with the counts.
 */
#include "Histogram.h"

uint8_t LuminanceOf(SxRgbaBytes p) {
    // The 128 rounds to nearest and cannot push the result past a byte: white gives (256 * 255 +
    // 128) >> 8 = 255.
    return uint8_t((54u * p.red + 183u * p.green + 19u * p.blue + 128u) >> 8);
}

bool IsShadowClipped(SxRgbaBytes p) {
    return p.red == 0 || p.green == 0 || p.blue == 0;
}

bool IsHighlightClipped(SxRgbaBytes p) {
    return p.red == 255 || p.green == 255 || p.blue == 255;
}

RenderHistogram ComputeHistogram(const SxImageRgbaBytes& picture) {
    RenderHistogram h;
    if (!picture.pixels)
        return h;
    for (int y = 0; y < picture.height; ++y) {
        const SxRgbaBytes* row = picture.GetRowPtr(y);
        for (int x = 0; x < picture.width; ++x) {
            const SxRgbaBytes p = row[x];
            if (p.alpha == 0)
                continue;
            ++h.pixels;
            ++h.counts[RenderHistogram::Red][p.red];
            ++h.counts[RenderHistogram::Green][p.green];
            ++h.counts[RenderHistogram::Blue][p.blue];
            ++h.counts[RenderHistogram::Luminance][LuminanceOf(p)];
            h.clippedShadows += IsShadowClipped(p) ? 1 : 0;
            h.clippedHighlights += IsHighlightClipped(p) ? 1 : 0;
        }
    }
    return h;
}

std::unique_ptr<SxImageRgbaBytes> MarkClipping(const SxImageRgbaBytes& picture) {
    auto marked = std::make_unique<SxImageRgbaBytes>(&picture);
    // Only a copy that lost its pixels is a failure; a picture that had none gives a copy that has
    // none.
    if (!marked->pixels && picture.pixels)
        return nullptr;
    const SxRgbaBytes highlight{255, 255, 0, 0};
    const SxRgbaBytes shadow{255, 0, 64, 255};
    for (int y = 0; y < marked->height; ++y) {
        SxRgbaBytes* row = marked->GetRowPtr(y);
        for (int x = 0; x < marked->width; ++x) {
            if (row[x].alpha == 0)
                continue;
            if (IsHighlightClipped(row[x]))
                row[x] = highlight;
            else if (IsShadowClipped(row[x]))
                row[x] = shadow;
        }
    }
    return marked;
}
