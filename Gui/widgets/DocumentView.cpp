/*
 * Shows a picture fitted to the view or at a zoom factor, and turns wheel, mouse, key and pinch
 * input into changes of two values: the zoom and the photo point at the view's centre. Such
 * changes go through viewChanged, which clamps the centre, lays out the scroll bars, may ask for
 * full-size pixels and schedules a repaint. The pixels come back through setDetail, and paintEvent
 * draws from whatever state is then set. Both drawing paths can lay an original over the part left
 * of a divider. A drop is reduced to at most one path before the delegate and then the signal
 * receive it.
 */
#include "DocumentView.h"

#include "PresetFiles.h"

#include "AppController.h"
#include "ImageConversion.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
const QString kFileListType = QStringLiteral("text/uri-list");
const QString kTiffType = QStringLiteral("image/tiff");
} // namespace

DocumentView::DocumentView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    // No background of its own: outside the picture the window shows through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Focus comes by a click and not by Tab; keyPressEvent and the ShortcutOverride branch of
    // event depend on the view having it.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true); // the cursor shows where the divider can be taken
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Both bars are children of the view, so Qt deletes them with it.
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar->setObjectName(QStringLiteral("documentHorizontalScrollBar"));
    m_vbar->setObjectName(QStringLiteral("documentVerticalScrollBar"));
    m_hbar->hide();
    m_vbar->hide();
    // The inverse of the setValue calls in viewChanged. At scale 1 in a view 1000 wide, centre
    // 2000 gives value 1500, and value 1500 gives (1500 + 500) / 1 = 2000 again. The isFit test
    // also keeps a scale of 0 out of the division.
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_placingBars || isFit())
            return;
        m_centre.setX((value + width() / 2.0) / widgetScale());
        viewChanged();
    });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_placingBars || isFit())
            return;
        m_centre.setY((value + height() / 2.0) / widgetScale());
        viewChanged();
    });
}

DocumentView::~DocumentView() = default;

void DocumentView::setImage(const QImage& image) {
    setImageKeepingDetail(image, QImage(), QRect());
}

void DocumentView::setImageKeepingDetail(const QImage& image, const QImage& detail,
                                         QRect detailRect) {
    // The detail must belong to this very picture, since it is drawn over it without any check.
    // The zoom and centre stay as they are unless the picture is null, so swapping two renders of
    // one photo does not move the view.
    m_image = image;
    m_transparent = imageHasTransparency(m_image);
    m_scaled = QImage();
    m_detail = detail;
    m_detailRect = detail.isNull() ? QRect() : detailRect;
    if (m_image.isNull())
        m_zoom = 0;
    viewChanged();
    repaint();
}

// --- Zoom ---------------------------------------------------------------------

void DocumentView::setPhotoSize(QSize size) {
    // An unchanged size returns early and so keeps zoom, centre and detail. A new size drops the
    // detail, whose rectangle is in the old photo's pixels, and goes back to fit.
    if (size == m_photoSize)
        return;
    m_photoSize = size;
    m_detail = QImage();
    m_detailRect = QRect();
    m_zoom = 0;
    viewChanged();
}

QSize DocumentView::photoSize() const {
    return m_photoSize.isEmpty() ? m_image.size() : m_photoSize;
}

// Gives 0 at fit, so callers that divide by it must rule out fit first. At zoom 1.0 on a screen
// with ratio 2 it is 0.5: a photo pixel is half a widget pixel wide.
double DocumentView::widgetScale() const {
    return m_zoom / devicePixelRatioF();
}

double DocumentView::zoomFactor() const {
    const QSize p = photoSize();
    if (p.isEmpty())
        return 0;
    if (!isFit())
        return m_zoom;
    // The fitted width is in widget pixels, hence the ratio. A photo 6000 wide fitted to 600 on a
    // screen with ratio 2 gives 600 * 2 / 6000 = 0.2, shown as 20 %.
    const QRect fitted = DrawRect(m_image.isNull() ? p : m_image.size(), size());
    return fitted.width() * devicePixelRatioF() / p.width();
}

