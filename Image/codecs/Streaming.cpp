#include "Streaming.h"

#include "CodecInternal.h"

#include <algorithm>
#include <climits>

// ---------------------------------------------------------------------------
// RowFeed

void RowFeed::start(SxImageRgbaBytes* image, bool translucent) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_image = image;
    m_translucent = translucent;
    m_changed.notify_all();
}

bool RowFeed::translucent() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_translucent;
}

void RowFeed::advance(int32_t rows) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (rows > m_rows) {
        m_rows = rows;
        // The decoder announces a row or two at a time; waking every reader
        // each time would cost more than the decoding. Only a reader's row
        // count wakes them (each waiting reader asks again for its own).
        if (m_rows >= m_wanted) {
            m_wanted = INT32_MAX;
            m_changed.notify_all();
        }
    }
}

void RowFeed::finish(bool ok, std::unique_ptr<SxImageRgbaBytes> leftover) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_finished)
        return; // the first word stands
    m_finished = true;
    m_failed = !ok || !m_image;
    if (!m_failed)
        m_rows = m_image->height;
    m_leftover = std::move(leftover);
    m_changed.notify_all();
}

SxImageRgbaBytes* RowFeed::waitForImage() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_image || m_finished; });
    return m_failed ? nullptr : m_image;
}

int32_t RowFeed::waitForRows(int32_t rows) {
    std::unique_lock<std::mutex> hold(m_lock);
    while (m_rows < rows && !m_finished) {
        m_wanted = std::min(m_wanted, rows);
        m_changed.wait(hold);
    }
    return m_failed ? -1 : m_rows;
}

// ---------------------------------------------------------------------------
// Rows of an area-average blit

RowsOf::RowsOf(const SxImageRgbaBytes* of, int32_t firstRow, int32_t rows) {
    image.pixels = of->pixels + int64_t(firstRow) * of->width;
    image.width = of->width;
    image.height = rows;
    image.ownsPixels = false;
}

void BlitAverageRows(SxImageRgbaBytes* dest, const SxImageRgbaBytes* source, int32_t firstRow,
                     int32_t rows) {
    if (!dest || !dest->pixels || !source || !source->pixels || rows <= 0)
        return;
    // The whole destination shifted up by firstRow: every box is the one of
    // the whole blit (the positions are the same whole numbers in float, and
    // the scale is 1 / dest height exactly as there).
    RowsOf band(dest, firstRow, rows);
    band.image.Blit(source, SxRect{0, 0, float(source->width), float(source->height)},
                    SxRect{0, -float(firstRow), float(dest->width), float(dest->height - firstRow)},
                    ScResizeAverage);
}

int32_t LastSourceRowOfAverage(int32_t row, int32_t sourceHeight, int32_t destHeight) {
    if (destHeight <= 0)
        return sourceHeight - 1;
    // The box of row r reads the rows below ceil(f), f being
    // (r + 1) * sourceHeight / destHeight computed in float; f is within a
    // rounding of the exact quotient, so the last row read is at most the
    // exact quotient's ceiling.
    const int64_t end = (int64_t(row) + 1) * sourceHeight;
    const int64_t ceiling = (end + destHeight - 1) / destHeight;
    return int32_t(std::min<int64_t>(sourceHeight - 1, ceiling));
}
