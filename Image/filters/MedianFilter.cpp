#include "MedianFilter.h"

#include "Parallel.h"
#include "Progress.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTROVA_MEDIAN_X86 1
#endif

namespace {

constexpr int kMaxRadius = 127;            // (2r+1)^2 must stay below 2^16
constexpr uint64_t kHistogramBytes = 544;  // 16 coarse + 256 fine counters of 2 bytes
constexpr uint64_t kMedianBudget = 524288; // column histogram bytes per stripe and channel

// ---------------------------------------------------------------------------
// The 16-counter arithmetic, in two forms that give the same bytes.

// Plain loops, one counter at a time.
struct ScalarOps {
    static void add(const uint16_t* x, uint16_t* y) {
        for (int i = 0; i < 16; ++i)
            y[i] = uint16_t(y[i] + x[i]);
    }
    static void sub(const uint16_t* x, uint16_t* y) {
        for (int i = 0; i < 16; ++i)
            y[i] = uint16_t(y[i] - x[i]);
    }
    // y = x * m, modulo 2^16: the same as m additions of x to zero.
    static void scale(const uint16_t* x, int m, uint16_t* y) {
        for (int i = 0; i < 16; ++i)
            y[i] = uint16_t(x[i] * m);
    }
    static void clear(uint16_t* y) {
        for (int i = 0; i < 16; ++i)
            y[i] = 0;
    }
    // The first index at which the running sum of h exceeds thr (16 when none
    // does); `before` receives the sum of the counters ahead of it.
    static int find(const uint16_t* h, unsigned thr, unsigned& before) {
        unsigned sum = 0;
        int i = 0;
        for (; i < 16; ++i) {
            if (sum + h[i] > thr)
                break;
            sum += h[i];
        }
        before = sum;
        return i;
    }
};

// 16 counters as one 256-bit value: the compiler emits one AVX2 instruction
// per operation inside a function built for AVX2, two aligned SSE2
// instructions elsewhere. Every run of 16 counters is 32-byte aligned.
typedef uint16_t Counters __attribute__((vector_size(32)));

struct VectorOps {
    static inline __attribute__((always_inline)) void add(const uint16_t* x, uint16_t* y) {
        *reinterpret_cast<Counters*>(y) += *reinterpret_cast<const Counters*>(x);
    }
    static inline __attribute__((always_inline)) void sub(const uint16_t* x, uint16_t* y) {
        *reinterpret_cast<Counters*>(y) -= *reinterpret_cast<const Counters*>(x);
    }
    static inline __attribute__((always_inline)) void scale(const uint16_t* x, int m, uint16_t* y) {
        *reinterpret_cast<Counters*>(y) = *reinterpret_cast<const Counters*>(x) * uint16_t(m);
    }
    static inline __attribute__((always_inline)) void clear(uint16_t* y) {
        *reinterpret_cast<Counters*>(y) = Counters{};
    }
#if KESTROVA_MEDIAN_X86
    // Prefix sums of both halves in registers, a saturating compare against
    // thr, and the count of sums not above it. The counts of a kernel never
    // exceed (2r+1)^2 < 2^16, so the sums do not wrap and rise monotonically.
    static inline __attribute__((always_inline)) int find(const uint16_t* h, unsigned thr,
                                                          unsigned& before) {
        __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(h));
        __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(h + 8));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
        __m128i carry = _mm_shufflehi_epi16(lo, 0xFF);
        carry = _mm_unpackhi_epi64(carry, carry);
        hi = _mm_add_epi16(hi, carry);
        const __m128i t = _mm_set1_epi16(short(thr));
        const __m128i zero = _mm_setzero_si128();
        const __m128i notAboveLo = _mm_cmpeq_epi16(_mm_subs_epu16(lo, t), zero);
        const __m128i notAboveHi = _mm_cmpeq_epi16(_mm_subs_epu16(hi, t), zero);
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(notAboveLo, notAboveHi)));
        const int k = __builtin_ctz(~mask); // bit 16 of ~mask is always set
        alignas(16) uint16_t sums[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), hi);
        before = k > 0 ? sums[k - 1] : 0;
        return k;
    }
#else
    static int find(const uint16_t* h, unsigned thr, unsigned& before) {
        return ScalarOps::find(h, thr, before);
    }
#endif
};

#if KESTROVA_MEDIAN_X86
// The search with all 16 sums in one 256-bit register. Only called from the
// stripe function built for AVX2, into which it is inlined.
struct Avx2Ops : VectorOps {
    static inline __attribute__((target("avx2"))) int find(const uint16_t* h, unsigned thr,
                                                           unsigned& before) {
        __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(h));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
        // Carry the low half's total into the high half.
        const __m256i last = _mm256_permute4x64_epi64(_mm256_shufflehi_epi16(x, 0xFF), 0x55);
        x = _mm256_add_epi16(x, _mm256_blend_epi32(_mm256_setzero_si256(), last, 0xF0));
        const __m256i notAbove = _mm256_cmpeq_epi16(
            _mm256_subs_epu16(x, _mm256_set1_epi16(short(thr))), _mm256_setzero_si256());
        const unsigned mask = unsigned(_mm256_movemask_epi8(notAbove));
        const int k = mask == 0xFFFFFFFFu ? 16 : __builtin_ctz(~mask) >> 1;
        alignas(32) uint16_t sums[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), x);
        before = k > 0 ? sums[k - 1] : 0;
        return k;
    }
};
#endif

// ---------------------------------------------------------------------------
// One stripe.

