// Geometry of the thumbnail grids (image pickers and preset browser) and the
// black scroll area that holds them.
//
// All arithmetic is in whole numbers with truncating divisions. Two guards
// keep narrow views sound: there is always at least one column and the gap is
// never negative. The document's height counts the rows the placement rule
// actually fills, so the last row can always be scrolled into view.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

class QScrollArea;
class QWidget;

struct GridLayout {
    int cols = 0;
    int gap = 0;
    int pitchX = 0;
    int pitchY = 0;
    QList<QPoint> cells; // top-left of each 100 x 100 thumbnail, in order
    QSize document;      // size of the scrolled document view
};

// Single-choice picker: cols = content / 100, gap = (content - cols * 100) /
// (cols + 1), pitch = gap + 100 in both axes, first cell at (gap, gap); a new
// row starts when x + 100 exceeds the bounds width. Document: content width x
// (rows * pitch + gap).
GridLayout LayoutImageList(int contentWidth, int boundsWidth, int count);

// Multiple-choice picker: no gaps, cols = width / 100, cells from (0, 0) at a
// pitch of 100; a new row starts when x + 100 exceeds the width. Document:
// cols * 100 x rows * 100.
GridLayout LayoutImageListSelect(int width, int count);

// Row pitch of the preset grid: the thumbnail, then its name on up to two lines.
inline constexpr int kPresetRowPitch = 132;
// Height of a preset's name under its thumbnail.
inline constexpr int kPresetLabelHeight = 30;

// Preset grid: cols and gap as the single-choice picker, column pitch gap +
// 100, row pitch kPresetRowPitch, first cell at (gap, 5); a new row starts
// when x + 100 is at least the bounds width. Document: content width x
// rows * kPresetRowPitch.
GridLayout LayoutPresetGrid(int contentWidth, int boundsWidth, int count);

// Width of the vertical scroll bar of the grids, in device-independent pixels.
constexpr int kGridScrollBarWidth = 15;

// A frameless scroll area with a black background and a dark vertical scroll
// bar of kGridScrollBarWidth, no horizontal scroll bar, as a child of parent.
QScrollArea* MakeGridScroller(QWidget* parent);

// The scrolled document of a grid: a black plain view of `size` (y grows
// downward from its top-left corner), installed in the scroll area.
QWidget* MakeGridDocument(QScrollArea* scroller, QSize size, const QString& objectName);

// The thumbnail <thumbFolder>/<name> decoded with LoadImage, with a twice as
// dense <stem>@2x version beside it when the resources have one. A thumbnail
// that is not `width` pixels wide is first resampled (bilinear) to
// width x width when `resampleTo` is set (> 0). Null when it cannot be decoded.
struct UiImage;
UiImage LoadThumbnail(const QString& thumbFolder, const QString& name, int resampleTo = 0);

// The content width the grid is laid out for: the whole width when the
// document fits the visible height, else the width left beside the scroll bar.
// `layoutFor` gives the document height for a content width.
template <class F> int GridContentWidth(int width, int visibleHeight, F&& documentHeightFor) {
    if (documentHeightFor(width) <= visibleHeight)
        return width;
    return width - kGridScrollBarWidth;
}
