// Square-window median in constant time per pixel.
//
// The engine keeps, for every column of a vertical stripe, a coarse histogram
// (16 counters, one per high nibble) and a fine one (256 counters) of the
// 2r + 1 rows around the current row, and per channel one kernel histogram of
// the (2r + 1)^2 window. The kernel's fine segments are refreshed lazily: only
// the segment the median falls into is brought up to date, by sliding it when
// it is recent and rebuilding it when it is stale. Counters are unsigned
// 16-bit, which bounds the window to r <= 127.
//
// Stripes overlap by 2r columns and each writes only its own columns, so the
// result does not depend on the stripe layout; stripes run on worker threads.
#pragma once

#include "Imager.h"

#include <cstdint>
#include <memory>

// Per channel (alpha, red, green and blue independently): the median of the
// (2r+1) x (2r+1) square centred on the pixel, edge pixels repeated outward,
// that is the smallest v for which more than 2r^2 + 2r window values are <= v.
// Radius 0 copies the source.
//
// The radius is reduced to what the picture holds: r = min(radius, 127,
// (width-1)/2, (height-1)/2), so a thin picture gets the largest square that
// fits (a 1-pixel-wide picture is copied). A negative radius counts as 0.
// The result covers the overlap of the two buffers. Source and destination
// should be distinct; the same buffer is accepted and filtered in place as by
// MedianFilterInPlace.
//
// Returns false when the histograms cannot be allocated; nothing has been
// written to destination then.
bool MedianFilter(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, int32_t radius);

// MedianFilter of the image onto itself, byte for byte what
// MedianFilter(clone, image, radius) gives, without a clone: bands of
// `bandRows` rows (0 picks bands of about 16 MiB, so a preview-sized picture
// is one band) are filtered one after another, each from a copy of the rows
// its windows reach (the band and r + 1 rows above, r below), the upper ones
// carried over from the previous band's copy. Scratch: bandRows + 2r + 1
// rows plus the stripes' histograms. Every worker thread shares each band.
// Returns false when memory is short; the image is untouched then.
bool MedianFilterInPlace(SxImageRgbaBytes* image, int32_t radius, int bandRows = 0);

// The radius MedianFilter and ctmf actually use for a picture of this size.
int MedianRadius(int width, int height, int radius);

// Interleaved bytes with `cn` channels (1 to 4) per pixel. Splits the width
// into stripes whose column histograms fit `memsize` bytes per channel (a
// budget below 2r + 1 columns gives one stripe), raises the count to a
// multiple of the worker threads while each stripe keeps at least max(64, 2r)
// columns of its own, cuts stripes into row bands when several threads run,
// and filters the pieces in parallel. The radius is reduced as for
// MedianFilter; src may equal dst (filtered in bands as by
// MedianFilterInPlace when the steps agree, else from a copy). Returns false for
// unusable arguments or when memory is short, in which case dst is untouched.
bool ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
          int dst_step, int r, int cn, uint64_t memsize);

// One stripe `width` columns wide. pad_left / pad_right say that the stripe
// touches the picture's left / right edge; an interior side produces no output
// for its outer r columns. The radius is reduced to what the stripe holds.
// src and dst must not overlap. Returns false for unusable arguments or when
// memory is short (dst untouched).
bool ctmf_helper(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
                 int dst_step, int r, int cn, bool pad_left, bool pad_right);

// y[i] += x[i] (y[i] -= x[i]) for the 16 counters, modulo 2^16.
void histogram_add(const uint16_t x[16], uint16_t y[16]);
void histogram_sub(const uint16_t x[16], uint16_t y[16]);

// Which instructions carry the histogram arithmetic. All give the same bytes;
// Automatic picks the widest the processor has. Setting a kind the processor
// lacks fails and keeps the current one.
enum class MedianKernel { Automatic, Portable, Sse2, Avx2 };
bool SetMedianKernel(MedianKernel kind);
MedianKernel ActiveMedianKernel(); // never Automatic: the kind actually in use

// The median filter of a picture of a few colours held as palette indices:
// byte for byte what MedianFilter gives for the picture whose pixel (x, y) is
// palette[indices[y * width + x]] (edge pixels repeated, the radius reduced as
// there), without making that picture or its 256-value histograms.
//
// Each channel takes only the palette's values, so a window's counts fit in a
// few lanes: per channel and distinct value (but the largest), how many of
// the window's pixels are at or below it. The columns keep these counts for
// their 2r + 1 rows and the window adds and drops one column a pixel; the
// median of a channel is its value whose count first exceeds 2r^2 + 2r, found
// with one compare of all lanes.
class PaletteMedian {
  public:
    // Palettes of more entries are not taken (valid() is false).
    static constexpr size_t kMostEntries = 16;

    PaletteMedian(const SxRgbaBytes* palette, size_t entries);
    bool valid() const { return m_valid; }

    // Rows [firstRow, firstRow + rows) of the filtered picture, written to
    // `out` (picture row firstRow + i at out's row i; out is at least width
    // wide and `rows` tall), on the calling thread. indices holds the whole
    // width x height picture; every index must be below the palette's size.
    // False when the palette was not taken or memory is short (out untouched).
    bool filterRows(const uint8_t* indices, int width, int height, int radius, int firstRow,
                    int rows, SxImageRgbaBytes* out) const;
    // The whole picture into `out` (width x height at least), on the worker
    // threads; the bytes do not depend on their number. False as above, but
    // a shortage met by one worker leaves out holding only part of the result.
    bool filter(const uint8_t* indices, int width, int height, int radius,
                SxImageRgbaBytes* out) const;

    struct Tables; // the lanes, their steps and their values, for the kernels

  private:
    bool m_valid = false;
    std::shared_ptr<const Tables> m_tables;
};
