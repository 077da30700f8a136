// Pixel mixing, the two buffer classes and their whole-buffer operations.
//
// The per-pixel arithmetic lives in small inline functions (ImagerMath.h);
// the whole-buffer operations only walk rows and, for large buffers, hand row
// ranges to ParallelRanges. Each range writes only its own pixels, so the
// bytes never depend on the thread count.
#include "Imager.h"
#include "ImagerMath.h"
#include "Parallel.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace imager_detail;

// ---------------------------------------------------------------------------
// SxRgbaBytes

void SxRgbaBytes::Blend(SxRgbaBytes other, float f) {
    *this = BlendPixel(*this, other, f);
}

void SxRgbaBytes::Merge(SxRgbaBytes other) {
    *this = MergePixel(*this, other);
}

// ---------------------------------------------------------------------------
// SxRect

void SxRect::FitToAspect(SxRect box) {
    int32_t w = TruncInt(right - left);
    int32_t h = TruncInt(bottom - top);
    if (w == 0 || h == 0)
        return;
    int32_t bw = TruncInt(box.right - box.left);
    int32_t bh = TruncInt(box.bottom - box.top);
    // 64-bit products so that huge boxes cannot overflow; for every size that
    // fits 32-bit arithmetic the result is the same.
    int64_t nw = bw;
    int64_t nh = (int64_t(bw) * h) / w;
    if (bh < nh) {
        nw = (int64_t(bh) * w) / h;
        nh = bh;
    }
    left = float(int32_t((bw - nw) / 2));
    top = float(int32_t((bh - nh) / 2));
    right = left + float(int32_t(nw));
    bottom = top + float(int32_t(nh));
}

// ---------------------------------------------------------------------------
// SxImageRgbaBytes: construction

namespace {

// Blocks below this size come from the allocator's own free lists anyway.
constexpr size_t kReusedBlockBytes = size_t(16) << 20;

// The blocks kept while a PixelMemoryReuse scope is open.
struct BlockStore {
    struct Block {
        void* memory;
        size_t bytes; // usable
    };
    std::mutex lock;
    int scopes = 0;
    int limit = 0; // blocks kept at most
    std::vector<Block> blocks;

    static BlockStore& get() {
        // Never destroyed: buffers may be freed during exit.
        static BlockStore* kept = new BlockStore;
        return *kept;
    }

    // A kept block of at least `bytes` and not much larger, taken out of the
    // list; null when none fits. On a miss the oldest kept block is handed
    // back in `evicted` for the caller to free: in a batch of photos of mixed
    // sizes, blocks that fit nothing would otherwise stay on top of the fresh
    // ones the batch's memory estimate counts.
    void* take(size_t bytes, void** evicted) {
        std::lock_guard<std::mutex> hold(lock);
        size_t best = blocks.size();
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].bytes >= bytes && blocks[i].bytes / 2 <= bytes &&
                (best == blocks.size() || blocks[i].bytes < blocks[best].bytes))
                best = i;
        if (best == blocks.size()) {
            if (!blocks.empty()) {
                *evicted = blocks.front().memory;
                blocks.erase(blocks.begin());
            }
            return nullptr;
        }
        void* memory = blocks[best].memory;
        blocks.erase(blocks.begin() + std::ptrdiff_t(best));
        return memory;
    }

    // Whether a scope is open: photos follow one another, several at once.
    bool reusing() {
        std::lock_guard<std::mutex> hold(lock);
        return scopes > 0;
    }

    // Keeps a freed block; false when it is not kept (the caller frees it).
    bool keep(void* memory, size_t bytes) {
        std::lock_guard<std::mutex> hold(lock);
        if (scopes == 0 || int(blocks.size()) >= limit)
            return false;
        blocks.push_back({memory, bytes});
        return true;
    }
};

// A large fresh block is mapped by the system page by page as it is first
// written, a fault per page, which for a photo happens inside its decode.
// Asking for its pages in large runs (zeroed, as they would be) costs about
// half of that (bench/README.md, "Fewer cycles a photo"). It is done on a thread of
// its own, one large page at a time from the top, while the block's first user (a
// decoder) already writes it from the top: pages that user reaches first it
// maps in itself, as before, and mapping in a page already there changes
// nothing. A block being freed is taken off the thread's list first. A
// system that cannot do it leaves the pages to be faulted in as before.
class PageMapper {
  public:
    static PageMapper& get() {
        // Never destroyed: blocks may be freed during exit.
        static PageMapper* mapper = new PageMapper;
        return *mapper;
    }