struct StripeArgs {
    const uint8_t* src;
    uint8_t* dst;
    int width; // columns of the stripe
    int height;
    int64_t srcStep;
    int64_t dstStep;
    int r;
    bool padLeft;
    bool padRight;
    uint16_t* coarse; // 16 * width * cn counters, 32-byte aligned
    uint16_t* fine;   // 256 * width * cn counters, 32-byte aligned
    int rowBegin;     // output rows rowBegin .. rowEnd - 1
    int rowEnd;
    int srcFirstRow = 0; // picture row that src's first row holds
    int dstFirstRow = 0; // picture row that dst's first row holds
};

// Bytes of column histograms a stripe of `columns` needs, rounded to 64.
size_t StripeBytes(int columns, int cn) {
    return (size_t(kHistogramBytes) * size_t(columns) * size_t(cn) + 63) & ~size_t(63);
}

// CN channels are filtered, the first CN of every PS bytes (src and dst point
// at the first channel to filter). One function on purpose: the hot pixel loop
// keeps its counters in registers, which a split into calls would cost.
template <class Ops, int CN, int PS>
inline __attribute__((always_inline)) void StripeCore(const StripeArgs& a) {
    const int n = a.width;
    const int h = a.height;
    const int r = a.r;
    const unsigned t = unsigned(2 * r * r + 2 * r);
    const size_t fineRow = size_t(n) * 16; // counters from one fine segment plane row to the next

    // coarse: column j, channel c at (j*CN + c)*16.
    // fine: channel c, segment k, column j at ((c*16 + k)*n + j)*16, so the
    // same segment of neighbouring columns lies side by side.
    uint16_t* const hc = a.coarse;
    uint16_t* const hf = a.fine;
    auto coarseOf = [&](int j, int c) { return hc + (size_t(j) * CN + c) * 16; };
    auto fineOf = [&](int c, int k, int j) { return hf + ((size_t(c) * 16 + k) * n + j) * 16; };
    // src may hold only the rows the windows of rowBegin .. rowEnd - 1 reach.
    auto srcRow = [&](int i) { return a.src + int64_t(i - a.srcFirstRow) * a.srcStep; };
    std::memset(hc, 0, size_t(16) * n * CN * sizeof(uint16_t));
    std::memset(hf, 0, size_t(256) * n * CN * sizeof(uint16_t));

    // Offset of value v inside a channel's fine block, less the column part.
    uint32_t fineOffset[256];
    for (int v = 0; v < 256; ++v)
        fineOffset[v] = uint32_t((v >> 4) * fineRow + (v & 15));
    uint16_t* fineChannel[CN];
    for (int c = 0; c < CN; ++c)
        fineChannel[c] = hf + size_t(c) * 16 * fineRow;

    auto countRow = [&](const uint8_t* row, int times) {
        for (int j = 0; j < n; ++j) {
            for (int c = 0; c < CN; ++c) {
                const int v = row[j * PS + c];
                coarseOf(j, c)[v >> 4] = uint16_t(coarseOf(j, c)[v >> 4] + times);
                uint16_t* f = fineChannel[c] + size_t(j) * 16 + fineOffset[v];
                *f = uint16_t(*f + times);
            }
        }
    };
    // The column windows as they stand just before row rowBegin: rows
    // rowBegin-r-1 .. rowBegin+r-1, edge rows repeated. From row 0 that is
    // row 0 r + 1 times and then rows 0 .. r-1. The counts are whole numbers,
    // so a band that starts here holds exactly what the walk from row 0 holds.
    {
        const int first = a.rowBegin - r - 1, last = a.rowBegin + r - 1;
        const int above = std::max(0, std::min(last, -1) - first + 1); // rows before 0, as row 0
        const int below = std::max(0, last - std::max(first, h) + 1);  // rows past the end
        if (above > 0)
            countRow(srcRow(0), above);
        for (int i = std::max(first, 0); i <= std::min(last, h - 1); ++i)
            countRow(srcRow(i), 1);
        if (below > 0)
            countRow(srcRow(h - 1), below);
    }

    alignas(32) uint16_t kernelCoarse[CN][16];
    alignas(32) uint16_t kernelFine[CN][16][16];
    int lastUpdate[CN][16];

    const int jBegin = a.padLeft ? 0 : r;
    const int jEnd = a.padRight ? n : n - r;

    for (int i = a.rowBegin; i < a.rowEnd; ++i) {
        // Each column histogram slides down one row just before the row's
        // kernel first reads it (the kernel only ever reads columns up to
        // j + r), so the two walks over the histograms become one and the
        // column is still in cache when the kernel adds it.
        const uint8_t* out = srcRow(std::max(0, i - r - 1));
        const uint8_t* in = srcRow(std::min(h - 1, i + r));
        int slid = 0; // columns already brought to row i
        auto slideTo = [&](int end) {
            for (; slid < end; ++slid) {
                const int j = slid;
                for (int c = 0; c < CN; ++c) {
                    // No test for vo == vi: a branch here mispredicts on photos,
                    // and the four updates cancel out when the values agree.
                    const int vo = out[j * PS + c];
                    const int vi = in[j * PS + c];
                    uint16_t* col = coarseOf(j, c);
                    uint16_t* f = fineChannel[c] + size_t(j) * 16;
                    --col[vo >> 4];
                    --f[fineOffset[vo]];
                    ++col[vi >> 4];
                    ++f[fineOffset[vi]];
                }
            }
        };

        // Kernel at the start of the row.
        slideTo(std::max(1, a.padLeft ? r : 2 * r));
        for (int c = 0; c < CN; ++c) {
            Ops::clear(kernelCoarse[c]);
            for (int k = 0; k < 16; ++k)
                lastUpdate[c][k] = 0;
            if (a.padLeft)
                Ops::scale(coarseOf(0, c), r, kernelCoarse[c]);
            for (int j = 0; j < (a.padLeft ? r : 2 * r); ++j)
                Ops::add(coarseOf(j, c), kernelCoarse[c]);
            for (int k = 0; k < 16; ++k)
                Ops::scale(fineOf(c, k, 0), 2 * r + 1, kernelFine[c][k]);
        }

        uint8_t* dstRow = a.dst + int64_t(i - a.dstFirstRow) * a.dstStep;
        for (int j = jBegin; j < jEnd; ++j) {
            slideTo(std::min(j + r, n - 1) + 1);
            for (int c = 0; c < CN; ++c) {
                uint16_t* kc = kernelCoarse[c];
                Ops::add(coarseOf(std::min(j + r, n - 1), c), kc);

                unsigned before = 0;
                const int k = Ops::find(kc, t, before);
                assert(k < 16);

                uint16_t* segment = kernelFine[c][k];
                int& luc = lastUpdate[c][k];
                if (luc <= j - r) {
                    // Stale: rebuild from the 2r + 1 columns of the window.
                    Ops::clear(segment);
                    for (luc = j - r; luc < std::min(j + r + 1, n); ++luc)
                        Ops::add(fineOf(c, k, std::max(luc, 0)), segment);
                    for (; luc < j + r + 1; ++luc)
                        Ops::add(fineOf(c, k, n - 1), segment);
                } else {
                    for (; luc < j + r + 1; ++luc) {
                        Ops::sub(fineOf(c, k, std::max(luc - 2 * r - 1, 0)), segment);
                        Ops::add(fineOf(c, k, std::min(luc, n - 1)), segment);
                    }
                }

                Ops::sub(coarseOf(std::max(j - r, 0), c), kc);

                unsigned unused = 0;
                const int b = Ops::find(segment, t - before, unused);
                assert(b < 16);
                dstRow[j * PS + c] = uint8_t(16 * k + b);
            }
        }
        slideTo(n); // every column enters the next row at row i
    }
}

