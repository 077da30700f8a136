/*
 * Keeps whole snapshots in an undo and a redo stack, with m_recorded as the present state between
 * them. A noted change pushes m_recorded onto the undo stack; undo and redo pass snapshots from
 * one stack to the other through it. The caller has to put the returned snapshot into effect
 * itself.
 */
#include "EditHistory.h"

#include <utility>

bool SameSnapshot(const EditSnapshot& a, const EditSnapshot& b) {
    if (a.activeLook != b.activeLook || a.looks.size() != b.looks.size())
        return false;
    for (size_t i = 0; i < a.looks.size(); ++i)
        if (!SameLookState(a.looks[i], b.looks[i]))
            return false;
    return true;
}

void EditHistory::reset(const EditSnapshot& current) {
    m_recorded = current;
    m_undo.clear();
    m_redo.clear();
    m_gestureDepth = 0;
}

bool EditHistory::note(const EditSnapshot& current) {
    if (m_gestureDepth > 0)
        return false;
    if (SameSnapshot(current, m_recorded)) {
        m_recorded = current; // the same records; the preset mark may have moved
        return false;
    }
    m_undo.push_back(std::move(m_recorded));
    while (m_undo.size() > m_limit)
        m_undo.pop_front();
    m_recorded = current;
    m_redo.clear();
    return true;
}

void EditHistory::beginGesture() {
    ++m_gestureDepth;
}

bool EditHistory::endGesture(const EditSnapshot& current) {
    if (m_gestureDepth == 0)
        return false; // an end without its begin (e.g. after an undo cut the gesture short)
    if (--m_gestureDepth > 0)
        return false;
    return note(current);
}

std::optional<EditSnapshot> EditHistory::undo(const EditSnapshot& current) {
    m_gestureDepth = 0;
    // With A recorded and B current but not yet noted, this makes A an undo step; B then moves to
    // the redo stack and A is returned.
    note(current);
    if (m_undo.empty())
        return std::nullopt;
    m_redo.push_back(std::move(m_recorded));
    m_recorded = std::move(m_undo.back());
    m_undo.pop_back();
    return m_recorded;
}

std::optional<EditSnapshot> EditHistory::redo(const EditSnapshot& current) {
    m_gestureDepth = 0;
    note(current); // a change since the undo clears the redo steps
    if (m_redo.empty())
        return std::nullopt;
    // No trimming is needed here: redo steps came off the undo stack, so both together stay within
    // m_limit.
    m_undo.push_back(std::move(m_recorded));
    m_recorded = std::move(m_redo.back());
    m_redo.pop_back();
    return m_recorded;
}