    void add(void* block, size_t bytes) {
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1);
        const uintptr_t end = (uintptr_t(block) + bytes) & ~(page - 1);
        if (end <= first)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_started) {
            m_started = true;
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                m_failed = true;
            }
        }
        if (m_failed)
            return;
        m_jobs.push_back(Job{block, first, end});
        m_changed.notify_all();
    }

    // Called before `block` is freed: once this returns, nothing maps it in.
    void forget(void* block) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_busy != block; });
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
            if (it->block == block) {
                m_jobs.erase(it);
                return;
            }
    }

  private:
    struct Job {
        void* block;
        uintptr_t next, end; // pages not asked for yet
    };
    // One large page a step, on its boundaries: a step holds the process's
    // address-space lock for reading, and every thread that maps, unmaps or
    // grows memory meanwhile (a thread's start, a malloc arena's growth)
    // waits for it, with the faults of other threads queued behind. Longer
    // steps made those waits long on a loaded machine (bench/README.md,
    // "Full-size renders against the decode").
    static constexpr uintptr_t kStep = uintptr_t(2) << 20;

    void run() {
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14 and later; older kernels refuse it
#endif
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_changed.wait(hold, [&] { return !m_jobs.empty(); });
            // A step of the oldest block, which then goes to the back: blocks
            // allocated together (a batch's workers) are mapped in together.
            Job job = m_jobs.front();
            m_jobs.pop_front();
            const uintptr_t upTo = std::min(job.end, (job.next + kStep) & ~(kStep - 1));
            m_busy = job.block;
            hold.unlock();
            const bool refused = madvise(reinterpret_cast<void*>(job.next), upTo - job.next,
                                         MADV_POPULATE_WRITE) != 0 &&
                                 errno == EINVAL;
            hold.lock();
            m_busy = nullptr;
            job.next = upTo;
            if (refused) {
                m_failed = true; // this system does not offer it: stop asking
                m_jobs.clear();
            } else if (job.next < job.end) {
                m_jobs.push_back(job);
            }
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    const void* m_busy = nullptr; // the block a step is mapping in now
    bool m_started = false;
    bool m_failed = false;
};

} // namespace

