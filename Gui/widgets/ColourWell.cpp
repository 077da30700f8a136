/*
 * Shows one colour as a button and lets the user change it in a colour dialog, with conversions
 * between QColor and the record's bytes. A click opens the dialog, and each new colour browsed
 * there is shown in the well and announced at once. Accepting announces the pick, while any other
 * end puts the earlier colour back and announces that as browsed. Start and end signals bracket
 * the visit, so a listener can tell passing colours from a final one.
 */
#include "ColourWell.h"

#include <QColorDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

uint8_t ColourComponentToByte(double component) {
    // The product is taken in float. 0.5 gives 127.5 and so 127; 1.5 gives 382, which wraps to 126
    // instead of stopping at 255.
    const float scaled = float(component) * 255.0f;
    // Truncation toward zero, then the low eight bits, as the record stores it.
    // Out-of-range values (NaN, beyond an int) give 0 rather than undefined behaviour.
    if (!(std::fabs(scaled) < 2147483648.0f))
        return 0;
    return uint8_t(uint32_t(int32_t(scaled)) & 0xFFu);
}

float ColourByteToComponent(uint8_t byte) {
    return float(byte) / 255.0f;
}

SxRgbaBytes BytesFromColour(const QColor& colour) {
    // The colour may be held in another model such as HSV, so it is converted before its channels
    // are read. Make takes alpha first.
    const QColor rgb = colour.toRgb();
    return SxRgbaBytes::Make(ColourComponentToByte(rgb.alphaF()), ColourComponentToByte(rgb.redF()),
                             ColourComponentToByte(rgb.greenF()),
                             ColourComponentToByte(rgb.blueF()));
}

QColor ColourFromBytes(SxRgbaBytes bytes) {
    return QColor::fromRgbF(ColourByteToComponent(bytes.red), ColourByteToComponent(bytes.green),
                            ColourByteToComponent(bytes.blue), ColourByteToComponent(bytes.alpha));
}

ColourWell::ColourWell(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &ColourWell::openColourDialog);
}

ColourWell::~ColourWell() = default;

// Emits nothing, so setting the well from code is not mistaken for a user's choice; the dialog
// handlers emit for themselves.
void ColourWell::setColor(const QColor& colour) {
    m_colour = colour;
    setToolTip(m_colour.name(QColor::HexRgb).toUpper());
    update();
}

QSize ColourWell::sizeHint() const {
    return QSize(44, 24);
}

void ColourWell::openColourDialog() {
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto* dialog = new QColorDialog(m_colour, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(tr("Choose a colour"));
    // Kept for the whole visit, because browsing overwrites m_colour and a cancel needs the colour
    // to return to.
    m_colourBeforeDialog = m_colour;
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& shown) {
        if (!shown.isValid() || shown == m_colour)
            return;
        setColor(shown);
        emit colourBrowsed(m_colour);
    });
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& picked) {
        setColor(picked);
        emit colourPicked(m_colour);
    });
    connect(dialog, &QDialog::finished, this, [this](int result) {
        // A dialog closing can report its end more than once; one end per visit.
        if (!m_browsing)
            return;
        m_browsing = false;
        // A cancel after browsing is sent as colourBrowsed, not colourPicked, so whoever followed
        // the browsing returns to the old colour without recording a pick.
        if (result != QDialog::Accepted && m_colour != m_colourBeforeDialog) {
            setColor(m_colourBeforeDialog);
            emit colourBrowsed(m_colour);
        }
        emit browsingEnded();
    });
    m_dialog = dialog;
    // Set before the dialog opens, so that browsingStarted comes ahead of any colourBrowsed and
    // the finished handler accepts the end.
    m_browsing = true;
    emit browsingStarted();
    placeDialog(dialog);
    dialog->open();
}

QPoint ColourWell::dialogPlace(const QRect& panel, const QRect& photo, const QSize& dialog,
                               const QRect& screen) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids, when the dialog is taller than the screen.
    const int top = std::clamp(panel.top(), screen.top(),
                               std::max(screen.top(), screen.bottom() + 1 - dialog.height()));
    const QPoint right(panel.right() + 1, top);
    const QPoint left(panel.left() - dialog.width(), top);
    const bool photoLeft = photo.isValid() && photo.center().x() < panel.center().x();
    // The side away from the photo is tried first; without a valid photo, the left side is.
    const QPoint order[2] = {photoLeft ? right : left, photoLeft ? left : right};
    for (const QPoint& at : order) {
        const QRect placed(at, dialog);
        if (screen.contains(placed) && !(photo.isValid() && placed.intersects(photo)))
            return at;
    }
    // Neither side fits, so the dialog goes over the panel with right edges aligned. On a
    // 1920-wide screen with a panel ending at its right edge, a 500-wide dialog gets x = 1420.
    const int x = std::clamp(panel.right() + 1 - dialog.width(), screen.left(),
                             std::max(screen.left(), screen.right() + 1 - dialog.width()));
    return {x, top};
}

void ColourWell::placeDialog(QWidget* dialog) const {
    // The panel is the dock holding the well (docked or floated), else its window.
    QWidget* panel = window();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            panel = dock;
            break;
        }
    QRect photo;
    if (auto* main = qobject_cast<QMainWindow*>(panel->parentWidget()))
        if (QWidget* central = main->centralWidget())
            photo = QRect(central->mapToGlobal(QPoint(0, 0)), central->size());
    // A floating panel's frame is already in screen coordinates and includes its title bar; a
    // docked one has to be mapped.
    const QRect panelRect = panel->isWindow()
                                ? panel->frameGeometry()
                                : QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    QScreen* screen = panel->screen();
    if (!screen)
        return;
    // The frame is not known before the dialog is shown: its size with a margin.
    const QSize size = dialog->sizeHint() + QSize(16, 40);
    dialog->move(dialogPlace(panelRect, photo, size, screen->availableGeometry()));
}

void ColourWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor ring = !isEnabled()               ? QColor(70, 70, 70)
                        : (isDown() || hasFocus()) ? QColor(200, 200, 200)
                        : underMouse()             ? QColor(150, 150, 150)
                                                   : QColor(105, 105, 105);
    QPainterPath well;
    well.addRoundedRect(outer.adjusted(2, 2, -2, -2), 3, 3);
    // A checkerboard under translucent colours, so that alpha shows.
    if (m_colour.alpha() < 255) {
        painter.save();
        painter.setClipPath(well);
        const int cell = 6;
        for (int y = 0; y < height(); y += cell)
            for (int x = 0; x < width(); x += cell)
                painter.fillRect(x, y, cell, cell,
                                 ((x + y) / cell) % 2 ? QColor(200, 200, 200) : Qt::white);
        painter.restore();
    }
    painter.setPen(Qt::NoPen);
    QColor shown = m_colour;
    // Fades a copy, so m_colour keeps its alpha: an opaque colour is painted at 0.4.
    if (!isEnabled())
        shown.setAlphaF(shown.alphaF() * 0.4f);
    painter.setBrush(shown);
    painter.drawPath(well);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1.2));
    painter.drawRoundedRect(outer, 4.5, 4.5);
}
