#include "PopArtGrunge.h"

#include "EffectOps.h"
#include "ImageOps.h"
#include "MedianFilter.h"
#include "Parallel.h"
#include "Streaming.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <new>

// The palettes of one quantiser input, shared with the threads making them.
struct PopArtGrunge::PaletteSet {
    enum class State { Missing, Making, Made };
    static constexpr size_t kCounts = size_t(kMostColours - kFewestColours + 1);

    std::vector<SxRgbaBytes> input; // the 250 x 250 copy before quantising
    std::mutex lock;
    std::condition_variable made;
    std::array<State, kCounts> state{};
    std::array<Palette, kCounts> palettes;

    static size_t slot(uint64_t colours) { return size_t(colours - kFewestColours); }

    // Claims the palette of `colours` for the caller to make; false when it
    // is made or being made already.
    bool claim(uint64_t colours) {
        std::lock_guard<std::mutex> hold(lock);
        State& s = state[slot(colours)];
        if (s != State::Missing)
            return false;
        s = State::Making;
        return true;
    }
};

PopArtGrunge::PopArtGrunge() : LookController(PopArtGrungeFields()) {
    resetData();
}

PopArtGrunge::~PopArtGrunge() {
    for (Worker& w : m_workers)
        w.thread.join();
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
    const int64_t count = image->pixelCount();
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

namespace {

// The nearest palette entry of a colour, as FindClosestColor answers it.
//
// Each entry is nearest (the earlier one winning ties) over a region cut out
// by one linear inequality per other entry, so a region is convex: when every
// corner of a box of colours falls in one entry's region, so does every
// colour in the box. The colour cube is cut into boxes of 4 x 4 x 4 values,
// and each box keeps the entries that can be nearest somewhere in it: most
// boxes lie in one region or across the border of two, whose colours are
// answered by comparing those two entries; the few others are searched.
struct NearestSearch {
    // A box's state: its two entries a (low byte) and b (high byte), a <= b
    // (a == b for a box inside one region); kUnjudged before a pixel falls
    // in it; kMany for more than two entries.
    static constexpr uint16_t kUnjudged = 0xFFFF;
    static constexpr uint16_t kMany = 0xFFFE;
    static constexpr size_t kMostForBoxes = 254;      // entries a box's bytes can name
    static constexpr size_t kBoxes = size_t(1) << 18; // 64 x 64 x 64

    explicit NearestSearch(const PopArtGrunge::Palette& p) : n(p.size()), rgb(n) {
        for (size_t i = 0; i < n; ++i)
            rgb[i] = {p[i].red, p[i].green, p[i].blue};
        // Boxes are judged when a pixel first falls in one: a photo meets
        // only a small part of the cube. Threads that judge the same box
        // store the same answer.
        if (n <= kMostForBoxes) {
            boxes.reset(new std::atomic<uint16_t>[kBoxes]);
            for (size_t i = 0; i < kBoxes; ++i)
                boxes[i].store(kUnjudged, std::memory_order_relaxed);
        }
    }

    int32_t distance(size_t i, int32_t red, int32_t green, int32_t blue) const {
        const int32_t dr = red - rgb[i][0];
        const int32_t dg = green - rgb[i][1];
        const int32_t db = blue - rgb[i][2];
        return dr * dr + dg * dg + db * db;
    }
    int32_t search(int32_t red, int32_t green, int32_t blue) const {
        int32_t best = 16581375, bestIndex = 0; // 255^3, above any distance
        for (size_t i = 0; i < n; ++i) {
            const int32_t d = distance(i, red, green, blue);
            if (d < best) {
                best = d;
                bestIndex = int32_t(i);
            }
        }
        return bestIndex;
    }

    // The state of the box of values lo .. lo + 3 on each axis. With e the
    // nearest entry at its low corner, e beats entry i at colour p when
    // F(p) = d(p, e) - d(p, i) = sum over the axes of (i - e)(2p - e - i) is
    // below 0 (i earlier) or at most 0 (i later). F is largest at the corner
    // that takes, on each axis, the high end where i - e > 0: when that is
    // below 0, i is farther than e everywhere in the box and never nearest;
    // when it is below 0 (at most 0 for a later i) for every i, e is nearest
    // everywhere.
    uint16_t judge(int r, int g, int b) const {
        const size_t e = size_t(search(r, g, b));
        size_t other = e;
        int others = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i == e)
                continue;
            auto most = [](int32_t lo, int32_t mine, int32_t theirs) {
                const int32_t diff = theirs - mine;
                const int32_t p = diff > 0 ? lo + 3 : lo;
                return diff * (2 * p - mine - theirs);
            };
            const int32_t worst = most(r, rgb[e][0], rgb[i][0]) + most(g, rgb[e][1], rgb[i][1]) +
                                  most(b, rgb[e][2], rgb[i][2]);
            if (i < e ? worst >= 0 : worst > 0) {
                other = i;
                ++others;
            }
        }
        if (others > 1)
            return kMany;
        const size_t a = std::min(e, other), b2 = std::max(e, other);
        return uint16_t(a | b2 << 8);
    }

    // Calls put(x, index of the nearest entry) for every pixel of the row.
    template <class Put> void row(const SxRgbaBytes* row, int width, Put put) const {
        if (!boxes) {
            for (int x = 0; x < width; ++x)
                put(x, search(row[x].red, row[x].green, row[x].blue));
            return;
        }
        for (int x = 0; x < width; ++x) {
            const SxRgbaBytes c = row[x];
            std::atomic<uint16_t>& box =
                boxes[(c.red >> 2) << 12 | (c.green >> 2) << 6 | c.blue >> 2];
            uint16_t state = box.load(std::memory_order_relaxed);
            if (state == kUnjudged) {
                state = judge(c.red & ~3, c.green & ~3, c.blue & ~3);
                box.store(state, std::memory_order_relaxed);
            }
            if (state == kMany) {
                put(x, search(c.red, c.green, c.blue));
                continue;
            }
            const size_t a = state & 0xFF, b = state >> 8;
            if (a == b) {
                put(x, int32_t(a));
                continue;
            }
            // Of the two, the later entry only when strictly nearer.
            const int32_t da = distance(a, c.red, c.green, c.blue);
            const int32_t db = distance(b, c.red, c.green, c.blue);
            put(x, int32_t(db < da ? b : a));
        }
    }

    size_t n;
    std::vector<std::array<int32_t, 3>> rgb;
    // Per box of 4 x 4 x 4 colours its state; none for a palette too large.
    std::unique_ptr<std::atomic<uint16_t>[]> boxes;
};

} // namespace