void AdviseLargePages(void* memory, size_t bytes) {
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    if (!memory || bytes < 2 * kLargePage)
        return;
    const uintptr_t first = (uintptr_t(memory) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (uintptr_t(memory) + bytes) & ~(kLargePage - 1);
    // Only a hint: a kernel without large pages refuses it and nothing changes.
    if (end > first)
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

SxRgbaBytes* SxImageRgbaBytes::allocatePixels(int64_t count) {
    if (count <= 0)
        return nullptr;
    if (uint64_t(count) > SIZE_MAX / sizeof(SxRgbaBytes))
        return nullptr;
    const size_t bytes = size_t(count) * sizeof(SxRgbaBytes);
    if (bytes >= kReusedBlockBytes) {
        void* evicted = nullptr;
        void* kept = BlockStore::get().take(bytes, &evicted);
        std::free(evicted);
        if (kept) {
            std::memset(kept, 0, bytes);
            return static_cast<SxRgbaBytes*>(kept);
        }
    }
    void* fresh = std::calloc(size_t(count), sizeof(SxRgbaBytes));
    AdviseLargePages(fresh, bytes);
    // Where photos follow one another several at once, their decoders keep
    // the cores busy anyway, and the mapping's long hold on the process's
    // address-space lock would stall their threads' starts and allocations
    // (bench/README.md, "Fewer cycles a photo").
    if (fresh && bytes >= kReusedBlockBytes && !BlockStore::get().reusing())
        PageMapper::get().add(fresh, bytes);
    return static_cast<SxRgbaBytes*>(fresh);
}

void SxImageRgbaBytes::freePixels(SxRgbaBytes* p) {
    if (!p)
        return;
    const size_t bytes = malloc_usable_size(p);
    if (bytes >= kReusedBlockBytes) {
        PageMapper::get().forget(p);
        if (BlockStore::get().keep(p, bytes))
            return;
    }
    std::free(p);
}

PixelMemoryReuse::PixelMemoryReuse(int blocks) {
    BlockStore& kept = BlockStore::get();
    std::lock_guard<std::mutex> hold(kept.lock);
    m_previous = kept.limit;
    kept.limit = std::max(kept.limit, blocks);
    ++kept.scopes;
}

PixelMemoryReuse::~PixelMemoryReuse() {
    BlockStore& kept = BlockStore::get();
    std::vector<BlockStore::Block> freed;
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        kept.limit = m_previous;
        if (--kept.scopes == 0)
            freed.swap(kept.blocks);
        while (int(kept.blocks.size()) > kept.limit) {
            freed.push_back(kept.blocks.back());
            kept.blocks.pop_back();
        }
    }
    for (const BlockStore::Block& b : freed)
        std::free(b.memory);
}

int PixelMemoryReuse::keptBlocks() {
    BlockStore& kept = BlockStore::get();
    std::lock_guard<std::mutex> hold(kept.lock);
    return int(kept.blocks.size());
}

SxImageRgbaBytes::SxImageRgbaBytes(int32_t w, int32_t h) {
    ownsPixels = true;
    if (w <= 0 || h <= 0)
        return;
    pixels = allocatePixels(int64_t(w) * h);
    if (pixels) {
        width = w;
        height = h;
    }
}

SxImageRgbaBytes::SxImageRgbaBytes(const SxImageRgbaBytes* other)
    : SxImageRgbaBytes(other ? other->width : 0, other ? other->height : 0) {
    if (other && pixels)
        Copy(other);
}

SxImageRgbaBytes::SxImageRgbaBytes(SxRgbaBytes* adopted, int32_t w, int32_t h) {
    ownsPixels = true;
    pixels = adopted;
    if (adopted && w > 0 && h > 0) {
        width = w;
        height = h;
    }
}

SxImageRgbaBytes::~SxImageRgbaBytes() {
    if (ownsPixels)
        freePixels(pixels);
    pixels = nullptr;
}

SxImageRgbaBytes* SxImageRgbaBytes::Clone() const {
    return new SxImageRgbaBytes(this);
}

// ---------------------------------------------------------------------------
// SxImageRgbaBytes: whole-buffer operations

void SxImageRgbaBytes::Fill(SxRgbaBytes colour) {
    SxRgbaBytes* p = pixels;
    if (!p)
        return;
    RunRanges(pixelCount(), [p, colour](int64_t b, int64_t e) { std::fill(p + b, p + e, colour); });
}

void SxImageRgbaBytes::Copy(const SxImageRgbaBytes* source) {
    if (!source || !source->pixels || !pixels || source == this)
        return;
    if (source->width == width && source->height == height) {
        SxRgbaBytes* d = pixels;
        const SxRgbaBytes* s = source->pixels;
        RunRanges(pixelCount(), [d, s](int64_t b, int64_t e) {
            std::memcpy(d + b, s + b, size_t(e - b) * sizeof(SxRgbaBytes));
        });
        return;
    }
    int w = IMin(width, source->width);
    int h = IMin(height, source->height);
    if (w <= 0 || h <= 0)
        return;
    RunRows(h, w, [&](int64_t b, int64_t e) {
        for (int64_t y = b; y < e; ++y)
            std::memcpy(GetRowPtr(int(y)), source->GetRowPtr(int(y)),
                        size_t(w) * sizeof(SxRgbaBytes));
    });
}

bool AllOpaque(const SxRgbaBytes* pixels, int64_t count) {
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        if (!FourOpaque(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i))))
            return false;
#endif
    for (; i < count; ++i)
        if (pixels[i].alpha != 255)
            return false;
    return true;
}

void TakeAlpha(SxImageRgbaBytes* image, SxImageAlphaByte* alpha) {
    if (!image || !image->pixels || !alpha || !alpha->pixels || alpha->width != image->width ||
        alpha->height != image->height)
        return;
    SxRgbaBytes* px = image->pixels;
    SxAlphaByte* a = alpha->pixels;
    ParallelRanges(image->pixelCount(), 1 << 16, [px, a](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            a[i] = px[i].alpha;
            px[i].alpha = 255;
        }
    });
}

