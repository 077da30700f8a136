// The grey masks that the looks' textures and borders make when they are
// stretched over a picture, kept for the next picture of the same size.
//
// A texture stretched over a w x h picture always gives the same mask: it
// depends on the texture's pixels, w and h alone. In a batch of photos of one
// size every photo would blit the same masks again, band by band; here the
// rows a band makes are kept, and the bands of the next photos read them.
//
// Only textures handed out through Keep take part: their pixels never change
// while anyone holds them, and their kept masks go when the texture does, so
// a texture's address names its pixels for as long as a mask of it is kept.
// Masks of up to kSmallMaskPixels (previews) are kept at any time; larger
// ones only while a BatchScope is open (a photo-sized mask is as large as a
// photo's grey, and a single photo would never read it again).
#pragma once

#include "Imager.h"

#include <cstdint>
#include <memory>

namespace TextureMasks {

// The decoded texture, now known to the cache (null stays null).
std::shared_ptr<const SxImageRgbaBytes> Keep(SxImageRgbaBytes* decoded);
std::shared_ptr<const SxImageAlphaByte> Keep(SxImageAlphaByte* decoded);

// Masks of at most this many pixels are kept outside a batch too.
constexpr int64_t kSmallMaskPixels = int64_t(1) << 22;

// While one is open, masks of any size are kept (up to a budget of memory,
// the least recently used going first). Scopes may nest.
class BatchScope {
  public:
    BatchScope();
    ~BatchScope();
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
};

struct Entry;

// Rows [y0, y0 + rows) of the mask of `texture` over a w x h picture.
// rows() points at them when they are kept; otherwise the caller blits them
// itself and may offer() what it made, which fills the rows still empty.
class Band {
  public:
    Band(const void* texture, int32_t w, int32_t h, int32_t y0, int32_t rows);
    ~Band();
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    // The band's first row (each row w bytes, one after the other), or null.
    const SxAlphaByte* rows() const { return m_rows; }
    // Copies rows made by the caller (w bytes each, rows of them, as the blit
    // wrote them) into the kept mask where they are not there yet.
    void offer(const SxAlphaByte* made);

  private:
    std::shared_ptr<Entry> m_entry;
    int32_t m_y0 = 0;
    int32_t m_count = 0;
    const SxAlphaByte* m_rows = nullptr;
};

// Masks kept now, and their bytes (for tests and benchmarks).
int KeptMasks();
int64_t KeptBytes();

} // namespace TextureMasks
