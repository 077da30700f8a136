#include "RenderSteps.h"

#include "EffectOps.h"
#include "Parallel.h"
#include "Progress.h"
#include "Streaming.h"
#include "TextureMasks.h"

#include <algorithm>

namespace RenderSteps {

namespace {

SxRect WholeRect(int32_t w, int32_t h) {
    return SxRect{0, 0, float(w), float(h)};
}

// The band's rows of the whole-picture blit of a texture: the destination
// rectangle is the whole picture shifted up by the band's first row, so every
// sampled position is the one of the whole-picture blit.
SxRect BandRect(const Band& band) {
    return SxRect{0, -float(band.firstRow), float(band.picture->width),
                  float(band.wholeHeight - band.firstRow)};
}

bool Present(const SxImageRgbaBytes* texture) {
    return texture && texture->pixels;
}

// The band's rows of the mask that the whole-picture blit of the texture
// would give. A texture of the picture's own size takes the blit's unscaled
// path, which reads the texture at the destination's own rows.
void BlitTexture(const Band& band, const SxImageRgbaBytes* texture) {
    const int w = band.picture->width, rows = band.picture->height;
    if (texture->width == w && texture->height == band.wholeHeight) {
        const RowsOf view(texture, band.firstRow, rows);
        band.mask->Blit(&view.image, WholeRect(w, rows), WholeRect(w, rows), ScResizeBilinear);
        return;
    }
    band.mask->Blit(texture, WholeRect(texture->width, texture->height), BandRect(band),
                    ScResizeBilinear);
}
void BlitTexture(const Band& band, const SxImageAlphaByte* border) {
    band.mask->Blit(border, WholeRect(border->width, border->height), BandRect(band),
                    ScResizeBilinear);
}

// A mask laid over rows kept elsewhere; it never frees them.
struct MaskView {
    SxImageAlphaByte mask;
    MaskView(const SxAlphaByte* rows, int w, int h) {
        mask.pixels = const_cast<SxAlphaByte*>(rows);
        mask.width = w;
        mask.height = h;
    }
    ~MaskView() { mask.pixels = nullptr; }
    MaskView(const MaskView&) = delete;
    MaskView& operator=(const MaskView&) = delete;
};

// Hands `use` the band's rows of the texture's mask: the rows kept from an
// earlier picture of this size when there are, else the blit's into the
// band's mask, offered to be kept.
template <class Texture, class Use>
void UseBandMask(const Band& band, const Texture* texture, const Use& use) {
    const int w = band.picture->width, rows = band.picture->height;
    TextureMasks::Band kept(texture, w, band.wholeHeight, band.firstRow, rows);
    if (kept.rows()) {
        const MaskView view(kept.rows(), w, rows);
        use(&view.mask);
        return;
    }
    BlitTexture(band, texture);
    kept.offer(band.mask->pixels);
    use(band.mask);
}

void Layer(const Band& band, const SxImageRgbaBytes* texture, SxRgbaBytes colour) {
    if (!Present(texture))
        return;
    UseBandMask(band, texture,
                [&](const SxImageAlphaByte* mask) { band.picture->Merge(colour, mask); });
}

SxRgbaBytes WithStrength(SxRgbaBytes colour, float strength) {
    colour.alpha = LowByteOfTruncation(255.0f * strength);
    return colour;
}

// The border's rule over one row of w pixels and its mask row.
void BorderRow(SxRgbaBytes* row, const SxAlphaByte* m, int w, SxRgbaBytes paperColor) {
    for (int x = 0; x < w; ++x) {
        if (m[x] == 255)
            continue;
        SxRgbaBytes p = row[x];
        p.alpha = m[x];
        SxRgbaBytes out = paperColor;
        out.Merge(p);
        row[x] = out;
    }
}

} // namespace

Step Fade(const EffectRecord& record) {
    const int high = TruncateToInt(100.0f * record.imageFadeOut);
    return [high](const Band& band) {
        SxImageAlphaByte fade(band.source);
        ThresholdImageSoft(&fade, 0, high);
        band.picture->Merge(SxRgbaBytes::Make(255, 0, 0, 0), &fade);
    };
}

// Maps 0..1 onto 0.125..1, so a strength of 0 still tones by an eighth; 0.5 gives 0.5625.
float ToneAmount(float toneColorStrength) {
    return 0.875f * toneColorStrength + 0.125f;
}

Step Tone(const EffectRecord& record) {
    const SxRgbaBytes colour = record.toneColor;
    const float amount = ToneAmount(record.toneColorStrength);
    return [colour, amount](const Band& band) { Sepia(band.picture, colour, amount); };
}

Step TwoColourTone(const EffectRecord& record) {
    const SxRgbaBytes dark = record.toneColor, light = record.toneLightColor;
    const float amount = ToneAmount(record.toneColorStrength);
    return [dark, light, amount](const Band& band) { Sepia(band.picture, dark, amount, light); };
}

Step OverlayLayers(const EffectRecord& record, const SxImageRgbaBytes* grungeImage,
                   const SxImageRgbaBytes* grunge2Image) {
    const SxRgbaBytes first = WithStrength(record.ageColor, record.strength);
    const SxRgbaBytes second = WithStrength(record.grunge2Color, record.grunge2Strength);
    return [=](const Band& band) {
        // One mask serves both layers; the second blit overwrites all of it.
        Layer(band, grungeImage, first);
        Layer(band, grunge2Image, second);
    };
}

Step BorderLayer(const EffectRecord& record, const SxImageAlphaByte* borderImage) {
    const SxRgbaBytes paper = record.paperColor;
    return [paper, borderImage](const Band& band) {
        if (!borderImage || !borderImage->pixels)
            return;
        const int w = band.picture->width;
        // An unscaled border is its own mask.
        if (borderImage->width == w && borderImage->height == band.wholeHeight) {
            for (int r = 0; r < band.picture->height; ++r)
                BorderRow(band.picture->GetRowPtr(r), borderImage->GetRowPtr(band.firstRow + r), w,
                          paper);
            return;
        }
        UseBandMask(band, borderImage, [&](const SxImageAlphaByte* mask) {
            for (int r = 0; r < band.picture->height; ++r)
                BorderRow(band.picture->GetRowPtr(r), mask->GetRowPtr(r), w, paper);
        });
    };
}

void Run(const Steps& steps, SxImageRgbaBytes* picture, const SxImageRgbaBytes* source,
         int32_t firstRow, int32_t wholeHeight) {
    if (!picture || !picture->pixels || !source || !source->pixels)
        return;
    const int w = picture->width, rowsHere = picture->height;
    if (w <= 0 || rowsHere <= 0 || source->width != w || source->height < rowsHere ||
        firstRow < 0 || int64_t(firstRow) + rowsHere > wholeHeight)
        return;
    // About 128 KiB of picture per band, 8 to 64 rows.
    const int bandRows = std::clamp(32768 / w, 8, 64);
    const int64_t bands = (int64_t(rowsHere) + bandRows - 1) / bandRows;

    WorkProgress* progress = CurrentWorkProgress();
    if (progress)
        progress->expect(rowsHere); // rows, as the other banded steps count them

    ParallelRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            if (progress && progress->cancelled())
                return;
            const int local = int(b) * bandRows;
            const int rows = std::min(bandRows, rowsHere - local);
            RowsOf pictureRows(picture, local, rows);
            const RowsOf sourceRows(source, local, rows);
            SxImageAlphaByte mask(w, rows);
            const Band band{&pictureRows.image, &sourceRows.image, firstRow + local, wholeHeight,
                            &mask};
            for (const Step& step : steps)
                step(band);
            if (progress)
                progress->advance(rows);
        }
    });
}

void Run(const Steps& steps, SxImageRgbaBytes* picture, const SxImageRgbaBytes* source) {
    if (picture)
        Run(steps, picture, source, 0, picture->height);
}

} // namespace RenderSteps
