// Splitting independent work across cores.
//
// The arithmetic of every kernel is a plain function over a range of rows (or
// stripes); these wrappers only decide how many threads run it. No output byte
// may depend on the thread count: each range writes only its own rows.
#pragma once

#include <cstdint>
#include <functional>

// The cores this process may run on (taskset and cgroup cpusets narrow it), not
// every core of the machine. Always at least 1.
int UsableCores();

// Threads the kernels may use: the value set by SetWorkerThreads, else the
// environment variable KESTROVA_THREADS, else every core. Always at least 1.
int WorkerThreads();
// 0 restores the default; 1 forces single-threaded work.
void SetWorkerThreads(int n);

// Runs body(begin, end) over [0, count) split into contiguous chunks of at
// least minChunk items, on up to WorkerThreads() threads. Returns when all ran.
void ParallelRanges(int64_t count, int64_t minChunk,
                    const std::function<void(int64_t begin, int64_t end)>& body);
