// DocumentView: the main window's view of the picture (the preview render,
// or the unprocessed preview while the Original button is held). It draws
// the picture fitted to its bounds by SxRect::FitToAspect, keeping the aspect
// ratio, and passes photo files dropped on it to its delegate. A picture with
// transparency is drawn over a checkerboard; without a picture the view says
// what to do.
//
// DrawerView: a plain light grey background for the layouts.
#pragma once

#include "Imager.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QMimeData;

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
    static bool ImageHasTransparency(const QImage& image);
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
    static SxRect FittedRect(QSize imageSize, QSize boundsSize);
    // Where the picture is drawn, in widget coordinates (y downward): origin
    // and truncated size of FittedRect, mirrored vertically. Empty when there
    // is nothing to draw.
    static QRect DrawRect(QSize imageSize, QSize boundsSize);
    QRect imageRect() const { return DrawRect(m_image.size(), size()); }

    // The drop rule: the last path, in dragged order, whose extension is
    // acceptable, as a one-element list; empty when the data holds no file
    // list (e.g. only TIFF data) or no acceptable file. Folders and non-local
    // URLs never count.
    static QStringList AcceptedDropPaths(const QMimeData* data);
    // Whether the data offers one of the drag types.
    static bool OffersDragType(const QMimeData* data);

  signals:
    // Sent after the delegate was told, with the same list.
    void filesDropped(const QStringList& paths);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    DocumentViewDelegate* m_delegate = nullptr;
    QImage m_image;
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
