/*
 * Draws images into widget frames, for a clickable button and for a passive view. Both go through
 * DrawImageScaled, which takes the target rectangle from ScaledImageRect and the picture from the
 * screen's density. The setters only store state and ask for a repaint. The button's paint code
 * then layers image, press shade, hover frame, mark and keyboard ring in that order, so later ones
 * lie on top.
 */
#include "ImageButton.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

QRectF ScaledImageRect(const QRect& frame, QSize imageSize, ImageScaling scaling) {
    if (scaling == ImageScaling::AxesIndependently || imageSize.isEmpty())
        return QRectF(frame);
    QSizeF size(imageSize);
    // In a 100 x 100 frame, a 200 x 100 image becomes 100 x 50 placed at (0, 25), while a 40 x 40
    // one keeps its size at (30, 30).
    if (size.width() > frame.width() || size.height() > frame.height())
        size = size.scaled(QSizeF(frame.size()), Qt::KeepAspectRatio);
    const QPointF origin(frame.x() + (frame.width() - size.width()) / 2.0,
                         frame.y() + (frame.height() - size.height()) / 2.0);
    return QRectF(origin, size);
}

void DrawImageScaled(QPainter& painter, const QRect& frame, const UiImage& image,
                     ImageScaling scaling) {
    if (image.isNull())
        return;
    const QImage& picture =
        image.forRatio(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The rectangle comes from the 1x size even when the denser picture is drawn, so that picture
    // adds detail without growing on screen.
    painter.drawImage(ScaledImageRect(frame, image.size(), scaling), picture);
    painter.restore();
}

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
    // A click must not take the keyboard focus away from the widget that handles the keys.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setImage(const UiImage& image) {
    m_image = image;
    update();
}

void ImageButton::setAlternateImage(const UiImage& image) {
    m_alternate = image;
    update();
}

void ImageButton::setImageScaling(ImageScaling scaling) {
    m_scaling = scaling;
    update();
}

void ImageButton::setPlaceholderFrame(bool on) {
    m_placeholder = on;
    update();
}

void ImageButton::setHoverFrame(bool on) {
    m_hoverFrame = on;
    // With this attribute Qt repaints the button when the mouse enters or leaves, which the
    // underMouse test in paintEvent relies on.
    setAttribute(Qt::WA_Hover, on);
    update();
}

QSize ImageButton::sizeHint() const {
    return m_image.isNull() ? QSize(100, 100) : m_image.size();
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    const UiImage& shown = (pressed && !m_alternate.isNull()) ? m_alternate : m_image;
    if (shown.isNull()) {
        if (m_placeholder) {
            painter.setPen(QColor(70, 70, 70));
            painter.setBrush(QColor(28, 28, 28));
            // A one-pixel outline extends one pixel past the rectangle's width and height, so it
            // is shrunk to keep the right and bottom edges visible.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    } else {
        DrawImageScaled(painter, rect(), shown, m_scaling);
    }
    if (pressed && m_alternate.isNull())
        painter.fillRect(rect(), QColor(0, 0, 0, 90));
    if (m_hoverFrame && underMouse() && isEnabled()) {
        painter.setPen(QColor(230, 230, 230, 170));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (isChecked()) {
        // Inside the button, so that neighbouring tiles never cover it.
        QPen ring(palette().color(QPalette::Highlight), 3.0);
        ring.setJoinStyle(Qt::MiterJoin);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // Half the pen width as inset puts the ring's outer edge on the button's edge; it covers
        // the outer 3 units, and the dashed ring starts at 4.75.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    if (m_currentRing) {
        // The keyboard's place: a light dashed frame inside the mark's ring,
        // so that both show on one tile.
        QPen pen(QColor(240, 240, 240), 1.5, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5));
    }
}

void ImageButton::setCurrentRing(bool on) {
    if (m_currentRing == on)
        return;
    m_currentRing = on;
    update();
}

void ImageButton::setMarked(bool marked) {
    // Qt ignores setChecked on a button that is not checkable, so this comes first.
    setCheckable(true);
    setChecked(marked);
    update();
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const UiImage& image) {
    m_image = image;
    update();
}

void ImageView::setImageScaling(ImageScaling scaling) {
    m_scaling = scaling;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawImageScaled(painter, rect(), m_image, m_scaling);
}
