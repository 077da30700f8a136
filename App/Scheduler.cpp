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
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(callback));
        ++seen_;
    }
    drain();
}

void ImmediateScheduler::drain() {
    {
        std::lock_guard lock(mutex_);
        if (draining_)
            return;
        draining_ = true;
    }
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                draining_ = false;
                return;
            }
            step = std::move(queue_.front());
            queue_.pop_front();
        }
        step();
    }
}

int ImmediateScheduler::stepsSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}
