// DocumentView: the main window's view of the picture (the preview render,
// or the unprocessed preview while the Original button is held). It draws
// the picture fitted to its bounds by SxRect::FitToAspect, keeping the aspect
// ratio, and passes photo files dropped on it to its delegate. A picture with
// transparency is drawn over a checkerboard; without a picture the view says
// what to do.
//
// The view also zooms: at "fit" the picture is fitted as above; at a zoom
// factor one photo pixel (of the full-size photo, whose size the window gives)
// covers `factor` device pixels, so 100 % shows each saved pixel on one pixel
// of the screen. Zoomed in, the view draws the picture it has enlarged and,
// over it, the full-size pixels of the rectangle it was given last for the
// visible part (setDetail); whenever the visible part is not covered by them it
// asks for them (detailWanted). The wheel with Ctrl and a pinch zoom at the
// pointer, a double-click toggles fit and 100 % at the pointer, dragging and
// the scroll bars pan, and with the view focused Ctrl+0 fits and Ctrl+1 shows
// 100 % (elsewhere in the window those keys belong to the panel).
//
// DrawerView: a plain light grey background for the layouts.
#pragma once

#include "Imager.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <optional>

class QMimeData;
class QScrollBar;

// Receives the files dropped on a DocumentView.
class DocumentViewDelegate {
  public:
    virtual ~DocumentViewDelegate() = default;
    // At most one path: the last acceptable file of the drop; empty when the
    // drop held none (which opens nothing).
    virtual void handleDragDropFiles(const QStringList& paths) = 0;
};

class DocumentView : public QWidget {
    Q_OBJECT
  public:
    explicit DocumentView(QWidget* parent = nullptr);
    ~DocumentView() override;

    DocumentViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DocumentViewDelegate* delegate) { m_delegate = delegate; }

    // The picture shown; null for none. One image pixel is one
    // device-independent pixel of the fitting rule.
    const QImage& image() const { return m_image; }
    // Whether the picture has a pixel that is not opaque: it is then drawn
    // over a neutral checkerboard, so that its transparency shows.
    bool hasTransparency() const { return m_transparent; }
    // Whether any pixel of `image` is not fully opaque.
    static bool imageHasTransparency(const QImage& image);
    // The two greys and the square size (device-independent pixels) of the
    // checkerboard, its first square at the picture's top-left corner.
    static constexpr QRgb kCheckerLight = 0xFF9A9A9A;
    static constexpr QRgb kCheckerDark = 0xFF6E6E6E;
    static constexpr int kCheckerSquare = 8;

    // Drawn in the middle while there is no picture (what to do first).
    void setPlaceholderText(const QString& text);
    const QString& placeholderText() const { return m_placeholder; }
    // Replaces the picture and redraws the view at once (before returning).
    void setImage(const QImage& image);
    // Converts (copies) the buffer; null shows nothing.
    void setImage(const SxImageRgbaBytes* picture);
    void clearImage() { setImage(QImage()); }

    // MIME types of the drags accepted while they move over the view, in
    // order of preference: a file list ("text/uri-list"), then TIFF data
    // ("image/tiff").
    static QStringList acceptableDragTypes();
    // The photo formats' own extensions: "jpg", "tif", "tiff", "png", "psd".
    static QStringList acceptableFileTypes();
    // Whether the extension is one of the file types, without regard to case.
    static bool canAcceptFileType(const QString& extension);

    // FitToAspect of (0, 0, image) into (0, 0, bounds), in the fitting rule's
    // own frame (origin bottom-left, y upward). Zero sizes give (0, 0, 0, 0).
    static SxRect fittedRect(QSize imageSize, QSize boundsSize);
    // Where the picture is drawn, in widget coordinates (y downward): origin
    // and truncated size of fittedRect, mirrored vertically. Empty when there
    // is nothing to draw.
    static QRect DrawRect(QSize imageSize, QSize boundsSize);
    QRect imageRect() const { return DrawRect(m_image.size(), size()); }

    // The drop rule: the last path, in dragged order, whose extension is
    // acceptable, as a one-element list; empty when the data holds no file
    // list (e.g. only TIFF data) or no acceptable file. Folders and non-local
    // URLs never count.
    static QStringList acceptedDropPaths(const QMimeData* data);
    // Whether the data offers one of the drag types.
    static bool offersDragType(const QMimeData* data);

    // --- Zoom -------------------------------------------------------------
    // The zoom steps of Ctrl+plus and Ctrl+minus, as factors (device pixels
    // per photo pixel).
    static constexpr double kZoomSteps[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    static constexpr double kMostZoom = 4.0;
    // The full-size photo's size (photo pixels); empty: the picture's own.
    void setPhotoSize(QSize size);
    QSize photoSize() const;
    // Whether the picture is fitted; else zoomFactor() is the set factor.
    bool isFit() const { return m_zoom <= 0; }
    // Device pixels per photo pixel as drawn (at fit, the fitted one).
    double zoomFactor() const;
    // The zoom as the status bar shows it: "Fit (23 %)", "100 %".
    QString zoomText() const;
    // Sets the factor (clamped to the fit's factor below 1 and kMostZoom),
    // keeping the photo point under `anchor` (widget coordinates; the
    // centre when null) where it is. A factor of 0 or below fits.
    void setZoom(double factor, std::optional<QPointF> anchor = std::nullopt);
    void zoomToFit() { setZoom(0); }
    void zoomIn(std::optional<QPointF> anchor = std::nullopt);
    void zoomOut(std::optional<QPointF> anchor = std::nullopt);
    // Fit <-> 100 %, the point under `at` kept under it.
    void toggleFitAndActualSize(QPointF at);
    // Moves the picture by `delta` widget pixels (as a drag does), within its edges.
    void panBy(QPointF delta);
    // The photo point at the view's centre (photo pixels).
    QPointF centre() const { return m_centre; }
    // The part of the photo in sight, in photo pixels (whole pixels, at least
    // partly in sight); the whole photo at fit.
    QRect visiblePhotoRect() const;
    // Where the photo's pixel (0, 0) and the whole photo land, in widget coordinates.
    QRectF photoRectInWidget() const;
    // The full-size pixels of `photoRect` of the picture now shown, drawn
    // over it while zoomed. Dropped when the picture changes.
    void setDetail(const QImage& detail, QRect photoRect);
    const QImage& detail() const { return m_detail; }
    QRect detailRect() const { return m_detailRect; }
    // Shows another picture keeping the detail (the window's compare key
    // puts the render back with the detail it had).
    void setImageKeepingDetail(const QImage& image, const QImage& detail, QRect detailRect);
    // --- Split ------------------------------------------------------------
    // Before and after side by side: left of a vertical divider the
    // original (the picture given here, and its own full-size pixels while
    // zoomed), right of it the render, at the same zoom and place. The
    // divider is dragged with the mouse; its place is a fraction of the
    // view's width.
    void setSplit(bool on);
    bool isSplit() const { return m_split; }
    void setSplitPosition(double fraction);
    double splitPosition() const { return m_splitAt; }
    // The divider's column in widget coordinates.
    int splitColumn() const;
    void setOriginal(const QImage& original);
    void setOriginalDetail(const QImage& detail, QRect photoRect);
    QRect originalDetailRect() const { return m_originalDetailRect; }
    // --- The settled view -------------------------------------------------
    // The device pixels of the fitted rectangle made by the window from the
    // full-size render (area-averaged), drawn at fit in place of the picture
    // resampled, as long as the picture shown and the rectangle's size are
    // still those they were made for.
    void setFitPixels(const QImage& devicePixels);
    // The device-pixel size of the fitted rectangle.
    QSize fitDevicePixels() const;
    // Whether the view draws the fit pixels now.
    bool showsFitPixels() const;
    QScrollBar* horizontalScrollBar() const { return m_hbar; }
    QScrollBar* verticalScrollBar() const { return m_vbar; }

  signals:
    // Sent after the delegate was told, with the same list.
    void filesDropped(const QStringList& paths);
    // The zoom or the part in sight changed.
    void zoomChanged();
    // Zoomed in, the part in sight (photo pixels) is not covered by the
    // detail: the window renders it and calls setDetail.
    void detailWanted(QRect photoRect);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Zoomed: the factor in device-independent pixels per photo pixel.
    double widgetScale() const;
    // Keeps the centre inside the photo's edges, places the scroll bars,
    // asks for the detail and tells of the change.
    void viewChanged();
    void paintZoomed(QPainter& painter, const QImage& image, const QImage& detail,
                     QRect detailRect);
    void paintDivider(QPainter& painter);
    bool nearDivider(QPointF at) const;

    DocumentViewDelegate* m_delegate = nullptr;
    QImage m_image;
    QSize m_photoSize;
    double m_zoom = 0; // device pixels per photo pixel; 0 fits
    QPointF m_centre;  // photo point at the centre while zoomed
    QImage m_detail;
    QRect m_detailRect;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    bool m_placingBars = false;
    std::optional<QPointF> m_dragFrom;
    bool m_split = false;
    double m_splitAt = 0.5;
    bool m_draggingDivider = false;
    QImage m_original;
    QImage m_originalDetail;
    QImage m_fitPixels;
    qint64 m_fitKey = 0;
    bool m_scaledIsFit = false; // m_scaled holds the fit pixels
    QRect m_originalDetailRect;
    bool m_transparent = false;
    QString m_placeholder;
    // The picture resampled once to the device pixels of its rectangle, so
    // that shrinking a large preview does not alias and high-density screens
    // get every pixel; rebuilt when the picture, the size or the ratio changes.
    QImage m_scaled;
    qint64 m_scaledKey = 0;
};

class DrawerView : public QWidget {
    Q_OBJECT
  public:
    explicit DrawerView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
