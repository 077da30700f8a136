/*
 * Lays out grids of 100 pixel wide cells and makes the scroll area, the document and the pictures
 * that fill them. The layout functions only compute: they return cell positions and a document
 * size, which the caller passes to MakeGridDocument() with a scroller from MakeGridScroller().
 * Columns and gap follow from the content width, while LayoutImageList() and LayoutPresetGrid()
 * wrap their rows against the separate bounds width.
 */
#include "ThumbnailGrid.h"

#include "ImageConversion.h"
#include "ImageOps.h"

#include <QFileInfo>

#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace {

// Columns and gap of the pickers and the preset grid.
void ColumnsAndGap(int contentWidth, int& cols, int& gap) {
    // A width of 330 gives 3 columns and a gap of (330 - 300) / 4 = 7, used at both sides and
    // between columns. Below 100 there is still one column, with no gap.
    cols = std::max(1, contentWidth / 100);
    gap = std::max(0, (contentWidth - cols * 100) / (cols + 1));
}

// Counts from the last cell placed, so a wrap after it adds no empty row. The caller must have set
// pitchY, which is divided by.
int RowsUsed(const GridLayout& g, int firstY) {
    if (g.cells.isEmpty())
        return 0;
    return (g.cells.last().y() - firstY) / g.pitchY + 1;
}

} // namespace

// With both widths 330 the cells stand at x = 7, 114 and 221; the next would end at 428, so it
// wraps. Four images take two rows, 2 * 107 + 7 = 221 high.
GridLayout LayoutImageList(int contentWidth, int boundsWidth, int count) {
    GridLayout g;
    ColumnsAndGap(contentWidth, g.cols, g.gap);
    g.pitchX = g.gap + 100;
    g.pitchY = g.pitchX;
    int x = g.gap, y = g.gap;
    for (int i = 0; i < count; ++i) {
        g.cells.append(QPoint(x, y));
        x += g.pitchX;
        if (x + 100 > boundsWidth) {
            y += g.pitchY;
            x = g.gap;
        }
    }
    g.document = QSize(contentWidth, RowsUsed(g, g.gap) * g.pitchY + g.gap);
    return g;
}

GridLayout LayoutImageListSelect(int width, int count) {
    GridLayout g;
    g.cols = std::max(1, width / 100);
    g.gap = 0;
    g.pitchX = 100;
    g.pitchY = 100;
    int x = 0, y = 0;
    for (int i = 0; i < count; ++i) {
        g.cells.append(QPoint(x, y));
        x += 100;
        if (x + 100 > width) {
            y += 100;
            x = 0;
        }
    }
    // Whole columns only: at width 250, five cells make a document 200 wide and 300 high.
    g.document = QSize(g.cols * 100, RowsUsed(g, 0) * 100);
    return g;
}

GridLayout LayoutPresetGrid(int contentWidth, int boundsWidth, int count) {
    GridLayout g;
    ColumnsAndGap(contentWidth, g.cols, g.gap);
    g.pitchX = g.gap + 100;
    g.pitchY = kPresetRowPitch;
    int x = g.gap, y = 5;
    for (int i = 0; i < count; ++i) {
        g.cells.append(QPoint(x, y));
        x += g.pitchX;
        // A tile that would end exactly at boundsWidth wraps here, whereas the other two layouts
        // keep it in the row.
        if (x + 100 >= boundsWidth) {
            y += g.pitchY;
            x = g.gap;
        }
    }
    g.document = QSize(contentWidth, RowsUsed(g, 5) * g.pitchY);
    return g;
}

QScrollArea* MakeGridScroller(QWidget* parent) {
    auto* scroller = new QScrollArea(parent);
    scroller->setFrameShape(QFrame::NoFrame);
    // The document keeps the size computed by the layout instead of being stretched to the
    // viewport.
    scroller->setWidgetResizable(false);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = scroller->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::Base, Qt::black);
    scroller->setPalette(palette);
    scroller->setAutoFillBackground(true);
    scroller->viewport()->setAutoFillBackground(true);
    scroller->viewport()->setPalette(palette);
    // Fixes the bar's width at kGridScrollBarWidth, whatever the platform style would use.
    scroller->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { width: %1px; background: #141414; margin: 0; border: none; }"
            "QScrollBar::handle:vertical { background: #5c5c5c; min-height: 28px; border-radius: "
            "4px;"
            " margin: 2px 3px; }"
            "QScrollBar::handle:vertical:hover { background: #7a7a7a; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: "
            "none; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(kGridScrollBarWidth));
    return scroller;
}

QWidget* MakeGridDocument(QScrollArea* scroller, QSize size, const QString& objectName) {
    auto* document = new QWidget;
    document->setObjectName(objectName);
    document->setAutoFillBackground(true);
    document->setPalette(scroller->palette());
    document->resize(size);
    // The scroller takes ownership, so deleting it also deletes the document and its tiles.
    scroller->setWidget(document);
    return document;
}

UiImage LoadThumbnail(const QString& thumbFolder, const QString& name, int resampleTo) {
    auto load = [&](const QString& file) {
        std::unique_ptr<SxImageRgbaBytes> thumb(
            LoadImage((thumbFolder + "/" + file).toStdString()));
        // Zero or less keeps the stored size. Only the width is compared, and a resized picture
        // becomes square.
        if (thumb && resampleTo > 0 && thumb->width != resampleTo)
            thumb->Resize(resampleTo, resampleTo, ScResizeBilinear);
        return GetNSImage(thumb.get());
    };
    UiImage image{load(name), {}};
    if (image.isNull())
        return image;
    const QFileInfo info(name);
    const QString dense = info.completeBaseName() + "@2x." + info.suffix();
    if (QFileInfo(thumbFolder + "/" + dense).isFile()) {
        // Twice the size of the picture actually shown.
        std::unique_ptr<SxImageRgbaBytes> thumb(
            LoadImage((thumbFolder + "/" + dense).toStdString()));
        if (thumb && resampleTo > 0 && thumb->width != 2 * resampleTo)
            thumb->Resize(2 * resampleTo, 2 * resampleTo, ScResizeBilinear);
        image.image2x = GetNSImage(thumb.get());
    }
    return image;
}
