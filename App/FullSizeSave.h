// What a full-size save writes and how: the output a window's Save, a
// `kestrova-cli render` and a batch hand to AppController::saveFullSize, and
// the writers it ends in.
#pragma once

#include "AppView.h"
#include "ExportSize.h"
#include "ImageFormats.h"
#include "ImageOps.h"
#include "Imager.h"
#include "Streaming.h"

#include <QString>

#include <functional>
#include <optional>

// A rectangle of a photo's pixels: columns [x, x + width), rows [y, y + height).
struct PhotoRegion {
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PhotoRegion&, const PhotoRegion&) = default;
};

// Writes the picture, calling makeRows for every band of rows before it
// reads them; false with `status` saying why.
using RowWriter =
    std::function<bool(SxImageRgbaBytes& picture, const MakeRows& makeRows, ImageStatus* status)>;

// One full-size file to write.
struct FullSizeOutput {
    QString path; // written exactly as given
    ImageFormatId type = ImageFormatId::PNG;
    // Composited over opaque white before it is written (for a format that
    // keeps no transparency). The window decides by the name as chosen, the command
    // line by the type.
    bool flatten = false;
    ExportSize size; // full, or smaller by area average after the render
    // Only these pixels of the render (full size only).
    std::optional<PhotoRegion> region;
    // Quality, metadata (the pointer is the caller's and must outlive the
    // save), location, sRGB tag, replacing, the settings digest, and the
    // progress that is told of the render and the write and whose cancel
    // stops both: nothing is then left at `path`.
    PhotoSaveOptions options;
    // The writer; unset, WriteRenderInRows of path, type and options.
    RowWriter write;
};

// Writes image to exactly `path` as `type`, whatever its extension, at the
// options' quality (the highest by default), atomically, tagged sRGB, with
// the metadata `options` give (SaveImageFile).
bool WriteImageAs(const SxImageRgbaBytes& image, const QString& path, ImageFormatId type,
                  ImageStatus* status, const PhotoSaveOptions& options = {});

// WriteImageAs of a picture whose rows are made as the writer asks for them:
// band by band as it is compressed by a format that writes rows as they
// come, all at once first for the others.
bool WriteRenderInRows(SxImageRgbaBytes& picture, const QString& path, ImageFormatId type,
                       const MakeRows& makeRows, ImageStatus* status,
                       const PhotoSaveOptions& options);