void MultiplyAlpha(SxImageRgbaBytes* image, const SxImageAlphaByte* coverage, int32_t firstRow) {
    if (!image || !image->pixels || !coverage || !coverage->pixels ||
        coverage->width != image->width || firstRow < 0 ||
        int64_t(firstRow) + image->height > coverage->height)
        return;
    const int32_t w = image->width;
    ParallelRanges(image->height, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* row = image->GetRowPtr(int(y));
            const SxAlphaByte* c = coverage->GetRowPtr(firstRow + int(y));
            for (int32_t x = 0; x < w; ++x) {
                // alpha * c / 255 rounded to nearest, exact for all byte pairs.
                const unsigned t = unsigned(row[x].alpha) * c[x] + 128;
                row[x].alpha = uint8_t((t + (t >> 8)) >> 8);
            }
        }
    });
}

void SxImageRgbaBytes::Blend(const SxImageRgbaBytes* source, float f) {
    if (!source || !source->pixels || !pixels)
        return;
    // A smaller source blends only the pixels it has (running index).
    int64_t n = std::min(pixelCount(), source->pixelCount());
    SxRgbaBytes* d = pixels;
    const SxRgbaBytes* s = source->pixels;
    RunRanges(n, [d, s, f](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i)
            d[i] = BlendPixelFast(d[i], s[i], f);
    });
}

namespace {

// A colour merged over an opaque pixel: the merged alpha is 255 and each
// channel is MergePixel's (d * (255 - ea) + c * ea) / 255 + 0.5 in double,
// truncated. For these whole numbers that is exactly the integer
// (d * (255 - ea) + c * ea + 127) / 255: the double sum is never within
// 1/510 of a whole number, far beyond its rounding error (checked for all
// 2^24 triples in the tests).
inline uint8_t OpaqueMergeChannel(unsigned d, unsigned c, unsigned ea) {
    return uint8_t((d * (255 - ea) + c * ea + 127) / 255);
}

#if defined(__SSE2__)
// The same for four opaque pixels at once, in 16-bit lanes (every sum fits:
// at most 255 * 255 + 127); x / 255 is (x * 32897) >> 23 for every 16-bit x.
// `colour` holds the colour's channels in 16-bit lanes for two pixels, with
// 255 in the alpha lanes so that the alpha stays 255.
inline void MergeFourOpaque(SxRgbaBytes* px, uint32_t effective4, __m128i colour) {
    const __m128i z = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(127);
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    // e0 e0 e0 e0 e1 e1 e1 e1 e2 ... as bytes, then in 16-bit lanes.
    __m128i e = _mm_cvtsi32_si128(int(effective4));
    e = _mm_unpacklo_epi8(e, e);
    e = _mm_unpacklo_epi16(e, e);
    auto merge = [&](__m128i d, __m128i ea) {
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, ea)), _mm_mullo_epi16(colour, ea)),
            half);
        return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(short(32897))), 7);
    };
    const __m128i low =
        merge(_mm_unpacklo_epi8(four, z), _mm_unpacklo_epi8(e, z)); // pixels 0 and 1
    const __m128i high =
        merge(_mm_unpackhi_epi8(four, z), _mm_unpackhi_epi8(e, z)); // pixels 2 and 3
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(low, high));
}
#endif

// The table of a colour merged over pixels of alpha `shared` (see Merge),
// from the few kept or made by `fill` (4 x 256 x 256 bytes: alpha, red,
// green, blue by mask value, then by channel value).
template <class Fill>
std::shared_ptr<const std::vector<uint8_t>> SharedAlphaMergeTable(uint8_t shared,
                                                                  SxRgbaBytes colour, Fill fill) {
    struct Kept {
        uint64_t key = 0;
        std::shared_ptr<const std::vector<uint8_t>> table;
    };
    static std::mutex lock;
    static Kept kept[4];
    static unsigned nextSlot = 0;
    const uint64_t key = uint64_t(1) << 40 | uint64_t(shared) << 32 | uint64_t(colour.alpha) << 24 |
                         uint64_t(colour.red) << 16 | uint64_t(colour.green) << 8 | colour.blue;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const Kept& k : kept)
            if (k.key == key)
                return k.table;
    }
    auto made = std::make_shared<std::vector<uint8_t>>(4 * 256 * 256);
    fill(made->data());
    std::lock_guard<std::mutex> hold(lock);
    kept[nextSlot] = Kept{key, made};
    nextSlot = (nextSlot + 1) % 4;
    return made;
}

} // namespace

