// The edit history of the opened photo: every change of the looks' records
// (and of which look is active) as a step that Undo takes back and Redo
// makes again.
//
// The history does not watch the records itself. Whoever changes them tells
// it the new state (note); a state that differs from the last recorded one
// makes the last recorded one an undo step. So a control that reports the
// same value twice, or a redraw that changes nothing, records nothing. A
// gesture (a slider drag, a colour browsed in the colour dialog, a random
// look that switches the look and then draws its values) records nothing
// until it ends and is then one step.
#pragma once

#include "LookController.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The state the history records: which look is active and every look's
// record and textures, in registry order.
struct EditSnapshot {
    int32_t activeLook = 0;
    std::vector<LookState> looks;
    // The preset marked as applied (-1 and empty for none). It comes back
    // with the step but is no change of its own.
    int appliedPresetLook = -1;
    QString appliedPresetName;
};
bool SameSnapshot(const EditSnapshot& a, const EditSnapshot& b);

class EditHistory {
  public:
    // At most `limit` undo steps are kept; the oldest go first.
    explicit EditHistory(size_t limit = 200) : m_limit(limit) {}

    // Starts afresh from `current`: nothing to undo or redo.
    void reset(const EditSnapshot& current);

    // The state is now `current`. Outside a gesture, a state that differs
    // from the last recorded one makes that one an undo step and clears the
    // redo steps. Answers whether a step was recorded.
    bool note(const EditSnapshot& current);

    // Gestures nest; the outermost end notes `current`.
    void beginGesture();
    bool endGesture(const EditSnapshot& current);
    bool inGesture() const { return m_gestureDepth > 0; }

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    size_t undoCount() const { return m_undo.size(); }
    size_t redoCount() const { return m_redo.size(); }

    // The state to go back to (nullopt when there is none). Changes not yet
    // noted are noted first, and an open gesture ends, so the step undone is
    // always the latest change.
    std::optional<EditSnapshot> undo(const EditSnapshot& current);
    // The state of the step undone last (nullopt when there is none, or when
    // a change since the undo cleared the redo steps).
    std::optional<EditSnapshot> redo(const EditSnapshot& current);

    // The last recorded state.
    const EditSnapshot& recorded() const { return m_recorded; }

  private:
    size_t m_limit;
    EditSnapshot m_recorded;
    std::deque<EditSnapshot> m_undo;
    std::vector<EditSnapshot> m_redo;
    int m_gestureDepth = 0;
};
