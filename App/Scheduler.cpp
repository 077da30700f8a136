/*
 * Runs queued steps in order on the calling thread. m_mutex guards the queue, the flag and the
 * count but is released while a step runs, so a step can hand in another without deadlock.
 */
#include "Scheduler.h"

#include <utility>

void ImmediateScheduler::schedule(double /*seconds*/, std::function<void()> callback) {
    enqueue(std::move(callback));
}

void ImmediateScheduler::postToMainThread(std::function<void()> callback) {
    enqueue(std::move(callback));
}

void ImmediateScheduler::enqueue(std::function<void()> callback) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(callback));
        ++m_seen;
    }
    drain();
}

void ImmediateScheduler::drain() {
    {
        std::lock_guard lock(m_mutex);
        if (m_draining)
            return;
        m_draining = true;
    }
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard lock(m_mutex);
            // Clearing m_draining under the same lock that found the queue empty means a step
            // added just afterwards starts a drain of its own.
            if (m_queue.empty()) {
                m_draining = false;
                return;
            }
            step = std::move(m_queue.front());
            m_queue.pop_front();
        }
        step();
    }
}

int ImmediateScheduler::stepsSeen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}
