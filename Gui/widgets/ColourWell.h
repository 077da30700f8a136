// ColourWell: a button that shows its colour and, when clicked, opens the
// colour dialog (no alpha channel). While the dialog is open every colour the
// user browses to is reported (colourBrowsed), so the preview can follow it;
// confirming reports the colour once more (colourPicked), and cancelling puts
// the colour the well had before back (colourBrowsed with it, then
// browsingEnded).
//
// Conversions between the well's colour and the record's bytes:
//  - to bytes: each of red, green, blue, alpha, as a real from 0 to 1, is
//    converted to single precision, multiplied by 255 in single precision and
//    truncated toward zero; the low eight bits are stored;
//  - from bytes: each component is byte / 255, divided in single precision.
// Setting bytes and reading them back gives the same bytes for every value.
#pragma once

#include "Imager.h"

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>

// One component: trunc(float(component) * 255.0f), low eight bits.
uint8_t ColourComponentToByte(double component);
// byte / 255.0f.
float ColourByteToComponent(uint8_t byte);
SxRgbaBytes BytesFromColour(const QColor& colour);
QColor ColourFromBytes(SxRgbaBytes bytes);

class ColourWell : public QPushButton {
    Q_OBJECT
  public:
    explicit ColourWell(QWidget* parent = nullptr);
    ~ColourWell() override;

    QColor color() const { return m_colour; }
    // Shows the colour; emits nothing.
    void setColor(const QColor& colour);
    SxRgbaBytes colourBytes() const { return BytesFromColour(m_colour); }
    void setColourBytes(SxRgbaBytes bytes) { setColor(ColourFromBytes(bytes)); }

    // The dialog while it is open (null otherwise): window-modal, no alpha
    // channel, starting at the well's colour.
    QColorDialog* dialog() const { return m_dialog; }

    // Where the colour dialog (of frame size `dialog`) goes: beside the panel
    // on the side away from the photo it previews, else on the other side,
    // each only when it fits the screen and leaves the photo clear; failing
    // both, over the panel itself (its right edges on the panel's). Always
    // within the screen. Rectangles are in global coordinates.
    static QPoint dialogPlace(const QRect& panel, const QRect& photo, const QSize& dialog,
                              const QRect& screen);

    QSize sizeHint() const override;

  public slots:
    // Opens the colour dialog (what a click does).
    void openColourDialog();

  signals:
    // The dialog opened: a run of colourBrowsed follows, ended by colourPicked
    // (confirmed) or by colourBrowsed with the earlier colour (cancelled), and
    // then browsingEnded in both cases.
    void browsingStarted();
    // The colour shown in the open dialog changed (or was put back by a
    // cancel); color() already holds it.
    void colourBrowsed(const QColor& colour);
    // The user confirmed a colour in the dialog; color() already holds it.
    void colourPicked(const QColor& colour);
    void browsingEnded();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void placeDialog(QWidget* dialog) const;
    QColor m_colour = QColor(0, 0, 0);
    QPointer<QColorDialog> m_dialog;
    QColor m_colourBeforeDialog;
    bool m_browsing = false;
};
