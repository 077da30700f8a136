#include "QtScheduler.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

void QtScheduler::schedule(double seconds, std::function<void()> callback) {
    const int ms = seconds <= 0 ? 0 : int(std::lround(seconds * 1000.0));
    // A precise timer: 75 ms steps should not be rounded to coarse slots.
    QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(callback));
}

void QtScheduler::postToMainThread(std::function<void()> callback) {
    QMetaObject::invokeMethod(this, std::move(callback), Qt::QueuedConnection);
}