using StripeFn = void (*)(const StripeArgs&);

template <int CN, int PS = CN> void StripePortable(const StripeArgs& a) {
    StripeCore<ScalarOps, CN, PS>(a);
}
template <int CN, int PS = CN> void StripeVector(const StripeArgs& a) {
    StripeCore<VectorOps, CN, PS>(a);
}
#if KESTROVA_MEDIAN_X86
template <int CN, int PS = CN>
__attribute__((target("avx2"))) void StripeAvx2(const StripeArgs& a) {
    StripeCore<Avx2Ops, CN, PS>(a);
}
#endif

bool Supported(MedianKernel kind) {
    switch (kind) {
    case MedianKernel::Automatic:
    case MedianKernel::Portable:
        return true;
#if KESTROVA_MEDIAN_X86
    case MedianKernel::Sse2:
        return true;
    case MedianKernel::Avx2:
        return __builtin_cpu_supports("avx2");
#else
    case MedianKernel::Sse2:
    case MedianKernel::Avx2:
        return false;
#endif
    }
    return false;
}

MedianKernel Resolve(MedianKernel kind) {
    if (kind != MedianKernel::Automatic)
        return kind;
    if (Supported(MedianKernel::Avx2))
        return MedianKernel::Avx2;
    if (Supported(MedianKernel::Sse2))
        return MedianKernel::Sse2;
    return MedianKernel::Portable;
}

std::atomic<MedianKernel> g_kernel{MedianKernel::Automatic};

// cn channels of pixels `ps` bytes apart: ps == cn, or 3 of 4 (the colour
// channels of a picture whose alpha needs no filtering).
StripeFn StripeFunction(int cn, int ps) {
    const MedianKernel kind = Resolve(g_kernel.load(std::memory_order_relaxed));
    const int i = ps == cn ? cn - 1 : 4;
    static const StripeFn portable[5] = {StripePortable<1>, StripePortable<2>, StripePortable<3>,
                                         StripePortable<4>, StripePortable<3, 4>};
    static const StripeFn vector[5] = {StripeVector<1>, StripeVector<2>, StripeVector<3>,
                                       StripeVector<4>, StripeVector<3, 4>};
#if KESTROVA_MEDIAN_X86
    static const StripeFn avx2[5] = {StripeAvx2<1>, StripeAvx2<2>, StripeAvx2<3>, StripeAvx2<4>,
                                     StripeAvx2<3, 4>};
    if (kind == MedianKernel::Avx2)
        return avx2[i];
#endif
    if (kind == MedianKernel::Sse2)
        return vector[i];
    return portable[i];
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint16_t, FreeDeleter>;

// Column histograms for one stripe of up to `columns` columns, or null.
Block AllocateStripe(int columns, int cn) {
    return Block(static_cast<uint16_t*>(std::aligned_alloc(64, StripeBytes(columns, cn))));
}

bool ValidArgs(const unsigned char* src, const unsigned char* dst, int width, int height,
               int src_step, int dst_step, int cn) {
    if (!src || !dst || width <= 0 || height <= 0 || cn < 1 || cn > 4)
        return false;
    const int64_t rowBytes = int64_t(width) * cn;
    return std::abs(int64_t(src_step)) >= rowBytes && std::abs(int64_t(dst_step)) >= rowBytes;
}

// Radius 0: the median of one value is the value.
void CopyRows(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
              int dst_step, int cn) {
    for (int y = 0; y < height; ++y)
        std::memmove(dst + int64_t(y) * dst_step, src + int64_t(y) * src_step, size_t(width) * cn);
}

struct Stripe {
    int first;
    int columns;
    bool padLeft;
    bool padRight;
};

} // namespace

int MedianRadius(int width, int height, int radius) {
    if (width <= 0 || height <= 0)
        return 0;
    return std::max(0, std::min({radius, kMaxRadius, (width - 1) / 2, (height - 1) / 2}));
}

