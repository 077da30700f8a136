/*
 * Wraps the ordinary QPushButton handlers so that a left-button or Space press opens a hold and
 * whichever ending comes first closes it. All paths meet in beginHold() and endHold(), which share
 * m_held. Presses open the hold before the base handler runs; releases run the base handler first,
 * so clicked() comes ahead of pressReleased().
 */
#include "MouseDownButton.h"

#include <QKeyEvent>
#include <QMouseEvent>

MouseDownButton::MouseDownButton(QWidget* parent) : QPushButton(parent) {}

MouseDownButton::MouseDownButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

void MouseDownButton::beginHold() {
    if (m_held || !isEnabled())
        return;
    // Set before the callback and the signal, so isHeld() is already true in both and a second
    // press is ignored.
    m_held = true;
    if (m_mouseDownEvent)
        m_mouseDownEvent(this);
    emit pressedDown();
}

void MouseDownButton::endHold() {
    if (!m_held)
        return;
    m_held = false;
    emit pressReleased();
}

void MouseDownButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        beginHold();
    QPushButton::mousePressEvent(event);
}

void MouseDownButton::mouseReleaseEvent(QMouseEvent* event) {
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        endHold();
}

void MouseDownButton::keyPressEvent(QKeyEvent* event) {
    // A key held down sends repeated press and release events; skipping them keeps one long press
    // one hold.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        beginHold();
    QPushButton::keyPressEvent(event);
}

void MouseDownButton::keyReleaseEvent(QKeyEvent* event) {
    QPushButton::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        endHold();
}

void MouseDownButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endHold();
}

void MouseDownButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    endHold();
}

void MouseDownButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    endHold();
}

bool MouseDownButton::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    if (event->type() == QEvent::WindowDeactivate)
        endHold();
    return handled;
}
