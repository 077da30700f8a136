/*
 * Keeps a float beside QSlider's integer position and converts between the two. A value set by
 * code goes through showValue(), which moves the handle to a rounded position while m_showing is
 * set. A move of the handle comes back through positionChanged(), which returns early under that
 * flag, so rounding does not overwrite the stored float: 0.2504 over 0..1 puts the handle at 250
 * and stays 0.2504.
 */
#include "FloatSlider.h"

#include <QWheelEvent>

#include <cmath>

FloatSlider::FloatSlider(QWidget* parent) : QSlider(parent) {
    init();
}

FloatSlider::FloatSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    init();
}

void FloatSlider::init() {
    setFocusPolicy(Qt::StrongFocus); // never taken by the wheel alone
    // Over the default 0..1 one position is 0.001, so a single step moves the value by 0.01 and a
    // page step by 0.05.
    setRange(0, 1000);
    setPageStep(50);
    setSingleStep(10);
    connect(this, &QSlider::valueChanged, this, &FloatSlider::positionChanged);
    // A layout may change the integer range later: keep the handle on the value.
    connect(this, &QSlider::rangeChanged, this, [this](int, int) { showValue(); });
    showValue();
}

void FloatSlider::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}

float FloatSlider::floatForPosition(int position) const {
    const int pmin = minimum();
    const int pmax = maximum();
    if (pmax <= pmin)
        return m_min;
    const float t = float(position - pmin) / float(pmax - pmin);
    return m_min + (m_max - m_min) * t;
}

int FloatSlider::positionForFloat(float value) const {
    const int pmin = minimum();
    const int pmax = maximum();
    // An empty range on either side would mean dividing by zero or by nothing useful, so the
    // handle rests at the minimum.
    if (pmax <= pmin || std::isnan(value) || !(m_max != m_min))
        return pmin;
    // A reversed float range works too: with min 1 and max 0, 0.25 gives t = 0.75 and position
    // 750.
    const double t = (double(value) - double(m_min)) / (double(m_max) - double(m_min));
    const double p = std::round(t * double(pmax - pmin)) + pmin;
    // Negated so that a NaN p also ends here. Both clamps come before the cast because converting
    // an infinite or oversized double to int is undefined.
    if (!(p > pmin))
        return pmin;
    if (p >= pmax)
        return pmax;
    int position = int(p);
    // Rounding in double can land one step beside the position whose float is
    // `value`; prefer that position so that a user's value shows where it was made.
    for (int candidate : {position - 1, position + 1}) {
        if (candidate >= pmin && candidate <= pmax && floatForPosition(candidate) == value &&
            floatForPosition(position) != value)
            position = candidate;
    }
    return position;
}

void FloatSlider::setFloatValue(float value) {
    m_value = value;
    showValue();
}

void FloatSlider::setFloatValueFromUser(float value) {
    if (value == m_value)
        return;
    m_value = value;
    showValue();
    setToolTip(QString::number(double(m_value), 'f', 3));
    emit floatValueChanged(m_value);
}

void FloatSlider::setFloatMinimum(float minimum) {
    setFloatRange(minimum, m_max);
}

void FloatSlider::setFloatMaximum(float maximum) {
    setFloatRange(m_min, maximum);
}

void FloatSlider::setFloatRange(float minimum, float maximum) {
    m_min = minimum;
    m_max = maximum;
    showValue();
}

void FloatSlider::showValue() {
    m_showing = true;
    // setValue() emits valueChanged synchronously, so positionChanged() runs inside this call and
    // sees the flag.
    setValue(positionForFloat(m_value));
    m_showing = false;
    setToolTip(QString::number(double(m_value), 'f', 3));
}

void FloatSlider::positionChanged(int position) {
    if (m_showing)
        return;
    m_value = floatForPosition(position);
    setToolTip(QString::number(double(m_value), 'f', 3));
    emit floatValueChanged(m_value);
}