// Callers' runs need not be 32-byte aligned: copied through registers.
void histogram_add(const uint16_t x[16], uint16_t y[16]) {
    Counters a, b;
    std::memcpy(&a, x, sizeof a);
    std::memcpy(&b, y, sizeof b);
    b += a;
    std::memcpy(y, &b, sizeof b);
}
void histogram_sub(const uint16_t x[16], uint16_t y[16]) {
    Counters a, b;
    std::memcpy(&a, x, sizeof a);
    std::memcpy(&b, y, sizeof b);
    b -= a;
    std::memcpy(y, &b, sizeof b);
}

bool SetMedianKernel(MedianKernel kind) {
    if (!Supported(kind))
        return false;
    g_kernel.store(kind, std::memory_order_relaxed);
    return true;
}

MedianKernel ActiveMedianKernel() {
    return Resolve(g_kernel.load(std::memory_order_relaxed));
}

bool ctmf_helper(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
                 int dst_step, int r, int cn, bool pad_left, bool pad_right) {
    if (!ValidArgs(src, dst, width, height, src_step, dst_step, cn))
        return false;
    r = MedianRadius(width, height, r);
    Block block = AllocateStripe(width, cn);
    if (!block)
        return false;
    uint16_t* coarse = block.get();
    StripeArgs a{src,
                 dst,
                 width,
                 height,
                 src_step,
                 dst_step,
                 r,
                 pad_left,
                 pad_right,
                 coarse,
                 coarse + size_t(16) * width * cn,
                 0,
                 height};
    StripeFunction(cn, cn)(a);
    return true;
}

namespace {

// How ctmf cuts the work for the workers: the width into stripes, each run of
// output rows into row bands per stripe, and the histogram blocks the workers
// share. The bytes do not depend on the cut.
class Pieces {
  public:
    Pieces(int width, int r, int cn, uint64_t memsize)
        : m_r(r), m_cn(cn), m_threads(uint64_t(WorkerThreads())) {
        // Stripes whose column histograms fit the budget. A budget smaller
        // than 2r + 1 columns cannot be met; the whole width is then one stripe.
        const uint64_t span = uint64_t(width - 2 * r);
        const uint64_t budgetColumns = memsize / kHistogramBytes;
        uint64_t stripes = 1;
        if (budgetColumns > uint64_t(2 * r)) {
            const uint64_t usable = budgetColumns - uint64_t(2 * r);
            stripes = (span + usable - 1) / usable;
        }
        // More stripes than the budget asks for keep every worker busy: a
        // whole multiple of the thread count, as long as each stripe still
        // adds a fair number of columns of its own.
        const uint64_t widest = std::max<uint64_t>(1, span / uint64_t(std::max(64, 2 * r)));
        if (m_threads > 1) {
            const uint64_t wanted = (stripes + m_threads - 1) / m_threads * m_threads;
            stripes = std::max(stripes, std::min(wanted, widest));
        }
        stripes = std::min<uint64_t>(stripes, span);

        // Equal stripes overlapping by 2r; the last one takes the rest when
        // what would remain after it is narrower than 2r + 1.
        const int size = int((uint64_t(width) + stripes * 2 * r - 2 * r + stripes - 1) / stripes);
        for (int i = 0;; i += size - 2 * r) {
            int columns = size;
            const int next = i + size - 2 * r;
            if (next >= width || width - next < 2 * r + 1)
                columns = width - i;
            m_layout.push_back(Stripe{i, columns, i == 0, i + columns == width});
            if (i + columns == width)
                break;
        }
        for (const Stripe& s : m_layout)
            m_widestStripe = std::max(m_widestStripe, s.columns);
    }

    // One block of histograms per concurrent worker for runs of up to `rows`
    // output rows, all obtained now, so that a shortage shows before any
    // output is written.
    bool reserve(int rows) {
        const size_t slots = std::min(tasks(rows), size_t(m_threads));
        while (m_pool.size() < slots) {
            Block b = AllocateStripe(m_widestStripe, m_cn);
            if (!b)
                return false;
            m_pool.push_back(std::move(b));
        }
        return true;
    }

    // Output rows rowBegin .. rowEnd - 1 of a picture `height` rows tall. src
    // holds picture rows from srcFirstRow on, at least every row their
    // windows reach; dst holds picture rows from dstFirstRow on.
    // skipFirst: channel 0 is left as it is and only the others are
    // filtered (for a channel that holds one value wherever the windows
    // reach, whose median is that value).
    void run(const uint8_t* src, int srcFirstRow, int64_t srcStep, uint8_t* dst, int dstFirstRow,
             int64_t dstStep, int height, int rowBegin, int rowEnd, bool skipFirst = false) {
        const int rows = rowEnd - rowBegin;
        const int bands = bandsFor(rows);
        const size_t tasks = m_layout.size() * size_t(bands);
        const int ps = m_cn;
        const int cn = skipFirst ? m_cn - 1 : m_cn;
        if (skipFirst) {
            ++src;
            ++dst;
        }
        const StripeFn stripe = StripeFunction(cn, ps);
        ParallelRanges(int64_t(tasks), 1, [&](int64_t t0, int64_t t1) {
            Block block = take();
            for (int64_t t = t0; t < t1; ++t) {
                const Stripe& st = m_layout[size_t(t) / size_t(bands)];
                const int band = int(size_t(t) % size_t(bands));
                uint16_t* coarse = block.get();
                StripeArgs a{src + int64_t(st.first) * ps,
                             dst + int64_t(st.first) * ps,
                             st.columns,
                             height,
                             srcStep,
                             dstStep,
                             m_r,
                             st.padLeft,
                             st.padRight,
                             coarse,
                             coarse + size_t(16) * st.columns * cn,
                             rowBegin + int(int64_t(rows) * band / bands),
                             rowBegin + int(int64_t(rows) * (band + 1) / bands),
                             srcFirstRow,
                             dstFirstRow};
                stripe(a);
            }
            give(std::move(block));
        });
    }

