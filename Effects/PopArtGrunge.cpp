#include "PopArtGrunge.h"

#include "EffectOps.h"
#include "ImageOps.h"
#include "MedianFilter.h"
#include "Parallel.h"
#include "RenderSteps.h"

#include <wand/MagickWand.h>

#include <algorithm>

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
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            for (int x = 0; x < image->width; ++x)
                row[x] = (*palette)[size_t(FindClosestColor(palette, &row[x]))];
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

void PopArtGrunge::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage,
                                float docScale, const SxEllipse&, int32_t, int32_t, bool, SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    // Step 1: the fade mask from the untouched photo, composited in step 6.
    std::unique_ptr<SxImageAlphaByte> fade =
        RenderSteps::FadeMask(origImage, m_record.imageFadeOut);

    // Steps 2-4: the palette of the preview photo, applied to the picture.
    // Without a preview photo there is no palette and the colours stay.
    const SxImageRgbaBytes* small = getSmallImage();
    if (small && small->pixels && small->width > 0 && small->height > 0) {
        std::unique_ptr<SxImageRgbaBytes> clone(small->Clone());
        clone->Resize(250, 250, ScResizeNearest);
        EnsureMagickWandStarted();
        if (MagickWand* wand = clone->GetMagickImage()) {
            MagickQuantizeImage(wand, size_t(PaletteSize(m_record.posterizeColors)), RGBColorspace,
                                0, MagickFalse /* no dithering */, MagickFalse);
            clone->UpdateFromMagickImage(wand);
            const Palette palette = FindColors(clone.get());
            clone.reset();
            ReplaceColors(&palette, picture);
        }
    }

    // Step 5: median smoothing in proportion to the picture's resolution.
    const int radius = MedianRadius(m_record.textureStrength, docScale);
    if (radius > 0) {
        std::unique_ptr<SxImageRgbaBytes> source(picture->Clone());
        MedianFilter(source.get(), picture, radius);
    }

    // Steps 6-7: fade, then the two-colour tone.
    RenderSteps::ApplyFade(picture, fade.get());
    fade.reset();
    Sepia(picture, m_record.toneColor, RenderSteps::ToneAmount(m_record.toneColorStrength),
          m_record.toneLightColor);

    // Steps 8-10: the overlay layers and the border of the Grunge look.
    RenderSteps::TextureLayers(picture, m_record, grungeImage(), grunge2Image(), borderImage());
}
