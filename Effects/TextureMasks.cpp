/*
 * Holds the stretched masks in one process-wide cache, found by texture address and picture size.
 * A Band looks up or adds its entry under the cache's lock, then checks its rows' atomic states
 * without it; when one is not ready the caller blits, and offer copies the result in row by row.
 * Bands share ownership of their entry, so one dropped from the cache stays usable until the last
 * Band on it ends.
 */
#include "TextureMasks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

namespace TextureMasks {

namespace {

// Kept masks' bytes at most: while a batch runs, and otherwise.
constexpr int64_t kBatchBudget = int64_t(256) << 20;
// Eight masks of kSmallMaskPixels (4 MiB each) fill it.
constexpr int64_t kSmallBudget = int64_t(32) << 20;

// offer moves a row from kEmpty through kFilling to kReady, and nothing moves it back.
enum RowState : uint8_t { kEmpty = 0, kFilling = 1, kReady = 2 };

} // namespace

struct Entry {
    const void* texture = nullptr;
    int32_t w = 0, h = 0;
    std::unique_ptr<SxAlphaByte[]> pixels;
    std::unique_ptr<std::atomic<uint8_t>[]> state; // a RowState a row
    uint64_t lastUse = 0;
    int64_t bytes() const { return int64_t(w) * h; }
};

namespace {

struct Cache {
    std::mutex lock; // guards everything here (not the rows' states)
    // Addresses handed out by Keep and not yet deleted; a Band of another texture gets no entry.
    std::unordered_set<const void*> known;
    std::vector<std::shared_ptr<Entry>> entries;
    int64_t bytes = 0;
    int scopes = 0;
    uint64_t clock = 0;

    void removeAt(size_t i) {
        bytes -= entries[i]->bytes();
        entries.erase(entries.begin() + std::ptrdiff_t(i));
    }
    // Drops the least recently used masks until `room` more bytes fit `budget`.
    void makeRoom(int64_t room, int64_t budget) {
        // Stops at an empty list even when `room` alone exceeds the budget; the size check in
        // Band's constructor keeps that from arising.
        while (!entries.empty() && bytes + room > budget) {
            size_t oldest = 0;
            for (size_t i = 1; i < entries.size(); ++i)
                if (entries[i]->lastUse < entries[oldest]->lastUse)
                    oldest = i;
            removeAt(oldest);
        }
    }
};

// Never destroyed: textures let go of during the program's exit still find it.
Cache& TheCache() {
    static Cache* cache = new Cache;
    return *cache;
}

void Forget(const void* texture) {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.known.erase(texture);
    // Backwards, since removeAt shifts the later entries down.
    for (size_t i = c.entries.size(); i-- > 0;)
        if (c.entries[i]->texture == texture)
            c.removeAt(i);
}

template <class T> std::shared_ptr<const T> KeepAny(T* decoded) {
    if (!decoded)
        return nullptr;
    {
        Cache& c = TheCache();
        std::lock_guard<std::mutex> hold(c.lock);
        c.known.insert(decoded);
    }
    // Should the shared count not be had, the deleter runs before the throw.
    return std::shared_ptr<const T>(decoded, [](const T* t) {
        // Forgotten before it is deleted: afterwards a new texture could get the same address and
        // be given the old masks.
        Forget(t);
        delete t;
    });
}

} // namespace

std::shared_ptr<const SxImageRgbaBytes> Keep(SxImageRgbaBytes* decoded) {
    return KeepAny(decoded);
}

std::shared_ptr<const SxImageAlphaByte> Keep(SxImageAlphaByte* decoded) {
    return KeepAny(decoded);
}

BatchScope::BatchScope() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> hold(c.lock);
    ++c.scopes;
}

BatchScope::~BatchScope() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> hold(c.lock);
    if (--c.scopes > 0)
        return;
    // The last scope to close trims: first the photo-sized masks, then the oldest until at most 32
    // MiB are left.
    for (size_t i = c.entries.size(); i-- > 0;)
        if (c.entries[i]->bytes() > kSmallMaskPixels)
            c.removeAt(i);
    c.makeRoom(0, kSmallBudget);
}

Band::Band(const void* texture, int32_t w, int32_t h, int32_t y0, int32_t rows)
    : m_y0(y0), m_count(rows) {
    // `h - y0` cannot overflow here, as y0 + rows could.
    if (!texture || w <= 0 || h <= 0 || y0 < 0 || rows <= 0 || rows > h - y0)
        return;
    Cache& c = TheCache();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        if (!c.known.count(texture))
            return;
        for (const std::shared_ptr<Entry>& e : c.entries)
            if (e->texture == texture && e->w == w && e->h == h) {
                m_entry = e;
                break;
            }
        if (!m_entry) {
            const int64_t bytes = int64_t(w) * h;
            const bool batch = c.scopes > 0;
            const int64_t budget = batch ? kBatchBudget : kSmallBudget;
            // Outside a batch a 6000 x 4000 mask, 24,000,000 bytes, is above the 4,194,304 limit
            // and is not kept; in a batch it is well under half the budget, 128 MiB.
            if (bytes > (batch ? budget / 2 : kSmallMaskPixels))
                return;
            auto e = std::make_shared<Entry>();
            e->texture = texture;
            e->w = w;
            e->h = h;
            e->pixels.reset(new (std::nothrow) SxAlphaByte[size_t(bytes)]);
            e->state.reset(new (std::nothrow) std::atomic<uint8_t>[size_t(h)]);
            if (!e->pixels || !e->state)
                return; // no memory to spare: the caller blits as it would
            for (int32_t y = 0; y < h; ++y)
                e->state[size_t(y)].store(kEmpty, std::memory_order_relaxed);
            c.makeRoom(bytes, budget);
            c.entries.push_back(e);
            c.bytes += bytes;
            m_entry = std::move(e);
        }
        m_entry->lastUse = ++c.clock;
    }
    // One row not ready leaves m_rows null, and the caller blits the whole band. The acquire pairs
    // with the release in offer, so a ready row's bytes are visible here.
    for (int32_t y = y0; y < y0 + rows; ++y)
        if (m_entry->state[size_t(y)].load(std::memory_order_acquire) != kReady)
            return;
    m_rows = m_entry->pixels.get() + int64_t(y0) * w;
}

Band::~Band() = default;

void Band::offer(const SxAlphaByte* made) {
    if (!m_entry || m_rows || !made)
        return;
    const int64_t w = m_entry->w;
    for (int32_t r = 0; r < m_count; ++r) {
        std::atomic<uint8_t>& state = m_entry->state[size_t(m_y0 + r)];
        // The exchange lets one thread alone write a row, even when bands overlap.
        uint8_t expected = kEmpty;
        if (!state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue; // there, or being filled by another band
        std::memcpy(m_entry->pixels.get() + (m_y0 + r) * w, made + r * w, size_t(w));
        state.store(kReady, std::memory_order_release);
    }
}

int KeptMasks() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> hold(c.lock);
    return int(c.entries.size());
}

int64_t KeptBytes() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.bytes;
}

} // namespace TextureMasks
