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
// least minChunk items, on up to WorkerThreads() threads: the caller and
// workers of a pool that sleep while idle. Returns when all ran; the first
// exception a chunk threw is rethrown then. A call from inside a chunk runs
// on its own thread.
void ParallelRanges(int64_t count, int64_t minChunk,
                    const std::function<void(int64_t begin, int64_t end)>& body);

// While one lives, every parallel call of the thread that made it runs on
// that thread alone, as a call from inside a chunk does: a job in the
// background (preset pictures on a thread of low priority) then takes no
// worker of the pool from the renders the user waits for. Scopes nest.
class SerialScope {
  public:
    SerialScope();
    ~SerialScope();
    SerialScope(const SerialScope&) = delete;
    SerialScope& operator=(const SerialScope&) = delete;

  private:
    bool m_outer;
};

// Threads lent to calls that are still running. While a scope is open (a
// batch of photos rendered side by side, each on its own thread), every
// parallel call of those threads is cut into chunks and listed even when it
// runs on one thread, so that a thread whose own work has run out can take
// the chunks nobody has started yet: the last photos of a batch then finish
// on the cores the others have left. Scopes may nest and overlap.
class ParallelHelpScope {
  public:
    ParallelHelpScope();
    ~ParallelHelpScope();
    ParallelHelpScope(const ParallelHelpScope&) = delete;
    ParallelHelpScope& operator=(const ParallelHelpScope&) = delete;
};

// Runs chunks of listed calls on the calling thread, waiting for new ones
// while none is left, until done() answers true. done() is asked whenever
// nothing is left to take and after every WakeParallelHelpers(), under a lock
// of its own: it must be quick and take no lock of this file. Whatever makes
// done() true must be done before WakeParallelHelpers() is called.
void HelpParallelCalls(const std::function<bool()>& done);
// Has every thread in HelpParallelCalls ask its done() again.
void WakeParallelHelpers();
