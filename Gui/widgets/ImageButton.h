// Borderless image buttons and image views used by the pickers and the preset
// browser: an image drawn inside the frame without any button chrome.
#pragma once

#include "ImageConversion.h"

#include <QAbstractButton>
#include <QWidget>

class QPainter;

// How an image is fitted into its frame.
enum class ImageScaling {
    ProportionallyDown = 0, // centred at its own size, scaled down (keeping
                            // its aspect ratio) only when it is larger
    AxesIndependently = 1,  // stretched over the whole frame
};

// Where `imageSize` lands inside `frame` by `scaling`.
QRectF ScaledImageRect(const QRect& frame, QSize imageSize, ImageScaling scaling);
// Draws the image into `frame` by `scaling`, with the picture that suits the
// painter's device pixel ratio and smooth resampling.
void DrawImageScaled(QPainter& painter, const QRect& frame, const UiImage& image,
                     ImageScaling scaling);

// A button that is only its image. The title (text()) is kept for the owner
// (a picker reports it) and not drawn. With an alternate image it shows that
// one while pressed ("momentary change"); without one it darkens while
// pressed. The tag is the owner's small integer (look index, list index).
class ImageButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ImageButton(QWidget* parent = nullptr);

    void setImage(const UiImage& image);
    const UiImage& image() const { return m_image; }
    void setAlternateImage(const UiImage& image);
    const UiImage& alternateImage() const { return m_alternate; }
    void setImageScaling(ImageScaling scaling);
    ImageScaling imageScaling() const { return m_scaling; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }
    // A thin frame drawn when the button has no image, so that it stays visible.
    void setPlaceholderFrame(bool on);
    // A light frame while the mouse is over the button.
    void setHoverFrame(bool on);
    // The mark of the chosen entry of a grid: a ring in the accent colour.
    // Its owner sets it (the button is checkable and reports it to
    // accessibility); a click never toggles it.
    void setMarked(bool marked);
    bool isMarked() const { return isChecked(); }
    // The keyboard's ring: the tile a grid's arrow keys have reached.
    void setCurrentRing(bool on);
    bool hasCurrentRing() const { return m_currentRing; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

  private:
    UiImage m_image;
    UiImage m_alternate;
    ImageScaling m_scaling = ImageScaling::ProportionallyDown;
    int m_tag = 0;
    bool m_placeholder = false;
    bool m_hoverFrame = false;
    bool m_currentRing = false;
};

// A plain image view (no interaction), e.g. a check mark or a bar.
class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const UiImage& image);
    const UiImage& image() const { return m_image; }
    void setImageScaling(ImageScaling scaling);
    ImageScaling imageScaling() const { return m_scaling; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    UiImage m_image;
    ImageScaling m_scaling = ImageScaling::ProportionallyDown;
    int m_tag = 0;
};
