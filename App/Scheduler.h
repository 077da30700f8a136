// Delayed and queued steps of the application controller.
//
// The controller never starts timers or touches an event loop itself: the
// window gives it a scheduler backed by its run loop, the command-line tool and
// the tests give it an ImmediateScheduler.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Runs callback once, on the main thread, about `seconds` from now. Steps are
    // never merged or cancelled: two calls run the callback twice.
    virtual void schedule(double seconds, std::function<void()> callback) = 0;
    // Runs callback on the main thread after the current event has been handled.
    // May be called from any thread.
    virtual void postToMainThread(std::function<void()> callback) = 0;
    // Runs job once off the main thread (a save's render and write); the job
    // hands its results back with postToMainThread. Main thread only. Runs it
    // on the calling thread unless a scheduler has workers.
    virtual void runInBackground(std::function<void()> job) { job(); }
};

// Runs every step at once, ignoring the delay, in the order the steps were
// handed in. The outermost call drains the queue, so a step scheduled from
// inside a running step runs after that step has returned, as it would with
// timers. Steps posted from another thread while no drain is running are run
// by the next call on any thread, or by drain().
class ImmediateScheduler : public Scheduler {
  public:
    void schedule(double seconds, std::function<void()> callback) override;
    void postToMainThread(std::function<void()> callback) override;
    // Runs whatever is queued (no-op while a drain is already running).
    void drain();
    // How many steps were handed in since construction (tests).
    int stepsSeen() const;

  private:
    void enqueue(std::function<void()> callback);

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_draining = false;
    int m_seen = 0;
};