void PopArtGrunge::ReplaceColors(const Palette* palette, SxImageRgbaBytes* image) {
    if (palette->empty())
        return; // nothing to map onto (index 0 would not exist)
    const Palette& p = *palette;
    const NearestSearch search(p);
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            search.row(row, image->width, [&](int x, int32_t i) { row[x] = p[size_t(i)]; });
        }
    });
}

void PopArtGrunge::nearestEntries(const Palette* palette, const SxImageRgbaBytes* image,
                                  uint8_t* indices) {
    if (palette->empty() || palette->size() > 256)
        return;
    const NearestSearch search(*palette);
    const int w = image->width;
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            uint8_t* out = indices + y * w;
            search.row(image->GetRowPtr(int(y)), w,
                       [out](int x, int32_t i) { out[x] = uint8_t(i); });
        }
    });
}

uint64_t PopArtGrunge::paletteSize(float posterizeColors) {
    // trunc(7 * value + 3); a hand-edited value outside 0..1 stays within the
    // quantiser's 3 to 10 colours.
    const float n = 7.0f * posterizeColors + 3.0f;
    if (!(n >= 3.0f))
        return 3;
    if (n >= 10.0f)
        return 10;
    return uint64_t(n);
}

int PopArtGrunge::medianRadius(float textureStrength, float docScale) {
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
    if (!PopArtGrunge::quantise(clone, colours))
        return {};
    return PopArtGrunge::FindColors(clone);
}

} // namespace

bool PopArtGrunge::quantise(SxImageRgbaBytes* image, uint64_t colours) {
    return QuantiseColours(image, colours);
}

PopArtGrunge::Palette PopArtGrunge::paletteOf(const SxImageRgbaBytes* preview,
                                              float posterizeColors) {
    std::unique_ptr<SxImageRgbaBytes> clone = QuantiserInput(preview);
    if (!clone)
        return {};
    return QuantisedPalette(clone.get(), paletteSize(posterizeColors));
}

bool PopArtGrunge::posterize(SxImageRgbaBytes* picture, const SxImageRgbaBytes* preview,
                             float posterizeColors) {
    const Palette palette = paletteOf(preview, posterizeColors);
    if (palette.empty())
        return false;
    ReplaceColors(&palette, picture);
    return true;
}

void PopArtGrunge::makePalette(PaletteSet& set, uint64_t colours, std::atomic<int>& runs) {
    Palette palette;
    SxImageRgbaBytes clone(250, 250);
    if (clone.pixels && set.input.size() == size_t(clone.pixelCount())) {
        std::copy(set.input.begin(), set.input.end(), clone.pixels);
        palette = QuantisedPalette(&clone, colours);
        ++runs;
    }
    std::lock_guard<std::mutex> hold(set.lock);
    const size_t slot = PaletteSet::slot(colours);
    set.state[slot] = palette.empty() ? PaletteSet::State::Missing : PaletteSet::State::Made;
    set.palettes[slot] = std::move(palette);
    set.made.notify_all();
}