  private:
    // Row bands within each stripe give the scheduler smaller pieces (a few
    // per thread) so that a worker delayed by other load holds up little.
    // Each band rebuilds its column histograms from the 2r + 1 rows around
    // its first row, so bands stay many times taller than that.
    int bandsFor(int rows) const {
        if (m_threads <= 1)
            return 1;
        const uint64_t wantedTasks = m_threads * 4;
        const uint64_t perStripe = (wantedTasks + m_layout.size() - 1) / m_layout.size();
        const int minRows = std::max(64, 8 * (2 * m_r + 1));
        return int(std::clamp<uint64_t>(perStripe, 1, std::max(1, rows / minRows)));
    }
    size_t tasks(int rows) const { return m_layout.size() * size_t(bandsFor(rows)); }

    Block take() {
        std::unique_lock<std::mutex> lock(m_poolLock);
        Block block;
        while (!block) {
            if (!m_pool.empty()) {
                block = std::move(m_pool.back());
                m_pool.pop_back();
            } else {
                // More workers than blocks (the thread count changed under
                // us): a new block, or the next one another worker returns.
                block = AllocateStripe(m_widestStripe, m_cn);
                if (!block)
                    m_returned.wait(lock);
            }
        }
        return block;
    }
    void give(Block block) {
        {
            std::lock_guard<std::mutex> lock(m_poolLock);
            m_pool.push_back(std::move(block));
        }
        m_returned.notify_one();
    }

    int m_r;
    int m_cn;
    uint64_t m_threads;
    std::vector<Stripe> m_layout;
    int m_widestStripe = 0;
    std::vector<Block> m_pool;
    std::mutex m_poolLock;
    std::condition_variable m_returned;
};

// Whether byte 0 of all `pixels` 4-byte pixels is the same (an opaque
// picture's alpha). Written without early exit so that it vectorises.
bool FirstChannelIsConstant(const uint8_t* p, size_t pixels) {
    const uint8_t v = p[0];
    uint8_t differ = 0;
    for (size_t i = 0; i < pixels; ++i)
        differ |= uint8_t(p[i * 4] ^ v);
    return differ == 0;
}

// The band copy of the in-place filter holds about this many bytes of rows
// when no band height is asked for: a small part of a photo of many
// megapixels, and the whole of a preview-sized picture.
constexpr int64_t kBandCopyBytes = int64_t(16) << 20;

// Filters `data` in place, one band of rows after another. A band's windows
// reach r + 1 rows above it, which earlier bands have overwritten, and r rows
// below it, which are still untouched; so the band is filtered from a copy of
// rows y0 - r - 1 .. y1 + r - 1 (clipped to the picture) whose upper rows are
// carried over from the previous band's copy. The copy is at most
// bandRows + 2r + 1 rows whatever the picture's height; the workers share
// each band's stripes and row pieces. r >= 1, already reduced to the picture.
bool FilterInPlace(uint8_t* data, int width, int height, int64_t step, int r, int cn,
                   uint64_t memsize, int bandRows) {
    const int64_t rowBytes = int64_t(width) * cn;
    if (bandRows <= 0)
        bandRows = int(std::clamp<int64_t>(kBandCopyBytes / rowBytes, std::max(64, 8 * (2 * r + 1)),
                                           int64_t(height)));
    bandRows = std::min(bandRows, height);
    const int capacity = std::min(height, bandRows + 2 * r + 1);

    Block copyBlock(static_cast<uint16_t*>(std::malloc(size_t(rowBytes) * size_t(capacity))));
    if (!copyBlock)
        return false;
    Pieces pieces(width, r, cn, memsize);
    if (!pieces.reserve(bandRows))
        return false;
    auto* copy = reinterpret_cast<uint8_t*>(copyBlock.get());
    // Per row of four channels: its one alpha value, or -1 when it holds more.
    std::unique_ptr<int16_t[]> rowAlpha;
    if (cn == 4) {
        rowAlpha.reset(new (std::nothrow) int16_t[size_t(height)]);
        if (!rowAlpha)
            return false;
    }

    // A full-size render for a save reports the bands and stops between
    // them once the save is cancelled (the picture is thrown away then).
    WorkProgress* progress = CurrentWorkProgress();
    if (progress)
        progress->expect(height);

    int first = 0, last = -1; // picture rows the copy holds
    for (int y0 = 0; y0 < height; y0 += bandRows) {
        if (progress && progress->cancelled())
            return true;
        const int y1 = std::min(height, y0 + bandRows);
        const int from = std::max(0, y0 - r - 1);
        const int to = std::min(height - 1, y1 + r - 1);
        // Rows from .. last hold input only in the copy now (those above y0)
        // or in both; the rows past last are still untouched in the picture.
        int kept = 0;
        if (last >= from) {
            kept = last - from + 1;
            std::memmove(copy, copy + int64_t(from - first) * rowBytes, size_t(kept * rowBytes));
        }
        const int fresh = from + kept;
        ParallelRanges(to - fresh + 1, 16, [&](int64_t begin, int64_t end) {
            for (int i = fresh + int(begin); i < fresh + int(end); ++i) {
                uint8_t* row = copy + int64_t(i - from) * rowBytes;
                std::memcpy(row, data + int64_t(i) * step, size_t(rowBytes));
                if (rowAlpha)
                    rowAlpha[i] = FirstChannelIsConstant(row, size_t(width)) ? row[0] : -1;
            }
        });
        first = from;
        last = to;
        bool oneAlpha = bool(rowAlpha);
        for (int i = from; oneAlpha && i <= to; ++i)
            oneAlpha = rowAlpha[i] >= 0 && rowAlpha[i] == rowAlpha[from];
        pieces.run(copy, from, rowBytes, data, 0, step, height, y0, y1, oneAlpha);
        if (progress)
            progress->advance(y1 - y0);
    }
    return true;
}

} // namespace

