#include "DocumentView.h"

#include "AppController.h"
#include "ImageConversion.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {
const QString kFileListType = QStringLiteral("text/uri-list");
const QString kTiffType = QStringLiteral("image/tiff");
} // namespace

DocumentView::DocumentView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    // No background of its own: outside the picture the window shows through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

DocumentView::~DocumentView() = default;

void DocumentView::setImage(const QImage& image) {
    m_image = image;
    m_transparent = ImageHasTransparency(m_image);
    m_scaled = QImage();
    repaint();
}

void DocumentView::setPlaceholderText(const QString& text) {
    m_placeholder = text;
    update();
}

bool DocumentView::ImageHasTransparency(const QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    const QImage argb = image.format() == QImage::Format_ARGB32 ||
                                image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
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
    return OpenablePhotoExtensions();
}

bool DocumentView::canAcceptFileType(const QString& extension) {
    return acceptableFileTypes().contains(extension, Qt::CaseInsensitive);
}

SxRect DocumentView::FittedRect(QSize imageSize, QSize boundsSize) {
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
    const SxRect r = FittedRect(imageSize, boundsSize);
    const int w = int(r.right - r.left);
    const int h = int(r.bottom - r.top);
    if (w <= 0 || h <= 0)
        return {};
    // The fitting rule's origin is the bottom-left corner with y upward:
    // r.top is the distance of the picture's lower edge from the view's.
    const int x = int(r.left);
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
    const QRect target = imageRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels(qRound(target.width() * ratio), qRound(target.height() * ratio));
    if (m_scaled.isNull() || m_scaled.size() != devicePixels || m_scaledKey != m_image.cacheKey()) {
        m_scaled =
            devicePixels == m_image.size()
                ? m_image
                : m_image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledKey = m_image.cacheKey();
    }
    m_scaled.setDevicePixelRatio(ratio);
    QPainter painter(this);
    if (m_transparent) {
        // Transparent parts show a neutral checkerboard, not the window's dark
        // surround, which would pass for a dark photo.
        painter.fillRect(target, QColor::fromRgb(kCheckerDark));
        painter.save();
        painter.setClipRect(target);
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
}

bool DocumentView::OffersDragType(const QMimeData* data) {
    if (!data)
        return false;
    for (const QString& type : acceptableDragTypes())
        if (data->hasFormat(type))
            return true;
    return false;
}

QStringList DocumentView::AcceptedDropPaths(const QMimeData* data) {
    // Only a file list counts, and only when it is the first drag type offered
    // (it is first in our order, so offering it is enough).
    if (!data || !data->hasFormat(kFileListType))
        return {};
    const QList<QUrl> urls = data->urls();
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        if (!it->isLocalFile())
            continue;
        const QString path = it->toLocalFile();
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        if (canAcceptFileType(info.suffix()))
            return {path};
    }
    return {};
}

void DocumentView::dragEnterEvent(QDragEnterEvent* event) {
    if (OffersDragType(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentView::dragMoveEvent(QDragMoveEvent* event) {
    if (OffersDragType(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentView::dropEvent(QDropEvent* event) {
    const QStringList paths = AcceptedDropPaths(event->mimeData());
    if (m_delegate)
        m_delegate->handleDragDropFiles(paths);
    emit filesDropped(paths);
    if (paths.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

DrawerView::DrawerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void DrawerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The standard light grey: two thirds white, opaque.
    painter.fillRect(event->rect(), QColor(170, 170, 170));
}