void SxImageRgbaBytes::Merge(SxRgbaBytes colour, const SxImageAlphaByte* mask) {
    if (!mask || !mask->pixels || !pixels)
        return;
    const float k = float(colour.alpha) / 255.0f;
    // Pixels outside a smaller mask are left alone.
    int w = IMin(width, mask->width);
    int h = IMin(height, mask->height);
    if (w <= 0 || h <= 0)
        return;
    const MergeAlphaTable& table = GetMergeAlphaTable();
    // The effective alpha of every mask value, by the formula MergeMasked uses.
    uint8_t effective[256];
    for (int m = 0; m < 256; ++m)
        effective[m] = uint8_t(int(float(m) * k));
    auto mergeOne = [&](SxRgbaBytes& p, SxAlphaByte m) {
        const SxRgbaBytes d = p;
        if (d.alpha != 255) {
            p = MergeMasked(d, colour, m, k, table);
            return;
        }
        const unsigned ea = effective[m];
        p = SxRgbaBytes{255, OpaqueMergeChannel(d.red, colour.red, ea),
                        OpaqueMergeChannel(d.green, colour.green, ea),
                        OpaqueMergeChannel(d.blue, colour.blue, ea)};
    };
    // A picture whose pixels all share one alpha below 255 (a tone step can
    // leave every pixel at 254) would take the double-precision merge at
    // every pixel. For that alpha each channel's result depends only on the
    // mask value and the channel's own value, so the merge itself fills a
    // table of them (all 256 x 256 pairs, one call per pair) and those pixels
    // read it; pixels of any other alpha still take the merge. Building costs
    // about as much as merging 65,536 pixels, so a few recent tables are
    // kept: the bands of one render, and the renders of a drag, share them.
    const uint8_t shared = GetRowPtr(0)[0].alpha;
    std::shared_ptr<const std::vector<uint8_t>> sharedTable;
    if (shared != 255 && int64_t(w) * h >= 16384)
        sharedTable = SharedAlphaMergeTable(shared, colour, [&](uint8_t* t) {
            ParallelRanges(256, 16, [&](int64_t b, int64_t e) {
                for (int64_t m = b; m < e; ++m)
                    for (int d = 0; d < 256; ++d) {
                        const SxRgbaBytes r =
                            MergeMasked(SxRgbaBytes{shared, uint8_t(d), uint8_t(d), uint8_t(d)},
                                        colour, SxAlphaByte(m), k, table);
                        uint8_t* at = t + (m * 256 + d) * 4;
                        at[0] = r.alpha;
                        at[1] = r.red;
                        at[2] = r.green;
                        at[3] = r.blue;
                    }
            });
        });
    // The pixel merged by the shared alpha's table.
    auto mergeShared = [&](SxRgbaBytes& p, SxAlphaByte m) {
        const uint8_t* row = sharedTable->data() + size_t(m) * 256 * 4;
        p = SxRgbaBytes{row[p.red * 4], row[p.red * 4 + 1], row[p.green * 4 + 2],
                        row[p.blue * 4 + 3]};
    };
#if defined(__SSE2__)
    const __m128i colourLanes = _mm_set_epi16(colour.blue, colour.green, colour.red, 255,
                                              colour.blue, colour.green, colour.red, 255);
    const __m128i sharedAlpha = _mm_set1_epi32(shared);
#endif
    RunRows(h, w, [&](int64_t b, int64_t e) {
        for (int64_t y = b; y < e; ++y) {
            SxRgbaBytes* row = GetRowPtr(int(y));
            const SxAlphaByte* m = mask->GetRowPtr(int(y));
            int x = 0;
#if defined(__SSE2__)
            for (; x + 4 <= w; x += 4) {
                if (FourOpaque(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)))) {
                    const uint32_t effective4 =
                        uint32_t(effective[m[x]]) | uint32_t(effective[m[x + 1]]) << 8 |
                        uint32_t(effective[m[x + 2]]) << 16 | uint32_t(effective[m[x + 3]]) << 24;
                    MergeFourOpaque(row + x, effective4, colourLanes);
                } else if (sharedTable &&
                           _mm_movemask_epi8(_mm_cmpeq_epi32(
                               _mm_and_si128(
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)),
                                   _mm_set1_epi32(0xFF)),
                               sharedAlpha)) == 0xFFFF) {
                    for (int i = x; i < x + 4; ++i)
                        mergeShared(row[i], m[i]);
                } else {
                    for (int i = x; i < x + 4; ++i)
                        mergeOne(row[i], m[i]);
                }
            }
