// Reads a photo's pixel size from its header, without decoding it, to size the
// renderer's batch: every format the tool reads (JPEG, PNG, TIFF, Photoshop,
// BMP, GIF, WebP, HEIF/AVIF); anything else (or a damaged header) answers
// nothing.
#pragma once

#include <QString>

#include <optional>

struct ProbedSize {
    int64_t width = 0;
    int64_t height = 0;
};

std::optional<ProbedSize> ProbeImageSize(const QString& path);

// What one render of a photo of this size needs at most: the photo, its copy,
// the look's scratch and the encoder, about four times the RGBA size, plus the
// look's textures; as for a 24-megapixel photo when the size is unknown. The
// product saturates: a header may claim 4294967295 x 4294967295.
int64_t EstimatedRenderBytes(const std::optional<ProbedSize>& size);