bool ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
          int dst_step, int r, int cn, uint64_t memsize) {
    if (!ValidArgs(src, dst, width, height, src_step, dst_step, cn))
        return false;
    r = MedianRadius(width, height, r);
    if (r == 0) {
        if (src != dst)
            CopyRows(src, dst, width, height, src_step, dst_step, cn);
        return true;
    }
    if (src == dst && src_step == dst_step)
        return FilterInPlace(dst, width, height, dst_step, r, cn, memsize, 0);

    // The same rows laid out with another step: work from a full copy.
    Block sourceCopy;
    if (src == dst) {
        const int64_t rowBytes = int64_t(width) * cn;
        sourceCopy.reset(static_cast<uint16_t*>(std::malloc(size_t(rowBytes * height))));
        if (!sourceCopy)
            return false;
        auto* copy = reinterpret_cast<unsigned char*>(sourceCopy.get());
        CopyRows(src, copy, width, height, src_step, int(rowBytes), cn);
        src = copy;
        src_step = int(rowBytes);
    }

    Pieces pieces(width, r, cn, memsize);
    if (!pieces.reserve(height))
        return false;
    pieces.run(src, 0, src_step, dst, 0, dst_step, height, 0, height);
    return true;
}

bool MedianFilter(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, int32_t radius) {
    if (!source || !destination || !source->pixels || !destination->pixels)
        return true;
    const int width = std::min(source->width, destination->width);
    const int height = std::min(source->height, destination->height);
    if (width <= 0 || height <= 0)
        return true;
    const auto* src = reinterpret_cast<const unsigned char*>(source->GetRowPtr(0));
    auto* dst = reinterpret_cast<unsigned char*>(destination->GetRowPtr(0));
    return ctmf(src, dst, width, height, source->width * 4, destination->width * 4, radius, 4,
                kMedianBudget);
}

bool MedianFilterInPlace(SxImageRgbaBytes* image, int32_t radius, int bandRows) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return true;
    const int r = MedianRadius(image->width, image->height, radius);
    if (r == 0)
        return true;
    auto* data = reinterpret_cast<unsigned char*>(image->GetRowPtr(0));
    return FilterInPlace(data, image->width, image->height, int64_t(image->width) * 4, r, 4,
                         kMedianBudget, bandRows);
}

// ---------------------------------------------------------------------------
// The median of a picture of palette indices.

struct PaletteMedian::Tables {
    // 16-lane registers of counts a column and the window keep (0 to 4).
    int registers = 0;
    // steps[e][g][l]: 1 when entry e counts at or below the value of lane l
    // of register g, else 0; what entry e adds to the counts of a column.
    alignas(32) uint16_t steps[kMostEntries][4][16] = {};
    // Per channel, the bits of its lanes in the compare masks: register g at
    // bits 32 * (g % 2) of word g / 2, two bits a lane, the lower one chosen.
    uint64_t select[4][2] = {};
    // Per channel, its values in ascending order; the k-th is the median when
    // k of its lanes hold counts not above the threshold.
    uint8_t values[4][16] = {};
};

namespace {

typedef uint16_t Lanes __attribute__((vector_size(32)));

// The lanes of w not above t, two bits a lane in lane order (the layout of a
// byte mask of the 32 bytes).
struct PortableCompare {
    static inline __attribute__((always_inline)) uint32_t notAbove(const Lanes& w, const Lanes& t) {
        uint32_t bits = 0;
        for (int l = 0; l < 16; ++l)
            if (w[l] <= t[l])
                bits |= 3u << (2 * l);
        return bits;
    }
    static inline __attribute__((always_inline)) int count(uint64_t bits) {
        return __builtin_popcountll(bits);
    }
};

#if KESTROVA_MEDIAN_X86
struct Sse2Compare {
    static inline __attribute__((always_inline)) uint32_t notAbove(const Lanes& w, const Lanes& t) {
        const auto* wp = reinterpret_cast<const __m128i*>(&w);
        const auto* tp = reinterpret_cast<const __m128i*>(&t);
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo =
            _mm_cmpeq_epi16(_mm_subs_epu16(_mm_load_si128(wp), _mm_load_si128(tp)), zero);
        const __m128i hi =
            _mm_cmpeq_epi16(_mm_subs_epu16(_mm_load_si128(wp + 1), _mm_load_si128(tp + 1)), zero);
        return uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16;
    }
    static inline __attribute__((always_inline)) int count(uint64_t bits) {
        return __builtin_popcountll(bits);
    }
};

struct Avx2Compare {
    static inline __attribute__((target("avx2,popcnt"))) uint32_t notAbove(const Lanes& w,
                                                                           const Lanes& t) {
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(&w));
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(&t));
        return uint32_t(_mm256_movemask_epi8(
            _mm256_cmpeq_epi16(_mm256_subs_epu16(x, y), _mm256_setzero_si256())));
    }
    static inline __attribute__((target("avx2,popcnt"))) int count(uint64_t bits) {
        return __builtin_popcountll(bits);
    }
};
#endif

