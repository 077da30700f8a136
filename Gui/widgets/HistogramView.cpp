/*
 * Paints a dark rounded panel with three colour areas, a luminance outline and a line of clipping
 * shares. Each call to setHistogram stores a copy and schedules a repaint, and the paint code
 * derives everything from that copy. All curves share one vertical scale, so their heights can be
 * compared.
 */
#include "HistogramView.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // the photo under it stays draggable
    resize(sizeHint());
}

void HistogramView::setHistogram(const RenderHistogram& histogram) {
    m_histogram = histogram;
    update();
}

QString HistogramView::clippingText() const {
    const QLocale locale;
    // Shares are fractions of 1: 0.004 is written as 0.4, with the decimal sign of the user's
    // locale.
    auto percent = [&](double share) { return locale.toString(share * 100.0, 'f', 1); };
    return tr("Shadows %1 %  ·  Highlights %2 %")
        .arg(percent(m_histogram.shadowShare()), percent(m_histogram.highlightShare()));
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 22, 215));
    p.drawRoundedRect(rect(), 8, 8);

    const int textHeight = fontMetrics().height() + 6;
    const QRectF plot = QRectF(rect()).adjusted(8, 8, -8, -8 - textHeight);
    // The ends, where clipped pixels pile up, would flatten every other bin:
    // the scale is the tallest inner bin, the ends drawn cut at the top.
    int64_t tallest = 1;
    for (const auto& channel : m_histogram.counts)
        for (int v = 1; v < 255; ++v)
            tallest = std::max(tallest, channel[size_t(v)]);
    auto curve = [&](const std::array<int64_t, 256>& counts) {
        QPainterPath path(QPointF(plot.left(), plot.bottom()));
        for (int v = 0; v < 256; ++v) {
            // With a tallest inner bin of 200, a count of 50 reaches a quarter of the plot height,
            // and an end bin of 900 is cut to 1.0.
            const double share = std::min(1.0, double(counts[size_t(v)]) / double(tallest));
            path.lineTo(plot.left() + plot.width() * v / 255.0,
                        plot.bottom() - plot.height() * share);
        }
        path.lineTo(plot.right(), plot.bottom());
        path.closeSubpath();
        return path;
    };
    if (m_histogram.pixels > 0) {
        const QColor colours[3] = {QColor(230, 60, 60, 110), QColor(60, 200, 80, 110),
                                   QColor(70, 120, 240, 110)};
        // Additive mixing makes overlapping areas brighter whatever their drawing order; the
        // normal mode has to return before the outline and text.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (int c = 0; c < 3; ++c) {
            p.setBrush(colours[c]);
            p.drawPath(curve(m_histogram.counts[size_t(c)]));
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(235, 235, 235, 220), 1.2));
        p.drawPath(curve(m_histogram.counts[RenderHistogram::Luminance]));
    }
    p.setPen(QColor(230, 230, 230));
    p.drawText(QRectF(8, height() - textHeight - 4, width() - 16, textHeight), Qt::AlignCenter,
               clippingText());
}