std::shared_ptr<PopArtGrunge::PaletteSet> PopArtGrunge::setFor(std::vector<SxRgbaBytes>&& input) {
    std::lock_guard<std::mutex> lock(m_memoMutex);
    if (!m_palettes || m_palettes->input != input) {
        m_palettes = std::make_shared<PaletteSet>();
        m_palettes->input = std::move(input);
    }
    return m_palettes;
}

PopArtGrunge::Palette PopArtGrunge::memoPalette(const SxImageRgbaBytes* preview,
                                                float posterizeColors) {
    std::unique_ptr<SxImageRgbaBytes> clone = QuantiserInput(preview);
    if (!clone)
        return {};
    const uint64_t colours = paletteSize(posterizeColors);
    std::shared_ptr<PaletteSet> set =
        setFor(std::vector<SxRgbaBytes>(clone->pixels, clone->pixels + clone->pixelCount()));
    const size_t slot = PaletteSet::slot(colours);
    {
        std::unique_lock<std::mutex> hold(set->lock);
        // A palette a worker is making is waited for rather than made twice.
        set->made.wait(hold, [&] { return set->state[slot] != PaletteSet::State::Making; });
        if (set->state[slot] == PaletteSet::State::Made)
            return set->palettes[slot];
        set->state[slot] = PaletteSet::State::Making;
    }
    makePalette(*set, colours, m_quantiserRuns);
    std::lock_guard<std::mutex> hold(set->lock);
    return set->palettes[slot];
}

void PopArtGrunge::preparePreviewData() {
    LookController::preparePreviewData();
    std::unique_ptr<SxImageRgbaBytes> clone = QuantiserInput(getSmallImage());
    if (!clone)
        return;
    std::shared_ptr<PaletteSet> set =
        setFor(std::vector<SxRgbaBytes>(clone->pixels, clone->pixels + clone->pixelCount()));
    EnsureMagickWandStarted();
    // Threads of earlier photos that have finished are joined here, so the
    // list does not grow with every photo opened.
    std::erase_if(m_workers, [](Worker& w) {
        if (!w.done->load())
            return false;
        w.thread.join();
        return true;
    });
    // The record's own colour count first: the next render needs it.
    const uint64_t current = paletteSize(m_record.posterizeColors);
    std::vector<uint64_t> order{current};
    for (uint64_t c = kFewestColours; c <= kMostColours; ++c)
        if (c != current)
            order.push_back(c);
    for (uint64_t colours : order) {
        if (!set->claim(colours))
            continue;
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back(Worker{std::thread([this, set, colours, done] {
                                       makePalette(*set, colours, m_quantiserRuns);
                                       done->store(true);
                                   }),
                                   done});
    }
}

void PopArtGrunge::PhotoChanged(SxPoint, SxPoint) {
    DeleteCachedData();
}

void PopArtGrunge::DeleteCachedData() {
    // Workers still making palettes of the dropped set finish into it alone.
    std::lock_guard<std::mutex> lock(m_memoMutex);
    m_palettes.reset();
}

namespace {

// The posterized picture as palette indices and its median, made whole or
// band by band. Posterizing replaces every pixel by a palette entry, so the
// median of the posterized picture is the median of the indices' colours.
class PosterMedian : public GenericEffectController::WholeStepRows {
  public:
    PosterMedian(PopArtGrunge::Palette palette, int width, int height, int radius)
        : m_palette(std::move(palette)), m_median(m_palette.data(), m_palette.size()),
          m_width(width), m_height(height), m_radius(MedianRadius(width, height, radius)) {}

    // Whether the indices can stand for the posterized picture.
    bool usable() const { return m_median.valid(); }
    // Indexes the photo's pixels that rows [firstRow, firstRow + rows) of the
    // result read: those rows and the median's window beside them, and never
    // fewer than the window's height, so that the median over the indexed
    // rows alone keeps the whole picture's radius (and so its bytes). False
    // when memory is short.
    bool index(const SxImageRgbaBytes* photo, int32_t firstRow, int32_t rows) {
        const int32_t window = 2 * m_radius + 1;
        int32_t lo = std::max(0, firstRow - m_radius);
        int32_t hi = std::min(m_height, firstRow + rows + m_radius);
        if (hi - lo < window) {
            hi = std::min(m_height, lo + window);
            lo = std::max(0, hi - window);
        }
        m_indices.reset(new (std::nothrow) uint8_t[size_t(int64_t(hi - lo) * m_width)]);
        if (!m_indices)
            return false;
        m_indexFirst = lo;
        m_indexRows = hi - lo;
        const RowsOf indexed(photo, lo, hi - lo);
        PopArtGrunge::nearestEntries(&m_palette, &indexed.image, m_indices.get());
        return true;
    }

