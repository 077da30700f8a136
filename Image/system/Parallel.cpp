#include "Parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// True on a thread while it runs a chunk of a parallel call; a kernel called
// from inside one runs on that thread alone.
thread_local bool t_inParallel = false;

// One ParallelRanges call: chunks are claimed from a counter by the caller
// and by any worker that picks up one of its tickets. Shared, because a
// worker may pick up a ticket after the caller has returned (and then finds
// nothing left to do).
struct Call {
    const std::function<void(int64_t, int64_t)>* body = nullptr;
    int64_t count = 0;
    int64_t chunks = 0;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    std::exception_ptr error; // the first exception a chunk threw

    // Runs chunks until none is left.
    void work() {
        const bool outer = t_inParallel;
        t_inParallel = true;
        for (int64_t c = next++; c < chunks; c = next++) {
            const int64_t begin = count * c / chunks;
            const int64_t end = count * (c + 1) / chunks;
            try {
                if (begin < end)
                    (*body)(begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!error)
                    error = std::current_exception();
            }
            if (++done == chunks) {
                std::lock_guard<std::mutex> hold(lock);
                finished.notify_all();
            }
        }
        t_inParallel = outer;
    }
};

// Worker threads that sleep on a condition variable while there is nothing to
// do: no core spins between parallel regions, so photos rendered side by side
// spend their CPU on work. The pool grows to the largest number of helpers
// asked for at once and its threads live as long as the process.
class Pool {
  public:
    static Pool& get() {
        // Never destroyed: workers may still be asleep in it at exit.
        static Pool* pool = new Pool;
        return *pool;
    }

    void submit(const std::shared_ptr<Call>& call, int helpers) {
        std::lock_guard<std::mutex> hold(m_lock);
        for (int i = 0; i < helpers; ++i)
            m_tickets.push_back(call);
        const size_t wanted = size_t(m_busy) + m_tickets.size();
        while (m_threads < wanted && m_threads < kMaxThreads) {
            std::thread(&Pool::run, this).detach();
            ++m_threads;
        }
        if (helpers == 1)
            m_wake.notify_one();
        else
            m_wake.notify_all();
    }

  private:
    static constexpr size_t kMaxThreads = 1024;

    void run() {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [this] { return !m_tickets.empty(); });
            std::shared_ptr<Call> call = std::move(m_tickets.front());
            m_tickets.pop_front();
            ++m_busy;
            hold.unlock();
            call->work();
            call.reset();
            hold.lock();
            --m_busy;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Call>> m_tickets;
    size_t m_threads = 0;
    size_t m_busy = 0;
};

// The calls that threads in HelpParallelCalls may take chunks of: those
// made while a ParallelHelpScope is open, until their last chunk is taken.
class HelpDesk {
  public:
    static HelpDesk& get() {
        // Never destroyed, like the pool.
        static HelpDesk* desk = new HelpDesk;
        return *desk;
    }

    std::atomic<int> scopes{0};

    void list(const std::shared_ptr<Call>& call) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_open.push_back(call);
        }
        m_changed.notify_all();
    }
    void unlist(const Call* call) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open.erase(
            std::remove_if(m_open.begin(), m_open.end(),
                           [call](const std::shared_ptr<Call>& c) { return c.get() == call; }),
            m_open.end());
    }
    void wake() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_changed.notify_all();
    }

    void help(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            std::shared_ptr<Call> call = mostLeft();
            if (call) {
                hold.unlock();
                call->work();
                call.reset();
                hold.lock();
                continue;
            }
            // Asked under the lock that WakeParallelHelpers takes before it
            // notifies, so a change made before that call is seen here or
            // wakes the wait below.
            if (done())
                return;
            m_changed.wait(hold);
        }
    }

  private:
    // The listed call with the most chunks nobody has taken; null when none
    // has any.
    std::shared_ptr<Call> mostLeft() {
        std::shared_ptr<Call> best;
        int64_t bestLeft = 0;
        for (const std::shared_ptr<Call>& c : m_open) {
            const int64_t left = c->chunks - c->next.load();
            if (left > bestLeft) {
                bestLeft = left;
                best = c;
            }
        }
        return best;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Call>> m_open;
};

} // namespace

SerialScope::SerialScope() : m_outer(t_inParallel) {
    t_inParallel = true;
}

SerialScope::~SerialScope() {
    t_inParallel = m_outer;
}

ParallelHelpScope::ParallelHelpScope() {
    ++HelpDesk::get().scopes;
}

ParallelHelpScope::~ParallelHelpScope() {
    --HelpDesk::get().scopes;
}

void HelpParallelCalls(const std::function<bool()>& done) {
    HelpDesk::get().help(done);
}

void WakeParallelHelpers() {
    HelpDesk::get().wake();
}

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
    HelpDesk& desk = HelpDesk::get();
    const bool listed = maxChunks > 1 && desk.scopes.load(std::memory_order_relaxed) > 0;
    // Nested calls (a kernel inside a parallel batch) run on the calling thread.
    if ((threads <= 1 && !listed) || t_inParallel) {
        body(0, count);
        return;
    }
    auto call = std::make_shared<Call>();
    call->body = &body;
    call->count = count;
    // A few chunks per thread keep the cores busy when rows cost unevenly; a
    // listed call has enough for every core that may come to help.
    static const int cores = UsableCores(); // it reads files: once
    const int64_t takers = listed ? std::max(threads, cores) : threads;
    call->chunks = std::min<int64_t>(maxChunks, takers * 4);
    // Listed before any worker can see the call: a failure to list it then
    // leaves nothing that points at `body`.
    if (listed)
        desk.list(call);
    if (threads > 1) {
        try {
            Pool::get().submit(call, threads - 1);
        } catch (...) {
            // Some workers may hold the call already; the caller below does
            // whatever none of them takes, and waits for theirs.
        }
    }
    // The caller works too, so the call finishes even when every worker is
    // busy elsewhere.
    call->work();
    // Every chunk is taken by now.
    if (listed)
        desk.unlist(call.get());
    std::unique_lock<std::mutex> hold(call->lock);
    call->finished.wait(hold, [&] { return call->done.load() == call->chunks; });
    if (call->error)
        std::rethrow_exception(call->error);
}
