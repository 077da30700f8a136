// Work that follows a photo down its rows: the decoder announces rows as they
// become final, and whoever renders, averages or encodes them waits only for
// the rows it reads. Every piece here gives the bytes of the same work done on
// the whole picture at once.
#pragma once

#include "ImageOps.h"
#include "Imager.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The rows of one decode, shared between the decoding thread and its readers.
// The decoder calls start once it has the buffer the rows land in, advance as
// rows from the top become final, and finish once (in every case, also after
// a failure); readers wait for what they need. Rows a reader was told are
// final never change again.
class RowFeed {
  public:
    // --- The decoder ---
    // `translucent`: some pixel is not opaque. Only a decoder that hands the
    // buffer over with every row already final can know; one that announces
    // rows as it decodes them decodes only opaque formats.
    void start(SxImageRgbaBytes* image, bool translucent = false);
    void advance(int32_t rows);
    // ok: every row is final. Otherwise the decode failed and readers stop;
    // only the first call counts;
    // a buffer readers may still be reading is handed over as `leftover` and
    // kept until the feed goes.
    void finish(bool ok, std::unique_ptr<SxImageRgbaBytes> leftover = nullptr);

    // --- Readers ---
    // The buffer the rows land in, once the decoder has it; null when the
    // decode failed before that. The decoder's caller owns the buffer.
    SxImageRgbaBytes* waitForImage();
    // Whether the decoder said the picture has transparency; known once
    // waitForImage has answered a buffer.
    bool translucent();
    // Waits until at least `rows` rows are final or the decode ended; answers
    // how many rows are final, or -1 when the decode failed.
    int32_t waitForRows(int32_t rows);

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    SxImageRgbaBytes* m_image = nullptr;
    bool m_translucent = false;
    int32_t m_rows = 0;
    bool m_finished = false;
    bool m_failed = false;
    int32_t m_wanted = INT32_MAX; // the fewest rows a waiting reader needs
    std::unique_ptr<SxImageRgbaBytes> m_leftover;
};

// DecodeImageFile, telling `feed` about the rows as they become final (a
// JPEG row by row when nothing after its decode changes them, that is, an
// upright photo with no colour profile or an RGB one, whose rows are
// converted as they are decoded; everything else all at once at the end). `metadata`, when given,
// is filled before the feed starts and not changed after it. feed.finish is called before this
// returns.
std::unique_ptr<SxImageRgbaBytes> DecodeImageFile(const std::string& path, ImageStatus* status,
                                                  RowFeed& feed, PhotoMetadata* metadata = nullptr);

// Rows [firstRow, firstRow + rows) of the area-average blit of the whole of
// `source` onto the whole of `dest` (ScResizeAverage), written into dest: the
// bytes the whole blit gives those rows.
void BlitAverageRows(SxImageRgbaBytes* dest, const SxImageRgbaBytes* source, int32_t firstRow,
                     int32_t rows);
// The last source row that destination row `row` of such a blit reads (or a
// later one), for a source of sourceHeight rows onto destHeight rows. Never
// decreases as `row` grows.
int32_t LastSourceRowOfAverage(int32_t row, int32_t sourceHeight, int32_t destHeight);

// A buffer laid over rows [firstRow, firstRow + rows) of another; it never
// frees them.
struct RowsOf {
    SxImageRgbaBytes image;
    RowsOf(const SxImageRgbaBytes* of, int32_t firstRow, int32_t rows);
    RowsOf(const RowsOf&) = delete;
    RowsOf& operator=(const RowsOf&) = delete;
};

// Makes rows [first, first + count) of the picture being written; false stops
// the write.
using MakeRows = std::function<bool(int32_t first, int32_t count)>;
