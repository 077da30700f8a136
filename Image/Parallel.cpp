#include "Parallel.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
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

namespace {

// The CPU quota of this process's cgroup in whole cores (rounded up), or 0
// without one: a container limited to 4 CPUs on a 64-core node gets 4.
int CgroupCoreQuota() {
    std::ifstream v2("/sys/fs/cgroup/cpu.max");
    std::string quota;
    long long period = 0;
    if (v2 >> quota >> period && quota != "max" && period > 0) {
        const long long q = std::atoll(quota.c_str());
        if (q > 0)
            return int((q + period - 1) / period);
    }
    std::ifstream q1("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    std::ifstream p1("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    long long q = 0, p = 0;
    if (q1 >> q && p1 >> p && q > 0 && p > 0)
        return int((q + p - 1) / p);
    return 0;
}

} // namespace

int UsableCores() {
    int n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0) {
        const unsigned hw = std::thread::hardware_concurrency();
        n = hw > 0 ? int(hw) : 1;
    }
    const int quota = CgroupCoreQuota();
    return quota > 0 ? std::min(n, quota) : n;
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
