// MouseDownButton: a push button that also acts the moment the mouse goes
// down, used for the Original button (the unprocessed photo shows while it is
// held, the render comes back when it is let go).
//
// An enabled press (left mouse button, or Space while focused) first calls
// the mouse-down event and emits pressedDown(), then runs the ordinary button
// handling. Every pressedDown() is matched by exactly one pressReleased(),
// wherever the mouse is let go, and also when the button is disabled, hidden
// or loses the mouse grab while held, so the original can never stay stuck
// on screen. clicked() keeps its ordinary meaning (released inside).
// A disabled button sends nothing. Connect the "let go" action to
// pressReleased(), not to clicked(), so that it runs for every press. The
// button writes no log line of its own: its receiver does.
#pragma once

#include <QPushButton>

#include <functional>

class MouseDownButton : public QPushButton {
    Q_OBJECT
  public:
    explicit MouseDownButton(QWidget* parent = nullptr);
    explicit MouseDownButton(const QString& text, QWidget* parent = nullptr);

    // Called with the button on every enabled press, before pressedDown().
    using MouseDownEvent = std::function<void(MouseDownButton*)>;
    void setMouseDownEvent(MouseDownEvent event) { m_mouseDownEvent = std::move(event); }
    const MouseDownEvent& mouseDownEvent() const { return m_mouseDownEvent; }

    // Whether a press is being held right now.
    bool isHeld() const { return m_held; }

  signals:
    void pressedDown();
    void pressReleased();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void beginHold();
    void endHold();

    MouseDownEvent m_mouseDownEvent;
    bool m_held = false;
};
