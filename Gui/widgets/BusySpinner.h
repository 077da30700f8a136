// BusySpinner: a small turning arc that says "working" without covering the
// picture. It animates only while it is visible.
#pragma once

#include <QTimer>
#include <QWidget>

class BusySpinner : public QWidget {
    Q_OBJECT
  public:
    explicit BusySpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(kSide, kSide); }
    // Places the spinner inside `area` (the picture's rectangle, in the
    // parent's coordinates) at its bottom-right corner, `inset` pixels in.
    void placeAtCorner(const QRect& area, int inset = 10);

    static constexpr int kSide = 26;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer m_timer;
    int m_angle = 0; // in sixteenths of a degree, as QPainter counts
};