struct PaletteJob {
    const PaletteMedian::Tables* tables;
    const uint8_t* indices; // the whole picture, `width` bytes a row
    int width;
    int height;
    int r;        // already reduced to the picture
    int rowBegin; // output rows rowBegin .. rowEnd - 1
    int rowEnd;
    int colBegin; // output columns colBegin .. colEnd - 1
    int colEnd;
    uint8_t* out; // picture row outFirstRow at out, outStep bytes apart
    int64_t outStep;
    int outFirstRow;
    Lanes* columns; // ColumnsFor(...) registers of scratch
};

// The columns a piece keeps counts for: r + 1 to the left of its output (the
// window of the column before the first is where it starts), r to the right.
int FirstColumn(int colBegin, int r) {
    return std::max(0, colBegin - r - 1);
}
int ColumnsFor(int colBegin, int colEnd, int width, int r) {
    return std::min(width, colEnd + r) - FirstColumn(colBegin, r);
}

template <class C, int R>
inline __attribute__((always_inline)) void PaletteCore(const PaletteJob& a) {
    const PaletteMedian::Tables& T = *a.tables;
    const int w = a.width, h = a.height, r = a.r;
    const int c0 = FirstColumn(a.colBegin, r);
    const int n = ColumnsFor(a.colBegin, a.colEnd, w, r);
    Lanes* const col = a.columns;
    const Lanes* const step = reinterpret_cast<const Lanes*>(T.steps); // entry e at e * 4
    auto rowAt = [&](int i) { return a.indices + int64_t(std::clamp(i, 0, h - 1)) * w + c0; };
    auto clampColumn = [&](int x) { return std::clamp(x, 0, w - 1) - c0; };

    // Each column's counts over rows rowBegin - r .. rowBegin + r, edge rows
    // repeated.
    for (int j = 0; j < n * R; ++j)
        col[j] = Lanes{};
    for (int i = a.rowBegin - r; i <= a.rowBegin + r; ++i) {
        const uint8_t* s = rowAt(i);
        for (int j = 0; j < n; ++j)
            for (int g = 0; g < R; ++g)
                col[j * R + g] += step[s[j] * 4 + g];
    }
    Lanes threshold;
    for (int l = 0; l < 16; ++l)
        threshold[l] = uint16_t(2 * r * r + 2 * r);
    uint64_t select[4][2];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 2; ++k)
            select[c][k] = T.select[c][k];

    for (int y = a.rowBegin; y < a.rowEnd; ++y) {
        // Each column moves down to row y just before the window first adds
        // it, so one walk over the counts serves both.
        const uint8_t* in = rowAt(y + r);
        const uint8_t* gone = rowAt(y - r - 1);
        int slid = y == a.rowBegin ? n : 0;
        auto slideTo = [&](int end) {
            for (; slid < end; ++slid)
                for (int g = 0; g < R; ++g)
                    col[slid * R + g] += step[in[slid] * 4 + g] - step[gone[slid] * 4 + g];
        };
        // The window of the column before the first output column.
        Lanes win[R];
        for (int g = 0; g < R; ++g)
            win[g] = Lanes{};
        slideTo(clampColumn(a.colBegin + r - 1) + 1);
        for (int x = a.colBegin - r - 1; x <= a.colBegin + r - 1; ++x)
            for (int g = 0; g < R; ++g)
                win[g] += col[clampColumn(x) * R + g];

        uint8_t* outRow = a.out + int64_t(y - a.outFirstRow) * a.outStep;
        for (int x = a.colBegin; x < a.colEnd; ++x) {
            const int add = clampColumn(x + r), drop = clampColumn(x - r - 1);
            slideTo(add + 1);
            uint64_t bits[2] = {0, 0};
            for (int g = 0; g < R; ++g) {
                win[g] += col[add * R + g] - col[drop * R + g];
                bits[g / 2] |= uint64_t(C::notAbove(win[g], threshold)) << (32 * (g % 2));
            }
            uint8_t* px = outRow + int64_t(x) * 4;
            for (int c = 0; c < 4; ++c) {
                int k = C::count(bits[0] & select[c][0]);
                if (R > 2)
                    k += C::count(bits[1] & select[c][1]);
                px[c] = T.values[c][k];
            }
        }
        slideTo(n);
    }
}

using PaletteFn = void (*)(const PaletteJob&);

template <int R> void PalettePortable(const PaletteJob& a) {
    PaletteCore<PortableCompare, R>(a);
}
#if KESTROVA_MEDIAN_X86
template <int R> void PaletteSse2(const PaletteJob& a) {
    PaletteCore<Sse2Compare, R>(a);
}
template <int R> __attribute__((target("avx2,popcnt"))) void PaletteAvx2(const PaletteJob& a) {
    PaletteCore<Avx2Compare, R>(a);
}
#endif

PaletteFn PaletteFunction(int registers) {
    const MedianKernel kind = Resolve(g_kernel.load(std::memory_order_relaxed));
    static const PaletteFn portable[4] = {PalettePortable<1>, PalettePortable<2>,
                                          PalettePortable<3>, PalettePortable<4>};
#if KESTROVA_MEDIAN_X86
    static const PaletteFn sse2[4] = {PaletteSse2<1>, PaletteSse2<2>, PaletteSse2<3>,
                                      PaletteSse2<4>};
    static const PaletteFn avx2[4] = {PaletteAvx2<1>, PaletteAvx2<2>, PaletteAvx2<3>,
                                      PaletteAvx2<4>};
    if (kind == MedianKernel::Avx2)
        return avx2[registers - 1];
    if (kind == MedianKernel::Sse2)
        return sse2[registers - 1];
#endif
    return portable[registers - 1];
}

