// FloatSlider: a QSlider that holds one exact single-precision value.
//
// The stored value is the float it was given, unchanged (no clamping, no
// rounding to a step): floatValue() after setFloatValue(v) is bit-identical
// to v, and the handle shows the nearest step. When the user moves the
// handle, the value becomes exactly the float of the new position,
// floatForPosition(position), and setting that value again leaves both the
// value and the position unchanged.
//
// The float range is floatMinimum..floatMaximum (0..1 by default) over the
// slider's integer range (0..1000 by default; a layout may change either).
// floatValueChanged() is emitted only for the user's moves, never for
// setFloatValue(), so filling a panel from a record writes nothing back.
// With tracking switched off (setTracking(false)) it is emitted once, when the
// user lets go of the handle, instead of at every step of a drag.
#pragma once

#include <QSlider>

class FloatSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(float floatValue READ floatValue WRITE setFloatValue)
    Q_PROPERTY(float floatMinimum READ floatMinimum WRITE setFloatMinimum)
    Q_PROPERTY(float floatMaximum READ floatMaximum WRITE setFloatMaximum)
  public:
    explicit FloatSlider(QWidget* parent = nullptr);
    explicit FloatSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    float floatValue() const { return m_value; }
    void setFloatValue(float value);
    // A value the user typed (the spin box beside the slider): stored exactly
    // as given, the handle moved to the nearest step, and floatValueChanged
    // emitted once, as for a move of the handle. Nothing happens when the
    // value is the one already stored.
    void setFloatValueFromUser(float value);

    float floatMinimum() const { return m_min; }
    float floatMaximum() const { return m_max; }
    void setFloatMinimum(float minimum);
    void setFloatMaximum(float maximum);
    void setFloatRange(float minimum, float maximum);

    // The float of an integer position: min + (max - min) * ((p - pmin) / (pmax - pmin)),
    // evaluated in that order in single precision.
    float floatForPosition(int position) const;
    // The nearest position for a float, clamped to the integer range; NaN
    // gives the minimum position.
    int positionForFloat(float value) const;

  signals:
    // The user moved the handle; `value` is the new stored float.
    void floatValueChanged(float value);

  protected:
    // The wheel moves the handle only once the slider has the focus (a click
    // or Tab gives it); otherwise the wheel goes on to what holds the slider,
    // so a panel of sliders scrolls under the pointer instead of changing one.
    void wheelEvent(QWheelEvent* event) override;

  private slots:
    void positionChanged(int position);

  private:
    void init();
    void showValue();

    float m_value = 0.0f;
    float m_min = 0.0f;
    float m_max = 1.0f;
    bool m_showing = false;
};