QString DocumentView::zoomText() const {
    const int percent = int(std::lround(zoomFactor() * 100));
    return isFit() ? tr("Fit (%1 %)").arg(percent) : tr("%1 %").arg(percent);
}

// While zoomed, the photo's left edge lies half the view's width minus the scaled centre from the
// view's left. In a view 800 wide with centre 1000 and scale 0.5, that is 400 - 500 = -100.
QRectF DocumentView::photoRectInWidget() const {
    if (isFit())
        return QRectF(imageRect());
    const QSize p = photoSize();
    const double s = widgetScale();
    const double ratio = devicePixelRatioF();
    // Whole device pixels, so that at 100 % each photo pixel meets one.
    const double x = std::round((width() / 2.0 - m_centre.x() * s) * ratio) / ratio;
    const double y = std::round((height() / 2.0 - m_centre.y() * s) * ratio) / ratio;
    return QRectF(x, y, p.width() * s, p.height() * s);
}

QRect DocumentView::visiblePhotoRect() const {
    const QSize p = photoSize();
    if (p.isEmpty())
        return {};
    if (isFit())
        return QRect(QPoint(0, 0), p);
    const QRectF r = photoRectInWidget();
    const QRectF seen = r.intersected(QRectF(rect()));
    if (seen.isEmpty())
        return {};
    const double s = widgetScale();
    // Rounded outward, so a pixel only partly in sight is included, then cut to the photo. With
    // the left edge at -100, scale 0.5 and a view 800 wide, the columns run from 200 to 1800.
    const int x0 = std::max(0, int(std::floor((seen.left() - r.left()) / s)));
    const int y0 = std::max(0, int(std::floor((seen.top() - r.top()) / s)));
    const int x1 = std::min(p.width(), int(std::ceil((seen.right() - r.left()) / s)));
    const int y1 = std::min(p.height(), int(std::ceil((seen.bottom() - r.top()) / s)));
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void DocumentView::setZoom(double factor, std::optional<QPointF> anchor) {
    const QSize p = photoSize();
    if (p.isEmpty() || m_image.isNull()) {
        m_zoom = 0;
        viewChanged();
        return;
    }
    if (factor <= 0) {
        m_zoom = 0;
        viewChanged();
        return;
    }
    const QPointF at = anchor.value_or(QPointF(width() / 2.0, height() / 2.0));
    // The photo point under the anchor before the change.
    const QRectF before = photoRectInWidget();
    const double beforeScale = before.width() / p.width();
    const QPointF point = beforeScale > 0 ? (at - before.topLeft()) / beforeScale
                                          : QPointF(p.width() / 2.0, p.height() / 2.0);
    // zoomFactor gives the fitted factor only while m_zoom is 0, so the zoom is set aside for the
    // call and put back.
    double fit = 0;
    {
        const double kept = m_zoom;
        m_zoom = 0;
        fit = zoomFactor();
        m_zoom = kept;
    }
    // The lower limit is the smaller of the fit factor and 0.25: a photo that fits at 0.1 can go
    // down to 0.1, one that fits at 2.0 down to 0.25. It therefore stays below the upper limit, as
    // std::clamp requires.
    m_zoom = std::clamp(factor, std::min(fit, kZoomSteps[0]), kMostZoom);
    const double s = widgetScale();
    // Solves for the centre that leaves the point under the anchor. In a view 800 wide with point
    // 1400 at x = 600 and a new scale of 1, the centre is 1400 - (600 - 400) = 1200. Near the
    // photo's edges viewChanged may clamp it, and the point then moves.
    m_centre = point - (at - QPointF(width() / 2.0, height() / 2.0)) / s;
    viewChanged();
}

// Goes to the first step above the factor now drawn, which at fit is the fitted one: 0.23 goes to
// 0.25. The small margin keeps a rounding difference from counting as a step. At 4.0 nothing
// happens.
void DocumentView::zoomIn(std::optional<QPointF> anchor) {
    const double f = zoomFactor();
    for (double step : kZoomSteps)
        if (step > f * 1.0001) {
            setZoom(step, anchor);
            return;
        }
}

// The mirror of zoomIn, searching from the largest step down. At or below 0.25 nothing happens; it
// does not switch to fit.
void DocumentView::zoomOut(std::optional<QPointF> anchor) {
    const double f = zoomFactor();
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < f / 1.0001) {
            setZoom(*it, anchor);
            return;
        }
}

