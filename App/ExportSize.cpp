/*
 * Reads an export size from text, works out the pixels it means for a given render and scales the
 * render down to them. ResizeForExport takes its target from ExportPixelSize, which gives back the
 * render's own size when the request would enlarge it. Pictures with transparency take a longer
 * path through premultiplied colours.
 */
#include "ExportSize.h"

#include "Streaming.h"

#include <QCoreApplication>

#include <cmath>

// RenderSettingsDigest hashes this text, so a different wording would change the digest of the
// same size.
QString ExportSize::describe() const {
    switch (kind) {
    case Kind::Full:
        break;
    case Kind::LongEdge:
        return QStringLiteral("long-edge=%1").arg(longEdge);
    case Kind::Scale:
        return QStringLiteral("scale=%1").arg(percent, 0, 'g', 9);
    }
    return QStringLiteral("full");
}

std::optional<ExportSize> ParseLongEdge(const QString& text, QString* error) {
    bool ok = false;
    const int pixels = text.trimmed().toInt(&ok);
    // Empty text, fractions such as "12.5" and numbers too large for an int all leave `ok` false.
    // `error` is written only on failure and must not be null.
    if (!ok || pixels < 1) {
        *error = QCoreApplication::translate(
                     "ExportSize", "long edge %1: give a whole number of pixels, 1 or more")
                     .arg(text);
        return std::nullopt;
    }
    return ExportSize::withLongEdge(pixels);
}

std::optional<ExportSize> ParseScale(const QString& text, QString* error) {
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('%')))
        number.chop(1);
    bool ok = false;
    const double percent = number.toDouble(&ok);
    // Written as a negated range so that "nan", which parses as a number, is refused too: every
    // comparison with it is false.
    if (!ok || !(percent > 0.0 && percent <= 100.0)) {
        *error = QCoreApplication::translate(
                     "ExportSize", "scale %1: give a percentage above 0 and at most 100 (a "
                                   "render is never enlarged)")
                     .arg(text);
        return std::nullopt;
    }
    return ExportSize::scaled(percent);
}

namespace {

int32_t Rounded(double value) {
    // Halves round up, 2.5 to 3, and the result is at least 1, so a very narrow picture keeps one
    // pixel on its short side.
    const double r = std::floor(value + 0.5);
    return r < 1.0 ? 1 : int32_t(r);
}

} // namespace

PixelSize ExportPixelSize(int32_t width, int32_t height, const ExportSize& size) {
    const PixelSize whole{width, height};
    if (width <= 0 || height <= 0)
        return whole;
    PixelSize out = whole;
    switch (size.kind) {
    case ExportSize::Kind::Full:
        return whole;
    case ExportSize::Kind::LongEdge: {
        const int32_t longest = width >= height ? width : height;
        if (size.longEdge >= longest)
            return whole;
        // 6000 x 4000 with a long edge of 1500 gives the ratio 0.25 and 1500 x 1000. The long side
        // is taken as asked, not computed, so rounding cannot shift it.
        const double ratio = double(size.longEdge) / double(longest);
        if (width >= height)
            out = {size.longEdge, Rounded(double(height) * ratio)};
        else
            out = {Rounded(double(width) * ratio), size.longEdge};
        break;
    }
    case ExportSize::Kind::Scale:
        if (size.percent >= 100.0)
            return whole;
        out = {Rounded(double(width) * size.percent / 100.0),
               Rounded(double(height) * size.percent / 100.0)};
        break;
    }
    if (out.width > width)
        out.width = width;
    if (out.height > height)
        out.height = height;
    return out;
}

std::unique_ptr<SxImageRgbaBytes> ResizeForExport(const SxImageRgbaBytes& render,
                                                  const ExportSize& size) {
    const PixelSize target = ExportPixelSize(render.width, render.height, size);
    // Null means that the render already has the right size and can be used as it is; a failed
    // allocation is instead a picture whose pixels are null.
    if (target.width == render.width && target.height == render.height)
        return nullptr;
    auto out = std::make_unique<SxImageRgbaBytes>(target.width, target.height);
    if (!out->pixels)
        return out;
    // Counted in 64 bits, as width times height can exceed 32. The scan stops at the first pixel
    // that is not opaque.
    const int64_t count = int64_t(render.width) * render.height;
    bool translucent = false;
    for (int64_t i = 0; i < count && !translucent; ++i)
        translucent = render.pixels[i].alpha != 255;
    if (!translucent) {
        BlitAverageRows(out.get(), &render, 0, target.height);
        return out;
    }
    // Straight colours are averaged weighted by their alpha, so that the
    // colour of a clear pixel (which shows nothing) does not tint its
    // neighbours: premultiplied, averaged, then straight again.
    SxImageRgbaBytes weighted(render.width, render.height);
    // `out` has its memory but no content yet, so it is replaced by an empty picture instead of
    // being returned unfilled.
    if (!weighted.pixels) {
        out = std::make_unique<SxImageRgbaBytes>();
        return out;
    }
    for (int64_t i = 0; i < count; ++i) {
        const SxRgbaBytes p = render.pixels[i];
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255, so 100. The
        // product is an int and does not overflow.
        auto times = [a = p.alpha](uint8_t c) { return uint8_t((c * a + 127) / 255); };
        weighted.pixels[i] = SxRgbaBytes{p.alpha, times(p.red), times(p.green), times(p.blue)};
    }
    BlitAverageRows(out.get(), &weighted, 0, target.height);
    // Has to come after the averaging, because it divides by the averaged alpha.
    UnpremultiplyAlpha(out.get());
    return out;
}
