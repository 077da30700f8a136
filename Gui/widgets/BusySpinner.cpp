/*
 * Draws a turning arc over a dark disc, driven by a timer that runs between the show and hide
 * events, so a hidden spinner costs no repaints.
 */
#include "BusySpinner.h"

#include <QPainter>

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSide, kSide);
    setToolTip(tr("Rendering the preview"));
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Each 40 ms tick takes off 30 degrees, which Qt draws as clockwise; twelve ticks (480 ms)
        // make a turn, and the remainder keeps the angle within one.
        m_angle = (m_angle - 30 * 16) % (360 * 16);
        update();
    });
}

void BusySpinner::placeAtCorner(const QRect& area, int inset) {
    const QRect box = area.isEmpty() && parentWidget() ? parentWidget()->rect() : area;
    // QRect::right() is the last pixel inside, hence the + 1: for a 100-pixel area at 0, x is 99 -
    // 10 - 26 + 1 = 64.
    move(box.right() - inset - width() + 1, box.bottom() - inset - height() + 1);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A dark disc under the arc keeps it readable over light and dark photos.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 22, 170));
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    const QRectF ring = QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 60), 2.5));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(0xd9, 0x8a, 0x3d), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, m_angle, 100 * 16);
}