// Output columns of one piece: counts of this many columns stay in the
// second-level cache with the rows they are made from.
int PaletteStripeColumns(int registers) {
    return std::max(256, 4096 / std::max(1, registers));
}

// Scratch counts kept per thread for the pieces it runs, grown as needed.
Lanes* PaletteScratch(size_t registers) {
    struct Scratch {
        Block block;
        size_t capacity = 0;
    };
    thread_local Scratch scratch;
    if (scratch.capacity < registers) {
        scratch.block.reset(static_cast<uint16_t*>(
            std::aligned_alloc(64, (registers * sizeof(Lanes) + 63) & ~size_t(63))));
        scratch.capacity = scratch.block ? registers : 0;
    }
    return reinterpret_cast<Lanes*>(scratch.block.get());
}

// The picture's pixels where every channel has a single value: one colour.
void FillRows(const PaletteMedian::Tables& T, int width, int rows, SxImageRgbaBytes* out) {
    const SxRgbaBytes colour{T.values[0][0], T.values[1][0], T.values[2][0], T.values[3][0]};
    for (int y = 0; y < rows; ++y)
        std::fill(out->GetRowPtr(y), out->GetRowPtr(y) + width, colour);
}

} // namespace

PaletteMedian::PaletteMedian(const SxRgbaBytes* palette, size_t entries) {
    if (!palette || entries == 0 || entries > kMostEntries)
        return;
    auto t = std::make_shared<Tables>();
    int lane = 0;
    for (int c = 0; c < 4; ++c) {
        auto byteOf = [&](size_t e) { return reinterpret_cast<const uint8_t*>(&palette[e])[c]; };
        // The channel's distinct values, ascending.
        uint8_t values[kMostEntries];
        int distinct = 0;
        for (size_t e = 0; e < entries; ++e) {
            const uint8_t v = byteOf(e);
            int at = 0;
            while (at < distinct && values[at] < v)
                ++at;
            if (at < distinct && values[at] == v)
                continue;
            for (int i = distinct; i > at; --i)
                values[i] = values[i - 1];
            values[at] = v;
            ++distinct;
        }
        for (int k = 0; k < 16; ++k)
            t->values[c][k] = values[std::min(k, distinct - 1)];
        // No lane for the largest value: every pixel of the window counts at
        // or below it, so it is where the search ends.
        for (int k = 0; k + 1 < distinct; ++k, ++lane) {
            const int g = lane / 16, l = lane % 16;
            for (size_t e = 0; e < entries; ++e)
                if (byteOf(e) <= values[k])
                    t->steps[e][g][l] = 1;
            t->select[c][g / 2] |= uint64_t(1) << (32 * (g % 2) + 2 * l);
        }
    }
    t->registers = (lane + 15) / 16;
    m_tables = std::move(t);
    m_valid = true;
}

namespace {

// Output rows [rowBegin, rowEnd) in stripes of columns, on the calling thread.
bool PaletteRows(const PaletteMedian::Tables& T, const uint8_t* indices, int width, int height,
                 int r, int rowBegin, int rowEnd, uint8_t* out, int64_t outStep, int outFirstRow) {
    const int R = T.registers;
    const int stripe = PaletteStripeColumns(R);
    // A stripe's counts reach r + 1 columns to its left and r to its right.
    const int most = std::min(width, stripe + 2 * r + 1);
    Lanes* columns = PaletteScratch(size_t(most) * size_t(R));
    if (!columns)
        return false;
    const PaletteFn run = PaletteFunction(R);
    for (int x0 = 0; x0 < width; x0 += stripe) {
        PaletteJob job{&T,     indices, width,
                       height, r,       rowBegin,
                       rowEnd, x0,      std::min(width, x0 + stripe),
                       out,    outStep, outFirstRow,
                       columns};
        run(job);
    }
    return true;
}

} // namespace

bool PaletteMedian::filterRows(const uint8_t* indices, int width, int height, int radius,
                               int firstRow, int rows, SxImageRgbaBytes* out) const {
    if (!m_valid || !indices || !out || !out->pixels || width <= 0 || height <= 0 ||
        out->width < width || out->height < rows || firstRow < 0 || rows < 0 ||
        firstRow + rows > height)
        return false;
    const Tables& T = *m_tables;
    if (T.registers == 0) {
        FillRows(T, width, rows, out);
        return true;
    }
    return PaletteRows(T, indices, width, height, MedianRadius(width, height, radius), firstRow,
                       firstRow + rows, reinterpret_cast<uint8_t*>(out->pixels),
                       int64_t(out->width) * 4, firstRow);
}

bool PaletteMedian::filter(const uint8_t* indices, int width, int height, int radius,
                           SxImageRgbaBytes* out) const {
    if (!m_valid || !indices || !out || !out->pixels || width <= 0 || height <= 0 ||
        out->width < width || out->height < height)
        return false;
    const Tables& T = *m_tables;
    if (T.registers == 0) {
        FillRows(T, width, height, out);
        return true;
    }
    const int r = MedianRadius(width, height, radius);
    // Row bands a few per thread, each many times the window's height, since
    // every band first counts the 2r + 1 rows around its first row.
    const int64_t threads = WorkerThreads();
    const int minRows = std::max(32, 4 * (2 * r + 1));
    const int64_t bands =
        std::clamp<int64_t>(threads * 4, 1, std::max<int64_t>(1, height / minRows));
    std::atomic<bool> ok{true};
    ParallelRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        const int y0 = int(int64_t(height) * b0 / bands), y1 = int(int64_t(height) * b1 / bands);
        if (!PaletteRows(T, indices, width, height, r, y0, y1,
                         reinterpret_cast<uint8_t*>(out->pixels), int64_t(out->width) * 4, 0))
            ok = false;
    });
    return ok;
}
