#include "QtScheduler.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

QtScheduler::~QtScheduler() {
    waitForBackground();
}

void QtScheduler::runInBackground(std::function<void()> job) {
    waitForBackground();
    m_worker = std::thread(std::move(job));
}

void QtScheduler::waitForBackground() {
    if (m_worker.joinable())
        m_worker.join();
}

void QtScheduler::schedule(double seconds, std::function<void()> callback) {
    const int ms = seconds <= 0 ? 0 : int(std::lround(seconds * 1000.0));
    // A precise timer: 75 ms steps should not be rounded to coarse slots.
    ++m_pending;
    QTimer::singleShot(ms, Qt::PreciseTimer, this,
                       [this, step = std::move(callback)]() mutable { comeDue(step); });
}

void QtScheduler::comeDue(std::function<void()>& step) {
    if (m_held) {
        m_waiting.push_back(std::move(step));
        return;
    }
    // Counted as run before it runs: a step that schedules the next one
    // leaves exactly that one pending.
    --m_pending;
    step();
}

void QtScheduler::postToMainThread(std::function<void()> callback) {
    ++m_pending;
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(callback)] {
            --m_pending;
            step();
        },
        Qt::QueuedConnection);
}

void QtScheduler::setHeld(bool held) {
    m_held = held;
    if (held)
        return;
    // Each waiting step gets its own turn of the event loop, as its timer would have.
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (std::function<void()>& step : waiting)
        QTimer::singleShot(0, Qt::PreciseTimer, this,
                           [this, step = std::move(step)]() mutable { comeDue(step); });
}
