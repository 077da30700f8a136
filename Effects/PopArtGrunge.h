// The Pop Grunge look: a poster of a few flat colours taken from the preview
// photo, smoothed by a median filter, faded, toned in two colours, with the
// Grunge texture layers and border on top.
//
// The palette always comes from the delegate's preview photo (getSmallImage),
// so preview and saved photo use the same colours. Without a preview photo the
// palette steps are skipped and the photo keeps its own colours.
#pragma once

#include "LookController.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PopArtGrunge : public LookController {
  public:
    using Palette = std::vector<SxRgbaBytes>;

    PopArtGrunge();
    QString getEffectName() const override { return QStringLiteral("Pop Grunge"); }
    QString layoutName() const override { return QStringLiteral("PopArtGrunge"); }
    QString presetPreviewImageName() const override { return QStringLiteral("PopArtGrunge.png"); }

    // The palette and the median need the whole picture; the fade, tone,
    // layers and border that follow go row by row.
    bool endsRowByRow() const override { return true; }
    void renderWholeSteps(SxImageRgbaBytes* picture, float docScale, bool isHiRes) override;
    RenderSteps::Steps rowSteps() const override;
    // The posterize and the median band by band from the photo's palette
    // indices; null without a palette (the median then reads the photo).
    std::unique_ptr<WholeStepRows> prepareWholeStepRows(const SxImageRgbaBytes* photo,
                                                        float docScale) override;
    // The same for rows [firstRow, firstRow + rows) only: indexes just the
    // photo rows their median reads.
    std::unique_ptr<WholeStepRows> prepareStepRowsFor(const SxImageRgbaBytes* photo, float docScale,
                                                      int32_t firstRow, int32_t rows) override;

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

    // indices[y * width + x] becomes the index of the entry nearest to pixel
    // (x, y), as ReplaceColors chooses it; nothing happens for an empty
    // palette or one of more than 256 entries. Rows run in parallel.
    static void nearestEntries(const Palette* palette, const SxImageRgbaBytes* image,
                               uint8_t* indices);

    // The palette of `preview` (resized to 250 x 250, quantised
    // to paletteSize(posterizeColors) colours) replaces every pixel of picture
    // by its nearest entry. Answers false, leaving picture alone, when there
    // is no preview or the quantiser cannot take it.
    static bool posterize(SxImageRgbaBytes* picture, const SxImageRgbaBytes* preview,
                          float posterizeColors);
    // The quantiser reduces image to at most `colours`
    // colours in place (RGB colour space, tree depth 0, no dithering, no
    // error measure). False when it cannot take the image.
    static bool quantise(SxImageRgbaBytes* image, uint64_t colours);
    // The palette posterize uses for a preview photo, or an empty palette
    // when there is no preview or the quantiser cannot take it.
    static Palette paletteOf(const SxImageRgbaBytes* preview, float posterizeColors);

    // Palettes are kept with the exact quantiser input (the 250 x 250 copy)
    // they came from, one for each colour count, and reused only while the
    // input is equal again: the quantiser is the one costly step of a preview,
    // and dragging any other control does not change its input.
    // preparePreviewData quantises the preview photo for all eight colour
    // counts on worker threads, so that no slider waits for the quantiser; a
    // render that needs a palette still being made waits for that one, and
    // one that was never started is made on demand. The palette is the same
    // either way. PhotoChanged and DeleteCachedData drop them.
    void PhotoChanged(SxPoint photoSize, SxPoint previewSize) override;
    void DeleteCachedData() override;
    void preparePreviewData() override;
    ~PopArtGrunge() override;

    // Colour counts the quantiser is asked for (paletteSize's range).
    static constexpr uint64_t kFewestColours = 3;
    static constexpr uint64_t kMostColours = 10;

    // The quantiser's colour count for a posterizeColors value:
    // trunc(7 * value + 3), kept within 3..10.
    static uint64_t paletteSize(float posterizeColors);
    // The median radius trunc(7 * textureStrength * docScale), 0 when negative.
    static int medianRadius(float textureStrength, float docScale);

    // How many palettes the quantiser has made for this look (tests).
    int quantiserRuns() const { return m_quantiserRuns.load(); }

  private:
    struct PaletteSet;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    Palette memoPalette(const SxImageRgbaBytes* preview, float posterizeColors);
    // The set for `input`, made afresh (the old one let go) when the input differs.
    std::shared_ptr<PaletteSet> setFor(std::vector<SxRgbaBytes>&& input);
    // Quantises the set's input for a claimed colour count and publishes the
    // palette; one the quantiser could not make is not kept, so the next
    // render tries again.
    static void makePalette(PaletteSet& set, uint64_t colours, std::atomic<int>& runs);

    std::mutex m_memoMutex;
    std::shared_ptr<PaletteSet> m_palettes;
    // Threads making palettes, joined once done or before the look goes.
    std::vector<Worker> m_workers;
    std::atomic<int> m_quantiserRuns{0};
};
