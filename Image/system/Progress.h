// Progress and cancellation of long work that runs off the main thread: the
// full-size render of a photo and the encoding and writing of its file.
//
// The work is a sequence of stages. Whoever runs the work maps each stage onto
// a span of the overall fraction [0, 1]; the code doing a stage announces how
// many units it has (bands, rows) and reports them as they are done. Any
// thread may report units, read the fraction or cancel; the work looks at
// cancelled() between its pieces and stops at the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class WorkProgress {
  public:
    // Called on the reporting thread (any thread) whenever the fraction
    // changes; it must be thread-safe and quick. Calls come one at a time,
    // and within a stage each answers at least what the one before did.
    using Listener = std::function<void(double fraction)>;

    WorkProgress() = default;
    explicit WorkProgress(Listener listener) : m_listener(std::move(listener)) {}
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // Asks the work to stop; it does at its next check.
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // The units reported from now on belong to a stage covering [from, to] of
    // the whole. Called between stages, not while units are being reported.
    void beginStage(double from, double to);
    // The current stage has `units` more units to do.
    void expect(int64_t units);
    // `units` of the current stage are done (any thread).
    void advance(int64_t units = 1);

    // Where the work stands, 0 to 1; never goes backwards within a stage.
    double fraction() const;

  private:
    void notify();

    Listener m_listener;
    // Held while the fraction is taken and handed to the listener, so that
    // reports from several threads reach it in order.
    std::mutex m_notifying;
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_from{0.0};
    std::atomic<double> m_to{0.0};
    std::atomic<int64_t> m_expected{0};
    std::atomic<int64_t> m_done{0};
    // The highest fraction answered in this stage: a stage that announces
    // more units late (a second pass) holds still instead of going back.
    mutable std::atomic<double> m_highest{0.0};
};

// The progress that work on this thread reports to, for code that is reached
// through interfaces that carry none (a look's render). Null when no scope is
// open. Code that splits work over other threads reads it on the calling
// thread and hands the pointer on.
WorkProgress* CurrentWorkProgress();

// Makes `progress` the current one of this thread for the scope's lifetime.
class WorkProgressScope {
  public:
    explicit WorkProgressScope(WorkProgress* progress);
    ~WorkProgressScope();
    WorkProgressScope(const WorkProgressScope&) = delete;
    WorkProgressScope& operator=(const WorkProgressScope&) = delete;

  private:
    WorkProgress* m_previous;
};
