// The controller's scheduler on Qt's event loop: delayed steps are one-shot
// timers of the main thread, posted steps are queued calls onto it.
#pragma once

#include "Scheduler.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QtScheduler : public QObject, public Scheduler {
    Q_OBJECT
  public:
    // Lives on the thread that creates it (the main thread); steps run there.
    explicit QtScheduler(QObject* parent = nullptr);
    // Waits for the background job, if one runs.
    ~QtScheduler() override;

    // A one-shot timer; must be called on the main thread. Never merged.
    void schedule(double seconds, std::function<void()> callback) override;
    // A queued call; safe from any thread.
    void postToMainThread(std::function<void()> callback) override;
    // One worker thread per job; a job handed in while the previous one still
    // runs starts once that one is over. Main thread only.
    void runInBackground(std::function<void()> job) override;
    // Returns when the last background job has finished (its posted calls
    // may still be queued).
    void waitForBackground();

    // While held, delayed steps that come due wait instead of running (the
    // window holds them while a save renders the active look on its worker);
    // releasing runs the waiting steps in the order they came due. Queued
    // calls are never held. Main thread only.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }

    // Steps handed in and not yet run (delayed and queued, those waiting
    // while held included); and how many delayed steps came due while held
    // and wait. Tests wait for these instead of guessing how long a step takes.
    int pendingSteps() const { return m_pending; }
    int heldSteps() const { return int(m_waiting.size()); }

  private:
    // Runs a step whose time has come, or keeps it while held.
    void comeDue(std::function<void()>& step);

    bool m_held = false;
    std::atomic<int> m_pending = 0;
    std::vector<std::function<void()>> m_waiting;
    std::thread m_worker;
};
