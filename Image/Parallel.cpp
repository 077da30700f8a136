#include "Parallel.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<int> g_forcedThreads{0};

int DefaultThreads() {
    static const int value = [] {
        if (const char* env = std::getenv("KESTROVA_THREADS")) {
            int n = std::atoi(env);
            if (n > 0)
                return n;
        }
        return UsableCores();
    }();
    return value;
}
} // namespace

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? int(hw) : 1;
}

int WorkerThreads() {
    int forced = g_forcedThreads.load(std::memory_order_relaxed);
    return forced > 0 ? forced : DefaultThreads();
}

void SetWorkerThreads(int n) {
    g_forcedThreads.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void ParallelRanges(int64_t count, int64_t minChunk,
                    const std::function<void(int64_t, int64_t)>& body) {
    if (count <= 0)
        return;
    minChunk = std::max<int64_t>(1, minChunk);
    int64_t maxChunks = (count + minChunk - 1) / minChunk;
    int threads = int(std::min<int64_t>(WorkerThreads(), maxChunks));
    // Nested calls (a kernel inside a parallel batch) run on the calling thread.
    if (threads <= 1 || omp_in_parallel()) {
        body(0, count);
        return;
    }
    // A few chunks per thread keep the cores busy when rows cost unevenly.
    int64_t chunks = std::min<int64_t>(maxChunks, int64_t(threads) * 4);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int64_t c = 0; c < chunks; ++c) {
        int64_t begin = count * c / chunks;
        int64_t end = count * (c + 1) / chunks;
        if (begin < end)
            body(begin, end);
    }
}