#endif
            for (; x < w; ++x) {
                if (sharedTable && row[x].alpha == shared)
                    mergeShared(row[x], m[x]);
                else
                    mergeOne(row[x], m[x]);
            }
        }
    });
}

void SxImageRgbaBytes::Merge(const SxImageRgbaBytes* source, const SxRect* rect) {
    if (!source || !source->pixels || !pixels)
        return;
    int x0 = 0, y0 = 0;
    int x1 = width, y1 = height; // exclusive
    if (rect) {
        // Rows from (int)top while y <= bottom, columns likewise: right and
        // bottom are inclusive and compared in float.
        x0 = TruncInt(rect->left);
        y0 = TruncInt(rect->top);
        x1 = InclusiveEnd(x0, rect->right);
        y1 = InclusiveEnd(y0, rect->bottom);
    }
    // The region is clipped to both buffers so that no caller can make the
    // merge read or write outside memory.
    x0 = IMax(x0, 0);
    y0 = IMax(y0, 0);
    x1 = IMin(x1, IMin(width, source->width));
    y1 = IMin(y1, IMin(height, source->height));
    if (x1 <= x0 || y1 <= y0)
        return;
    const MergeAlphaTable& table = GetMergeAlphaTable();
    RunRows(y1 - y0, x1 - x0, [&](int64_t b, int64_t e) {
        for (int64_t y = y0 + b; y < y0 + e; ++y) {
            SxRgbaBytes* d = GetRowPtr(int(y));
            const SxRgbaBytes* s = source->GetRowPtr(int(y));
            for (int x = x0; x < x1; ++x)
                d[x] = MergePixel(d[x], s[x], table);
        }
    });
}

// ---------------------------------------------------------------------------
// SxImageAlphaByte

namespace {
SxAlphaByte* AllocateValues(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return nullptr;
    void* values = std::calloc(size_t(w), size_t(h));
    AdviseLargePages(values, size_t(w) * size_t(h));
    return static_cast<SxAlphaByte*>(values);
}
} // namespace

SxImageAlphaByte::SxImageAlphaByte(int32_t w, int32_t h) {
    pixels = AllocateValues(w, h);
    if (pixels) {
        width = w;
        height = h;
    }
}

SxImageAlphaByte::SxImageAlphaByte(const SxImageRgbaBytes* source)
    : SxImageAlphaByte(source && source->pixels ? source->width : 0,
                       source && source->pixels ? source->height : 0) {
    if (!pixels)
        return;
    SxAlphaByte* d = pixels;
    const SxRgbaBytes* s = source->pixels;
    RunRanges(int64_t(width) * height,
              [d, s](int64_t b, int64_t e) { GreysOfRow(d + b, s + b, e - b); });
}

SxImageAlphaByte::~SxImageAlphaByte() {
    std::free(pixels);
    pixels = nullptr;
}

void SxImageAlphaByte::Copy(const SxImageAlphaByte* source) {
    if (!source || !source->pixels || !pixels || source == this)
        return;
    if (source->width == width && source->height == height) {
        SxAlphaByte* d = pixels;
        const SxAlphaByte* s = source->pixels;
        RunRanges(int64_t(width) * height,
                  [d, s](int64_t b, int64_t e) { std::memcpy(d + b, s + b, size_t(e - b)); });
        return;
    }
    int w = IMin(width, source->width);
    int h = IMin(height, source->height);
    if (w <= 0 || h <= 0)
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(GetRowPtr(y), source->GetRowPtr(y), size_t(w));
}
