// Reads a photo's pixel size from its header, without decoding it, to size the
// renderer's batch: JPEG, PNG and TIFF headers are understood; anything else
// (or a damaged header) answers nothing.
#pragma once

#include <QString>

#include <optional>

struct ProbedSize {
    int64_t width = 0;
    int64_t height = 0;
};

std::optional<ProbedSize> ProbeImageSize(const QString& path);
