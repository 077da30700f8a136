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
    recorded_ = current;
    undo_.clear();
    redo_.clear();
    gestureDepth_ = 0;
}

bool EditHistory::note(const EditSnapshot& current) {
    if (gestureDepth_ > 0)
        return false;
    if (SameSnapshot(current, recorded_)) {
        recorded_ = current; // the same records; the preset mark may have moved
        return false;
    }
    undo_.push_back(std::move(recorded_));
    while (undo_.size() > limit_)
        undo_.pop_front();
    recorded_ = current;
    redo_.clear();
    return true;
}

void EditHistory::beginGesture() {
    ++gestureDepth_;
}

bool EditHistory::endGesture(const EditSnapshot& current) {
    if (gestureDepth_ == 0)
        return false; // an end without its begin (e.g. after an undo cut the gesture short)
    if (--gestureDepth_ > 0)
        return false;
    return note(current);
}

std::optional<EditSnapshot> EditHistory::undo(const EditSnapshot& current) {
    gestureDepth_ = 0;
    note(current);
    if (undo_.empty())
        return std::nullopt;
    redo_.push_back(std::move(recorded_));
    recorded_ = std::move(undo_.back());
    undo_.pop_back();
    return recorded_;
}

std::optional<EditSnapshot> EditHistory::redo(const EditSnapshot& current) {
    gestureDepth_ = 0;
    note(current); // a change since the undo clears the redo steps
    if (redo_.empty())
        return std::nullopt;
    undo_.push_back(std::move(recorded_));
    recorded_ = std::move(redo_.back());
    redo_.pop_back();
    return recorded_;
}
