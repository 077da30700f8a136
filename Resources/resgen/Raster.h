// Float rasters for the resource generator: a grey field for textures and
// frames, an RGBA canvas for buttons and icons, and the drawing primitives
// both need (tapered strokes, soft discs, anti-aliased shapes).
//
// Values are floats in 0..1. Per-pixel evaluation may run on several threads,
// each row written by one thread only; drawing of strokes and discs runs in the
// caller's order, so every result is independent of the thread count.
#pragma once

#include "Noise.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SxImageRgbaBytes;

namespace resgen {

struct Pt {
    float x;
    float y;
};

// ---------------------------------------------------------------------------
// Field: one float channel, rows top-down.
struct Field {
    int w = 0;
    int h = 0;
    std::vector<float> v;

    Field() = default;
    Field(int width, int height, float fill = 0.0f)
        : w(width), h(height), v(size_t(width) * size_t(height), fill) {}

    float& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    // Bilinear sample at pixel-centre coordinates, clamped at the edges.
    float sample(float x, float y) const;
    float mean() const;
};

// Runs body(y) for every row, spread over the worker threads.
void ForRows(int height, const std::function<void(int y)>& body);

// fn(x, y) evaluated for every pixel of a w x h field (x, y at pixel centres of
// the full size). With step > 1 the function is evaluated on a grid that many
// times coarser and enlarged bilinearly: for smooth, low-frequency components.
Field Evaluate(int w, int h, int step, const std::function<float(float x, float y)>& fn);

// fn(value, x, y) replaces each value.
void Map(Field& f, const std::function<float(float v, int x, int y)>& fn);

// Approximate Gaussian blur of the given deviation (three box passes).
void Blur(Field& f, float sigma);
// Directional smear along the x axis only (for streaks).
void BlurX(Field& f, float sigma);
void BlurY(Field& f, float sigma);

// Area-average reduction (or bilinear enlargement) to the new size.
Field Resize(const Field& f, int w, int h);

// Brightness curve: maps lo..hi to 0..1, clamps, then applies the gamma.
void Levels(Field& f, float lo, float hi, float gamma = 1.0f);
// Makes a texture usable as an overlay: scales so that the given fraction of
// pixels reaches full white, then darkens with a gamma until the mean is at
// most maxMean. Deterministic (a histogram, no sorting of floats).
void ToneOverlay(Field& f, float brightFraction, float maxMean);

// ---------------------------------------------------------------------------
// Drawing onto a field. Each primitive blends with "max" (lighter wins), so a
// stroke's own overlapping segments never brighten each other.

// One point of a stroke: position, full width and intensity at that point.
struct StrokePoint {
    float x;
    float y;
    float width;
    float value;
};
// A polyline with linearly varying width and intensity; softness is the width
// of the anti-aliased edge in pixels (at least about 1).
void DrawStroke(Field& f, const std::vector<StrokePoint>& pts, float softness = 1.0f);
// A disc of radius r with a soft edge; falloff in pixels.
void DrawDisc(Field& f, float cx, float cy, float r, float value, float falloff = 1.0f);
// Adds a Gaussian blob (for light leaks and stains); value at the centre.
void AddBlob(Field& f, float cx, float cy, float sigmaX, float sigmaY, float angle, float value);

// A cubic Bezier sampled into n points (for hairs and fibres).
std::vector<Pt> Bezier(Pt a, Pt b, Pt c, Pt d, int n);
// A wandering path: start point, heading (radians), step length, number of
// steps, and how much the heading may turn per step.
std::vector<Pt> RandomWalk(Rng& rng, Pt start, float heading, float step, int steps, float turn);
// Widths tapering from 0 at both ends to `width` in the middle (power controls
// how blunt the middle is), intensities from `value` with an optional flicker.
std::vector<StrokePoint> Taper(const std::vector<Pt>& path, float width, float value,
                               float power = 0.5f, Rng* flicker = nullptr,
                               float flickerAmount = 0.0f);

// ---------------------------------------------------------------------------
// Canvas: straight-alpha RGBA floats, for buttons, bars and icons.
struct Rgba {
    float r, g, b, a;
};
struct Canvas {
    int w = 0;
    int h = 0;
    std::vector<Rgba> px; // premultiplied internally

    Canvas(int width, int height)
        : w(width), h(height), px(size_t(width) * size_t(height), Rgba{0, 0, 0, 0}) {}
    // Source-over of a colour at coverage c (0..1) at one pixel.
    void over(int x, int y, Rgba colour, float coverage);
    Rgba straight(int x, int y) const;
};

// Fills the shape whose signed distance (in canvas pixels, negative inside) is
// sdf(x, y), with colour col(x, y); 4 x 4 supersampled edges.
void Paint(Canvas& c, const std::function<float(float x, float y)>& sdf,
           const std::function<Rgba(float x, float y)>& col);

// Signed distances used by the shapes.
float SdCircle(float x, float y, float cx, float cy, float r);
float SdRoundRect(float x, float y, float cx, float cy, float hw, float hh, float radius);
float SdSegment(float x, float y, Pt a, Pt b, float halfWidth);

// ---------------------------------------------------------------------------
// Conversion to the image buffers that the codecs write.
std::unique_ptr<SxImageRgbaBytes> ToImage(const Field& f);
std::unique_ptr<SxImageRgbaBytes> ToImage(const Canvas& c);
uint8_t ToByte(float v);

} // namespace resgen
