// The worker pool behind every kernel: each item exactly once, the first
// exception of a chunk back at the caller, calls from inside a chunk on their
// own thread, several callers at once, and threads lent to calls running.
#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Threads {
    explicit Threads(int n) { SetWorkerThreads(n); }
    ~Threads() { SetWorkerThreads(0); }
};

TEST(ParallelRanges, EveryItemOnceWhateverTheSplit) {
    for (int threads : {1, 3, 16}) {
        Threads t(threads);
        for (int64_t count : {1, 7, 64, 1000}) {
            for (int64_t minChunk : {1, 5, 2000}) {
                std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
                ParallelRanges(count, minChunk, [&](int64_t b, int64_t e) {
                    for (int64_t i = b; i < e; ++i)
                        ++seen[size_t(i)];
                });
                for (int64_t i = 0; i < count; ++i)
                    ASSERT_EQ(seen[size_t(i)].load(), 1)
                        << threads << " threads, " << count << " items, chunks of " << minChunk;
            }
        }
    }
}

TEST(ParallelRanges, AChunksExceptionReachesTheCallerAfterEveryChunkRan) {
    Threads t(8);
    std::atomic<int> ran{0};
    EXPECT_THROW(ParallelRanges(64, 1,
                                [&](int64_t b, int64_t e) {
                                    ran += int(e - b);
                                    if (b == 0)
                                        throw std::runtime_error("first chunk");
                                }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 64);
}

TEST(ParallelRanges, NestedCallsRunOnTheCallingThread) {
    Threads t(8);
    std::atomic<int> foreign{0};
    ParallelRanges(32, 1, [&](int64_t, int64_t) {
        const std::thread::id outer = std::this_thread::get_id();
        ParallelRanges(100, 1, [&](int64_t, int64_t) {
            if (std::this_thread::get_id() != outer)
                ++foreign;
        });
    });
    EXPECT_EQ(foreign.load(), 0);
}

// A background job's scope keeps its calls on its own thread, and only its
// own: other threads' calls still spread, and the scope's end lets them go.
TEST(ParallelRanges, ASerialScopeKeepsItsThreadsCallsOnThatThread) {
    Threads t(8);
    // The threads that ran chunks of one call. With `waitForHelper`, every
    // chunk waits (10 s at most) until a second thread has run one, so a call
    // that may spread does: whichever thread comes first (a worker may take
    // chunks before the caller does) holds its chunk until another joins.
    auto threadsOfACall = [](bool waitForHelper) {
        std::mutex lock;
        std::condition_variable joined;
        std::set<std::thread::id> ids;
        ParallelRanges(64, 1, [&](int64_t, int64_t) {
            std::unique_lock<std::mutex> hold(lock);
            ids.insert(std::this_thread::get_id());
            joined.notify_all();
            if (waitForHelper)
                joined.wait_for(hold, std::chrono::seconds(10), [&] { return ids.size() > 1; });
        });
        return ids;
    };
    {
        SerialScope serial;
        EXPECT_EQ(threadsOfACall(false), std::set<std::thread::id>{std::this_thread::get_id()});
        { SerialScope nested; }
        EXPECT_EQ(threadsOfACall(false).size(), 1u) << "a nested scope's end keeps the outer one";
        // Another thread meanwhile is not held to one.
        std::set<std::thread::id> other;
        std::thread([&] { other = threadsOfACall(true); }).join();
        EXPECT_GT(other.size(), 1u);
    }
    EXPECT_GT(threadsOfACall(true).size(), 1u) << "the scope's end lets the calls spread again";
}

// Callers on several threads at once share the pool; each call still sees
// its own items exactly once.
TEST(ParallelRanges, SeveralCallersAtOnce) {
    Threads t(4);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                std::vector<std::atomic<int>> seen(300);
                ParallelRanges(300, 1, [&](int64_t b, int64_t e) {
                    for (int64_t i = b; i < e; ++i)
                        ++seen[size_t(i)];
                });
                for (auto& s : seen)
                    if (s.load() != 1)
                        ++wrong;
            }
        });
    for (std::thread& c : callers)
        c.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A one-thread call made while a help scope is open is taken up by a thread
// in HelpParallelCalls: the caller's first chunk holds until a chunk has run
// on the helper, every item still runs once, and the helper leaves once told
// the work is done.
TEST(ParallelRanges, AHelperTakesChunksOfAOneThreadCall) {
    Threads t(1);
    ParallelHelpScope scope;
    struct Shared {
        std::atomic<bool> done{false};
        std::atomic<int> onHelper{0};
        std::promise<void> left;
    };
    auto shared = std::make_shared<Shared>();
    std::future<void> helperLeft = shared->left.get_future();
    std::thread helper([shared] {
        HelpParallelCalls([&] { return shared->done.load(); });
        shared->left.set_value();
    });
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> seen(64);
    bool callerHeld = false; // only the caller's thread reads or writes it
    ParallelRanges(64, 1, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i)
            ++seen[size_t(i)];
        if (std::this_thread::get_id() != caller) {
            ++shared->onHelper;
            return;
        }
        // The first chunk the caller runs (the helper may have taken the very
        // first) holds until the helper has run one.
        if (std::exchange(callerHeld, true))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shared->onHelper.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_GT(shared->onHelper.load(), 0) << "no chunk ran on the helper within 30 s";
    for (const auto& s : seen)
        EXPECT_EQ(s.load(), 1);
    shared->done = true;
    WakeParallelHelpers();
    if (helperLeft.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the helper did not leave within 30 s of being told the work is done";
        helper.detach(); // it holds only the shared state
        return;
    }
    helper.join();
}

} // namespace
