// The Pop Grunge look: a poster of a few flat colours taken from the preview
// photo, smoothed by a median filter, faded, toned in two colours, with the
// Grunge texture layers and border on top.
//
// The palette always comes from the delegate's preview photo (getSmallImage),
// so preview and saved photo use the same colours. Without a preview photo the
// palette steps are skipped and the photo keeps its own colours.
#pragma once

#include "LookController.h"

#include <cstdint>
#include <mutex>
#include <vector>

class PopArtGrunge : public LookController {
  public:
    using Palette = std::vector<SxRgbaBytes>;

    PopArtGrunge();
    QString getEffectName() const override { return QStringLiteral("Pop Grunge"); }
    QString layoutName() const override { return QStringLiteral("PopArtGrunge"); }
    QString presetPreviewImageName() const override { return QStringLiteral("PopArtGrunge.png"); }

    void RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float docScale,
                      const SxEllipse& ellipse, int32_t piece, int32_t totalPieces, bool isHiRes,
                      SxSize origImageSize) override;

    // Each colour of image once (red, green, blue compared; the first pixel's
    // four bytes kept), in order of first appearance in raster order.
    static Palette FindColors(const SxImageRgbaBytes* image);
    // Index of the first entry with colour's red, green and blue, or -1.
    static int32_t FindColor(const Palette* palette, const SxRgbaBytes* colour);
    // Index of the entry nearest in squared RGB distance; the earlier entry
    // wins a tie; 0 for an empty palette.
    static int32_t FindClosestColor(const Palette* palette, const SxRgbaBytes* colour);
    // Every pixel becomes its nearest entry, alpha included. Rows run in
    // parallel; the bytes do not depend on the thread count.
    static void ReplaceColors(const Palette* palette, SxImageRgbaBytes* image);

    // The palette of `preview` (resized to 250 x 250, quantised
    // to PaletteSize(posterizeColors) colours) replaces every pixel of picture
    // by its nearest entry. Answers false, leaving picture alone, when there
    // is no preview or the quantiser cannot take it.
    static bool Posterize(SxImageRgbaBytes* picture, const SxImageRgbaBytes* preview,
                          float posterizeColors);
    // The quantiser reduces image to at most `colours`
    // colours in place (RGB colour space, tree depth 0, no dithering, no
    // error measure). False when it cannot take the image.
    static bool Quantise(SxImageRgbaBytes* image, uint64_t colours);
    // The palette Posterize uses for a preview photo, or an empty palette
    // when there is no preview or the quantiser cannot take it.
    static Palette PaletteOf(const SxImageRgbaBytes* preview, float posterizeColors);

    // The palette of the last render is kept with the exact quantiser input
    // (the 250 x 250 copy and the colour count) it came from, and reused only
    // when both are equal again: the quantiser is the one costly step of a
    // preview, and dragging any other control does not change its input.
    // These hooks drop it.
    void PhotoChanged(SxPoint photoSize, SxPoint previewSize) override;
    void DeleteCachedData() override;

    // The quantiser's colour count for a posterizeColors value:
    // trunc(7 * value + 3), kept within 3..10.
    static uint64_t PaletteSize(float posterizeColors);
    // The median radius trunc(7 * textureStrength * docScale), 0 when negative.
    static int MedianRadius(float textureStrength, float docScale);

  private:
    Palette memoPalette(const SxImageRgbaBytes* preview, float posterizeColors);

    std::mutex m_memoMutex;
    std::vector<SxRgbaBytes> m_memoInput; // the 250 x 250 copy before quantising
    uint64_t m_memoColours = 0;
    Palette m_memoPalette;
};