    bool makeRows(SxImageRgbaBytes* rows, int32_t firstRow) const override {
        if (m_radius == 0) {
            colours(rows, firstRow, rows->height);
            return true;
        }
        return m_median.filterRows(m_indices.get(), m_width, m_indexRows, m_radius,
                                   firstRow - m_indexFirst, rows->height, rows);
    }
    // The whole picture; when the median's scratch cannot be had the picture
    // is posterized but not smoothed, and false is answered.
    bool makeAll(SxImageRgbaBytes* picture) const {
        if (m_radius > 0 && m_median.filter(m_indices.get(), m_width, m_height, m_radius, picture))
            return true;
        ParallelRanges(m_height, 16, [&](int64_t y0, int64_t y1) {
            RowsOf rows(picture, int32_t(y0), int32_t(y1 - y0));
            colours(&rows.image, int32_t(y0), int32_t(y1 - y0));
        });
        return m_radius == 0;
    }

  private:
    // The posterized rows themselves: each pixel its entry, alpha included.
    void colours(SxImageRgbaBytes* rows, int32_t firstRow, int32_t count) const {
        for (int32_t y = 0; y < count; ++y) {
            const uint8_t* in = m_indices.get() + int64_t(firstRow - m_indexFirst + y) * m_width;
            SxRgbaBytes* out = rows->GetRowPtr(y);
            for (int x = 0; x < m_width; ++x)
                out[x] = m_palette[in[x]];
        }
    }

    PopArtGrunge::Palette m_palette;
    PaletteMedian m_median;
    int m_width, m_height, m_radius;
    std::unique_ptr<uint8_t[]> m_indices; // rows [m_indexFirst, m_indexFirst + m_indexRows)
    int32_t m_indexFirst = 0, m_indexRows = 0;
};

} // namespace

void PopArtGrunge::renderWholeSteps(SxImageRgbaBytes* picture, float docScale, bool isHiRes) {
    if (!picture || !picture->pixels)
        return;
    // Posterize: the palette of the preview photo, applied to the picture.
    // Without a preview photo there is no palette and the colours stay.
    const Palette palette = memoPalette(getSmallImage(), m_record.posterizeColors);
    // Median smoothing in proportion to the picture's resolution.
    const int radius = medianRadius(m_record.textureStrength, docScale);
    if (!palette.empty()) {
        // The posterized picture as indices, smoothed from them straight into
        // the picture.
        PosterMedian poster(palette, picture->width, picture->height, radius);
        if (poster.usable() && poster.index(picture, 0, picture->height)) {
            // When the median's scratch cannot be had, a full-size render
            // fails as out of memory (the caller reports it for the file)
            // rather than saving an unsmoothed picture; a preview stays
            // unsmoothed until the next render.
            if (!poster.makeAll(picture) && isHiRes)
                throw std::bad_alloc();
            return;
        }
        ReplaceColors(&palette, picture);
    }
    // In place, byte for byte the median from a clone, with a band of rows as
    // scratch instead of a second full-size picture.
    if (radius > 0 && !MedianFilterInPlace(picture, radius) && isHiRes)
        throw std::bad_alloc();
}

std::unique_ptr<GenericEffectController::WholeStepRows>
PopArtGrunge::prepareWholeStepRows(const SxImageRgbaBytes* photo, float docScale) {
    return prepareStepRowsFor(photo, docScale, 0, photo ? photo->height : 0);
}

std::unique_ptr<GenericEffectController::WholeStepRows>
PopArtGrunge::prepareStepRowsFor(const SxImageRgbaBytes* photo, float docScale, int32_t firstRow,
                                 int32_t rows) {
    if (!photo || !photo->pixels || firstRow < 0 || rows < 1 ||
        int64_t(firstRow) + rows > photo->height)
        return nullptr;
    Palette palette = memoPalette(getSmallImage(), m_record.posterizeColors);
    if (palette.empty())
        return nullptr; // the median reads the photo itself
    auto poster = std::make_unique<PosterMedian>(std::move(palette), photo->width, photo->height,
                                                 medianRadius(m_record.textureStrength, docScale));
    if (!poster->usable())
        return nullptr;
    if (!poster->index(photo, firstRow, rows))
        throw std::bad_alloc();
    return poster;
}

RenderSteps::Steps PopArtGrunge::rowSteps() const {
    // The fade mask depends on the untouched photo alone, so it comes out
    // here as it would before the posterize and the median.
    return {RenderSteps::Fade(m_record), RenderSteps::TwoColourTone(m_record),
            RenderSteps::OverlayLayers(m_record, grungeImage(), grunge2Image()),
            RenderSteps::BorderLayer(m_record, borderImage())};
}
