// HistogramView: the histogram of the render, laid over a corner of the photo.
// Red, green and blue are drawn as translucent areas, the luminance as a
// light line over them; the shares of pixels clipped in the shadows and the
// highlights are written under the curves. The counts come from the
// application layer (ComputeHistogram); the view only draws them.
#pragma once

#include "Histogram.h"

#include <QWidget>

class HistogramView : public QWidget {
    Q_OBJECT
  public:
    explicit HistogramView(QWidget* parent = nullptr);

    void setHistogram(const RenderHistogram& histogram);
    const RenderHistogram& histogram() const { return m_histogram; }
    // "Shadows 0.4 %  ·  Highlights 2.1 %", as written under the curves.
    QString clippingText() const;
    QSize sizeHint() const override { return {272, 132}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    RenderHistogram m_histogram;
};
