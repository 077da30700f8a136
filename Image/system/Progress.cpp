/*
 * Turns counts of finished units into one overall fraction and hands it to a listener.
 * beginStage() sets the span and clears the counts, expect() raises the goal and advance() adds
 * finished units; notify() then computes fraction() under a lock. A thread-local pointer, swapped
 * and restored by WorkProgressScope, tells code where to report.
 */
#include "Progress.h"

#include <algorithm>

void WorkProgress::beginStage(double from, double to) {
    m_expected.store(0, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
    m_from.store(from, std::memory_order_relaxed);
    m_to.store(std::max(from, to), std::memory_order_relaxed);
    m_highest.store(from, std::memory_order_relaxed);
    notify();
}

void WorkProgress::expect(int64_t units) {
    if (units > 0)
        m_expected.fetch_add(units, std::memory_order_relaxed);
}

void WorkProgress::advance(int64_t units) {
    if (units <= 0)
        return;
    m_done.fetch_add(units, std::memory_order_relaxed);
    notify();
}

double WorkProgress::fraction() const {
    const double from = m_from.load(std::memory_order_relaxed);
    const double to = m_to.load(std::memory_order_relaxed);
    const int64_t expected = m_expected.load(std::memory_order_relaxed);
    const int64_t done = m_done.load(std::memory_order_relaxed);
    // With no units announced the stage stands at its start. A span of 0.2 to 0.6 with 5 of 10
    // units done gives 0.4.
    const double part = expected > 0 ? std::min(1.0, double(done) / double(expected)) : 0.0;
    const double now = from + (to - from) * part;
    double highest = m_highest.load(std::memory_order_relaxed);
    // A failed exchange reloads highest, so the loop ends once another thread has stored a larger
    // value.
    while (now > highest &&
           !m_highest.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
    return std::max(now, highest);
}

void WorkProgress::notify() {
    if (!m_listener)
        return;
    std::lock_guard<std::mutex> hold(m_notifying);
    m_listener(fraction());
}

namespace {
thread_local WorkProgress* t_current = nullptr;
}

WorkProgress* CurrentWorkProgress() {
    return t_current;
}

WorkProgressScope::WorkProgressScope(WorkProgress* progress) : m_previous(t_current) {
    t_current = progress;
}

WorkProgressScope::~WorkProgressScope() {
    t_current = m_previous;
}
