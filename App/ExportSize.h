// The size a render is saved at: the full size, a long edge in pixels or a
// percentage, always made from the full-size render by area average and
// never larger than it. The window's save dialog and `kestrova-cli render`
// share it.
#pragma once

#include "ImageOps.h"
#include "PreviewPhoto.h"

#include <QString>

#include <memory>
#include <optional>

struct ExportSize {
    enum class Kind { Full, LongEdge, Scale };
    Kind kind = Kind::Full;
    int32_t longEdge = 0; // Kind::LongEdge: pixels, 1 or more
    double percent = 100; // Kind::Scale: above 0 and at most 100

    static ExportSize full() { return {}; }
    static ExportSize withLongEdge(int32_t pixels) { return {Kind::LongEdge, pixels, 100}; }
    static ExportSize scaled(double percent) { return {Kind::Scale, 0, percent}; }
    bool isFull() const { return kind == Kind::Full; }
    // "full", "long-edge=1600", "scale=50": how the size is recorded where a
    // run's settings are compared.
    QString describe() const;
};

// Parses --long-edge's and --scale's values (and the dialog's): a whole
// number of pixels of 1 or more; a percentage above 0 and at most 100 (a
// render is never enlarged). Null with *error saying what is wrong.
std::optional<ExportSize> ParseLongEdge(const QString& text, QString* error);
std::optional<ExportSize> ParseScale(const QString& text, QString* error);

// The size a render of width x height is saved at: the long edge made
// `longEdge` (the other edge in proportion, rounded to nearest, at least 1)
// or both edges times the percentage (rounded to nearest, at least 1); the
// full size when that would not make it smaller.
PixelSize ExportPixelSize(int32_t width, int32_t height, const ExportSize& size);

// The render at the export size: null when it already is that size (nothing
// to do), else the area average of the whole render; a buffer without pixels
// when the memory cannot be had.
std::unique_ptr<SxImageRgbaBytes> ResizeForExport(const SxImageRgbaBytes& render,
                                                  const ExportSize& size);