void DocumentView::toggleFitAndActualSize(QPointF at) {
    if (isFit())
        setZoom(1.0, at);
    else
        zoomToFit();
}

void DocumentView::panBy(QPointF delta) {
    if (isFit())
        return;
    // Subtracted because the picture follows the pointer: dragging right brings photo points
    // further left to the centre. At scale 0.5 a move of 50 widget pixels shifts the centre by 100
    // photo pixels.
    m_centre -= delta / widgetScale();
    viewChanged();
}

// Only repaints and does not call viewChanged, so answering detailWanted cannot set off another
// request.
void DocumentView::setDetail(const QImage& detail, QRect photoRect) {
    m_detail = detail;
    m_detailRect = detail.isNull() ? QRect() : photoRect;
    update();
}

// Has to run after each change of picture, photo size, zoom, centre or view size. The centre is
// settled first, because the bars and the visible rectangle are worked out from it.
void DocumentView::viewChanged() {
    const QSize p = photoSize();
    // setRange and setValue emit valueChanged at once. Without this flag the handlers would
    // replace the centre with one rounded to whole bar steps and call back into this method.
    m_placingBars = true;
    if (isFit() || p.isEmpty()) {
        m_hbar->hide();
        m_vbar->hide();
    } else {
        const double s = widgetScale();
        // Keeps the view from reaching past the photo: 4000 photo pixels at scale 0.5 in a view of
        // 800 allow centres from 800 to 3200. A photo smaller than the view is centred instead,
        // since the lower limit would then exceed the upper one.
        auto place = [s](double& centre, int photo, int view) {
            const double extent = photo * s;
            if (extent <= view)
                centre = photo / 2.0;
            else
                centre = std::clamp(centre, view / 2.0 / s, photo - view / 2.0 / s);
        };
        double cx = m_centre.x(), cy = m_centre.y();
        place(cx, p.width(), width());
        place(cy, p.height(), height());
        m_centre = QPointF(cx, cy);
        const int hExtent = int(std::ceil(p.width() * s)), vExtent = int(std::ceil(p.height() * s));
        const int thickness = m_hbar->sizeHint().height();
        m_hbar->setVisible(hExtent > width());
        m_vbar->setVisible(vExtent > height());
        m_hbar->setGeometry(0, height() - thickness,
                            width() - (m_vbar->isVisible() ? thickness : 0), thickness);
        m_vbar->setGeometry(width() - thickness, 0, thickness,
                            height() - (m_hbar->isVisible() ? thickness : 0));
        m_hbar->setRange(0, std::max(0, hExtent - width()));
        m_hbar->setPageStep(width());
        m_hbar->setSingleStep(std::max(1, width() / 20));
        m_hbar->setValue(int(std::lround(m_centre.x() * s - width() / 2.0)));
        m_vbar->setRange(0, std::max(0, vExtent - height()));
        m_vbar->setPageStep(height());
        m_vbar->setSingleStep(std::max(1, height() / 20));
        m_vbar->setValue(int(std::lround(m_centre.y() * s - height() / 2.0)));
        // Where the picture shown has fewer pixels than the zoom draws, and
        // from 100 % on (where each saved pixel has a device pixel of its
        // own, and an enlarged preview is no stand-in for them), the
        // full-size pixels of the part in sight are asked for.
        const QRect seen = visiblePhotoRect();
        // For a photo 6000 wide at zoom 0.3, 1800 pixels are drawn, so a preview 2000 wide is
        // enough; at 0.5 it would take 3000 and the detail is asked for.
        const bool previewIsEnough = m_zoom < 1.0 && m_image.width() >= p.width() * m_zoom;
        if (!m_image.isNull() && !seen.isEmpty() && !previewIsEnough &&
            !m_detailRect.contains(seen))
            emit detailWanted(seen);
    }
    m_placingBars = false;
    setCursor(isFit() ? Qt::ArrowCursor : Qt::OpenHandCursor);
    update();
    // Sent on every call, also after a resize or a new picture, so a listener cannot take it to
    // mean that the factor differs.
    emit zoomChanged();
}

void DocumentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    viewChanged();
}

void DocumentView::wheelEvent(QWheelEvent* event) {
    if (m_image.isNull()) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120 units. Each one multiplies the zoom by the square root of 2, so two
        // notches double it.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            setZoom(zoomFactor() * std::pow(2.0, notches / 2.0), event->position());
        event->accept();
        return;
    }
    // Nothing can be panned at fit, so the event is left to the parent.
    if (isFit()) {
        event->ignore();
        return;
    }
    // Devices that report pixels pan by exactly those; for others one notch of 120 units moves 60
    // widget pixels.
    const QPoint pixels = event->pixelDelta();
    const QPointF delta =
        !pixels.isNull() ? QPointF(pixels) : QPointF(event->angleDelta()) / 120.0 * 60.0;
    panBy(delta);
    event->accept();
}

void DocumentView::mousePressEvent(QMouseEvent* event) {
    // Tested before panning, because while zoomed a press near the divider would satisfy both
    // conditions.
    if (event->button() == Qt::LeftButton && nearDivider(event->position())) {
        m_draggingDivider = true;
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !isFit()) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DocumentView::mouseMoveEvent(QMouseEvent* event) {
    if (m_draggingDivider) {
        setSplitPosition(width() > 0 ? event->position().x() / width() : 0.5);
        event->accept();
        return;
    }
    // Runs on plain hovering too, thanks to mouse tracking. With a button down the cursor is left
    // alone here.
    if (!event->buttons())
        setCursor(nearDivider(event->position()) ? Qt::SplitHCursor
                  : isFit()                      ? Qt::ArrowCursor
                                                 : Qt::OpenHandCursor);
    if (m_dragFrom) {
        const QPointF now = event->position();
        // Each move pans by the distance since the last one, and the start point moves along.
        // Movement past an edge is therefore not saved up: turning back moves the picture at once.
        panBy(now - *m_dragFrom);
        m_dragFrom = now;
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_draggingDivider && event->button() == Qt::LeftButton) {
        m_draggingDivider = false;
        event->accept();
        return;
    }
    if (m_dragFrom && event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        setCursor(isFit() ? Qt::ArrowCursor : Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_image.isNull()) {
        // Clears the start point, so moving with the button still held after the toggle does not
        // pan.
        m_dragFrom.reset();
        toggleFitAndActualSize(event->position());
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

namespace {
// Ctrl+0 and Ctrl+1 (on the main keys or the keypad).
int ZoomKey(const QKeyEvent* key) {
    // The keypad modifier is not among those refused, which lets the keypad digits through.
    if (!(key->modifiers() & Qt::ControlModifier) ||
        (key->modifiers() & (Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)))
        return -1;
    if (key->key() == Qt::Key_0)
        return 0;
    if (key->key() == Qt::Key_1)
        return 1;
    return -1;
}
} // namespace

void DocumentView::keyPressEvent(QKeyEvent* event) {
    // Without a picture the keys count as unknown and go to the base class.
    const int key = m_image.isNull() ? -1 : ZoomKey(event);
    if (key == 0) {
        zoomToFit();
        event->accept();
    } else if (key == 1) {
        setZoom(1.0);
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

bool DocumentView::event(QEvent* event) {
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, which
    // keyPressEvent then handles, instead of triggering a shortcut.
    if (event->type() == QEvent::ShortcutOverride && !m_image.isNull() &&
        ZoomKey(static_cast<QKeyEvent*>(event)) >= 0) {
        // Taken here before the window's Ctrl+0 and Ctrl+1 see them.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && !m_image.isNull()) {
            // The value is a relative change: 0.05 makes the current zoom 5 % larger.
            setZoom(zoomFactor() * (1.0 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void DocumentView::setPlaceholderText(const QString& text) {
    m_placeholder = text;
    update();
}

bool DocumentView::imageHasTransparency(const QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    // Both formats keep alpha in the same byte of a 32-bit pixel, so premultiplied data can be
    // read as it is, without a converted copy.
    const QImage argb = image.format() == QImage::Format_ARGB32 ||
                                image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    // Stops at the first pixel that is not opaque; an opaque picture with an alpha channel is read
    // to the end.
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

void DocumentView::setImage(const SxImageRgbaBytes* picture) {
    setImage(GetNSImage(picture));
}

QStringList DocumentView::acceptableDragTypes() {
    return {kFileListType, kTiffType};
}

QStringList DocumentView::acceptableFileTypes() {
    // Photos, and shared preset files, which are imported.
    return OpenablePhotoExtensions() << QString::fromLatin1(kSharedPresetExtension);
}

bool DocumentView::canAcceptFileType(const QString& extension) {
    return acceptableFileTypes().contains(extension, Qt::CaseInsensitive);
}

SxRect DocumentView::fittedRect(QSize imageSize, QSize boundsSize) {
    // A null QSize is -1 by -1, so negative sides are raised to 0 here.
    SxRect r{0, 0, float(std::max(0, imageSize.width())), float(std::max(0, imageSize.height()))};
    const SxRect box{0, 0, float(boundsSize.width()), float(boundsSize.height())};
    r.FitToAspect(box);
    // FitToAspect leaves a rectangle with a zero side as it was.
    if (r.right - r.left == 0 || r.bottom - r.top == 0)
        return SxRect{0, 0, 0, 0};
    return r;
}

QRect DocumentView::DrawRect(QSize imageSize, QSize boundsSize) {
    if (imageSize.isEmpty() || boundsSize.isEmpty())
        return {};
    const SxRect r = fittedRect(imageSize, boundsSize);
    // Truncation can leave nothing of a very thin picture: 1 by 5000 fitted to a height of 500 is
    // 0.1 wide, which gives an empty rectangle.
    const int w = int(r.right - r.left);
    const int h = int(r.bottom - r.top);
    if (w <= 0 || h <= 0)
        return {};
    // The fitting rule's origin is the bottom-left corner with y upward:
    // r.top is the distance of the picture's lower edge from the view's.
    const int x = int(r.left);
    // With r.top 100 and h 300 in a view 600 high, the upper edge lands at 600 - 100 - 300 = 200.
    const int y = boundsSize.height() - int(r.top) - h;
    return QRect(x, y, w, h);
}

void DocumentView::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) {
        if (!m_placeholder.isEmpty()) {
            QPainter painter(this);
            QFont font = painter.font();
            font.setPointSizeF(font.pointSizeF() * 1.3);
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
            painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                             m_placeholder);
        }
        return;
    }
    if (!isFit()) {
        QPainter painter(this);
        paintZoomed(painter, m_image, m_detail, m_detailRect);
        if (m_split && !m_original.isNull()) {
            // This clip replaces the one left by the first paintZoomed call, and the second call
            // narrows it further, so the original stays left of the divider.
            painter.setClipRect(QRect(0, 0, splitColumn(), height()));
            paintZoomed(painter, m_original, m_originalDetail, m_originalDetailRect);
            painter.setClipping(false);
            paintDivider(painter);
        }
        return;
    }
    const QRect target = imageRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels(qRound(target.width() * ratio), qRound(target.height() * ratio));
    // Supplied fit pixels come first. m_scaledIsFit records that the cache holds them, so that
    // once they no longer apply the picture is resampled even if size and key still match.
    if (showsFitPixels()) {
        m_scaled = m_fitPixels;
        m_scaledKey = m_image.cacheKey();
        m_scaledIsFit = true;
    } else if (m_scaledIsFit || m_scaled.isNull() || m_scaled.size() != devicePixels ||
               m_scaledKey != m_image.cacheKey()) {
        m_scaled =
            devicePixels == m_image.size()
                ? m_image
                : m_image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledKey = m_image.cacheKey();
        m_scaledIsFit = false;
    }
    // m_scaled may share its data with m_image or m_fitPixels; QImage copies on write, so their
    // own ratio is untouched.
    m_scaled.setDevicePixelRatio(ratio);
    QPainter painter(this);
    if (m_transparent) {
        // Transparent parts show a neutral checkerboard, not the window's dark
        // surround, which would pass for a dark photo.
        painter.fillRect(target, QColor::fromRgb(kCheckerDark));
        painter.save();
        painter.setClipRect(target);
        // Light squares go over the dark fill, with every second row shifted by one square. The
        // clip trims those that cross the right or lower edge.
        for (int y = target.top(); y <= target.bottom(); y += kCheckerSquare)
            for (int x = target.left() + ((y - target.top()) / kCheckerSquare % 2) * kCheckerSquare;
                 x <= target.right(); x += 2 * kCheckerSquare)
                painter.fillRect(x, y, kCheckerSquare, kCheckerSquare,
                                 QColor::fromRgb(kCheckerLight));
        painter.restore();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(target), m_scaled);
    if (m_split && !m_original.isNull()) {
        painter.setClipRect(QRect(0, 0, splitColumn(), height()));
        // Stretched to the same rectangle as the render, so the two line up even when their pixel
        // sizes differ.
        painter.drawImage(QRectF(target), m_original);
        painter.setClipping(false);
        paintDivider(painter);
    }
}

void DocumentView::setFitPixels(const QImage& devicePixels) {
    m_fitPixels = devicePixels;
    // Ties the pixels to the picture set at this moment, so setImage has to come first. Another
    // picture turns them off, and putting the same QImage back makes them valid again.
    m_fitKey = m_image.cacheKey();
    update();
}

QSize DocumentView::fitDevicePixels() const {
    const QRect target = imageRect();
    const qreal ratio = devicePixelRatioF();
    // Must round exactly as paintEvent does, since showsFitPixels compares sizes for equality: 333
    // at ratio 1.5 is 499.5 and becomes 500.
    return QSize(qRound(target.width() * ratio), qRound(target.height() * ratio));
}

bool DocumentView::showsFitPixels() const {
    return isFit() && !m_fitPixels.isNull() && !m_image.isNull() &&
           m_fitKey == m_image.cacheKey() && m_fitPixels.size() == fitDevicePixels();
}

void DocumentView::setSplit(bool on) {
    m_split = on;
    update();
}

void DocumentView::setSplitPosition(double fraction) {
    m_splitAt = std::clamp(fraction, 0.0, 1.0);
    update();
}

int DocumentView::splitColumn() const {
    // Worked out from the fraction each time, so the divider keeps its relative place when the
    // view is resized.
    return int(std::lround(m_splitAt * width()));
}

void DocumentView::setOriginal(const QImage& original) {
    m_original = original;
    // The old detail belongs to the previous original, so setOriginalDetail has to be called after
    // this method, not before.
    m_originalDetail = QImage();
    m_originalDetailRect = QRect();
    update();
}

void DocumentView::setOriginalDetail(const QImage& detail, QRect photoRect) {
    m_originalDetail = detail;
    m_originalDetailRect = detail.isNull() ? QRect() : photoRect;
    update();
}

bool DocumentView::nearDivider(QPointF at) const {
    // Six pixels to either side, the width of the grip drawn by paintDivider. Without an original
    // no divider is drawn, and none can be taken.
    return m_split && !m_original.isNull() && std::abs(at.x() - splitColumn()) <= 6;
}

void DocumentView::paintDivider(QPainter& painter) {
    const int x = splitColumn();
    // The dark band is one pixel wider on each side than the light line over it, so the divider
    // stands out on light and dark pictures alike.
    painter.fillRect(QRect(x - 2, 0, 4, height()), QColor(0, 0, 0, 140));
    painter.fillRect(QRect(x - 1, 0, 2, height()), QColor(255, 255, 255, 230));
    // A grip in the middle says that it can be dragged.
    const QRect grip(x - 6, height() / 2 - 18, 12, 36);
    painter.setPen(QColor(0, 0, 0, 160));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(grip, 4, 4);
}

// Draws the part in sight from the picture first and lays the detail over it, so areas the detail
// does not cover still show something.
void DocumentView::paintZoomed(QPainter& painter, const QImage& image, const QImage& detail,
                               QRect detailRect) {
    const QRectF whole = photoRectInWidget();
    const QRectF seen = whole.intersected(QRectF(rect()));
    if (seen.isEmpty())
        return;
    if (m_transparent) {
        const QRect target = seen.toAlignedRect();
        painter.fillRect(target, QColor::fromRgb(kCheckerDark));
        for (int y = target.top(); y <= target.bottom(); y += kCheckerSquare)
            for (int x = target.left() + ((y - target.top()) / kCheckerSquare % 2) * kCheckerSquare;
                 x <= target.right(); x += 2 * kCheckerSquare)
                painter.fillRect(x, y, kCheckerSquare, kCheckerSquare,
                                 QColor::fromRgb(kCheckerLight));
    }
    // Under the split's clip the two areas are intersected; replacing it would let the original
    // cover the render as well.
    painter.setClipRect(seen, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Smoothing applies only when shrinking. From 100 % on, photo pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1.0);
    // The picture shown, enlarged: the part of it in sight.
    const double toImage = image.width() / whole.width();
    const QRectF source((seen.left() - whole.left()) * toImage,
                        (seen.top() - whole.top()) * toImage, seen.width() * toImage,
                        seen.height() * toImage);
    painter.drawImage(seen, image, source);
    if (detail.isNull())
        return;
    // The full-size pixels over it; at 100 % one to one on the device.
    const double s = widgetScale();
    const QRectF target(whole.left() + detailRect.x() * s, whole.top() + detailRect.y() * s,
                        detailRect.width() * s, detailRect.height() * s);
    // Drawn by its top-left corner at its own size, so nothing is resampled. The ratio is set on a
    // copy, which leaves the stored detail as it was.
    if (m_zoom == 1.0) {
        QImage exact = detail;
        exact.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(target.topLeft(), exact);
    } else {
        painter.drawImage(target, detail);
    }
}

// Offering one type is enough. A drag with only TIFF data passes here, but acceptedDropPaths then
// finds no path in it and the drop is ignored.
bool DocumentView::offersDragType(const QMimeData* data) {
    if (!data)
        return false;
    for (const QString& type : acceptableDragTypes())
        if (data->hasFormat(type))
            return true;
    return false;
}

QStringList DocumentView::acceptedDropPaths(const QMimeData* data) {
    // Only a file list counts, and only when it is the first drag type offered
    // (it is first in our order, so offering it is enough).
    if (!data || !data->hasFormat(kFileListType))
        return {};
    const QList<QUrl> urls = data->urls();
    // Walks backwards, so the first match is the last file dragged: a.jpg, b.png, notes.txt gives
    // b.png.
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        if (!it->isLocalFile())
            continue;
        const QString path = it->toLocalFile();
        const QFileInfo info(path);
        // A folder can have a suffix such as .jpg too, so it is ruled out before the extension is
        // looked at.
        if (info.isDir())
            continue;
        if (canAcceptFileType(info.suffix()))
            return {path};
    }
    return {};
}

void DocumentView::dragEnterEvent(QDragEnterEvent* event) {
    if (offersDragType(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentView::dragMoveEvent(QDragMoveEvent* event) {
    if (offersDragType(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentView::dropEvent(QDropEvent* event) {
    const QStringList paths = acceptedDropPaths(event->mimeData());
    // The delegate is not owned, so it must be unset before it is destroyed. It and the signal are
    // also told of a drop without an acceptable file, with an empty list.
    if (m_delegate)
        m_delegate->handleDragDropFiles(paths);
    emit filesDropped(paths);
    if (paths.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

DrawerView::DrawerView(QWidget* parent) : QWidget(parent) {
    // Promises Qt that each paint covers its whole region, so Qt does not clear it first;
    // paintEvent has to keep filling the full event rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void DrawerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The standard light grey: two thirds white, opaque.
    painter.fillRect(event->rect(), QColor(170, 170, 170));
}
