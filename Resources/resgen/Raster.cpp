/*
 * Computes and draws on float rasters and turns the results into 8-bit images. A Field is filled
 * by Evaluate or brightened by the drawing functions, can then pass through Map, the blurs, Resize
 * and the tone curves, and ends in ToImage. A Canvas is filled by Paint, which turns signed
 * distances into edge coverage for over, while straight undoes the premultiplied storage on the
 * way out. Field passes are shared out through ForRows or ParallelRanges, so callbacks given to
 * Evaluate and Map can run concurrently and must not change shared state unguarded; strokes,
 * discs, blobs and Paint loop on the calling thread.
 */
#include "Raster.h"

#include "Imager.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>

namespace resgen {

// ---------------------------------------------------------------------------
// Field

float Field::sample(float x, float y) const {
    // Pixel centres lie at .5, so this shift puts them on whole numbers. At x = 0 the result is
    // -0.5, floor gives -1, both clamped columns become 0 and the edge value comes back unchanged.
    // The field needs at least one pixel, or the clamp bounds would cross.
    x -= 0.5f;
    y -= 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    int x0 = std::clamp(int(fx), 0, w - 1), x1 = std::clamp(int(fx) + 1, 0, w - 1);
    int y0 = std::clamp(int(fy), 0, h - 1), y1 = std::clamp(int(fy) + 1, 0, h - 1);
    float a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), d = at(x1, y1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

float Field::mean() const {
    // A double total keeps small values from being lost when millions of pixels are added.
    double s = 0.0;
    for (float x : v)
        s += x;
    return v.empty() ? 0.0f : float(s / double(v.size()));
}

// The body must write nothing outside its own row, since other rows may be in progress at the same
// time.
void ForRows(int height, const std::function<void(int)>& body) {
    ParallelRanges(height, 8, [&](int64_t b, int64_t e) {
        for (int64_t y = b; y < e; ++y)
            body(int(y));
    });
}

Field Evaluate(int w, int h, int step, const std::function<float(float, float)>& fn) {
    if (step <= 1) {
        Field f(w, h);
        ForRows(h, [&](int y) {
            float* row = &f.v[size_t(y) * size_t(w)];
            for (int x = 0; x < w; ++x)
                row[x] = fn(float(x) + 0.5f, float(y) + 0.5f);
        });
        return f;
    }
    // Nodes sit at multiples of step, with one extra so that the last pixel centre has a node on
    // each side. For w = 10 and step = 4 this gives 4 nodes at 0, 4, 8 and 12, so fn is also
    // called at positions beyond the field.
    int cw = (w + step - 1) / step + 1, ch = (h + step - 1) / step + 1;
    Field coarse(cw, ch);
    float s = float(step);
    ForRows(ch, [&](int y) {
        for (int x = 0; x < cw; ++x)
            coarse.at(x, y) = fn(float(x) * s, float(y) * s);
    });
    Field f(w, h);
    ForRows(h, [&](int y) {
        // Pixel centres expressed in grid units: with step 4, pixel 9 lies at 9.5 / 4 = 2.375,
        // which blends nodes 2 and 3 with weight 0.375 on the latter.
        float gy = (float(y) + 0.5f) / s;
        // The limit of ch - 2 keeps the neighbour y0 + 1 inside the grid.
        int y0 = std::min(int(gy), ch - 2);
        float ty = gy - float(y0);
        for (int x = 0; x < w; ++x) {
            float gx = (float(x) + 0.5f) / s;
            int x0 = std::min(int(gx), cw - 2);
            float tx = gx - float(x0);
            float a = coarse.at(x0, y0), b = coarse.at(x0 + 1, y0);
            float c = coarse.at(x0, y0 + 1), d = coarse.at(x0 + 1, y0 + 1);
            f.at(x, y) = Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
        }
    });
    return f;
}

// Works in place, so fn should rely on the value it is handed and not read other pixels of f,
// which may already be replaced.
void Map(Field& f, const std::function<float(float, int, int)>& fn) {
    ForRows(f.h, [&](int y) {
        float* row = &f.v[size_t(y) * size_t(f.w)];
        for (int x = 0; x < f.w; ++x)
            row[x] = fn(row[x], x, y);
    });
}

namespace {

// One running-sum box pass over n values with stride, clamped edges.
void BoxLine(const float* in, float* out, int n, int r) {
    // The window holds 2r + 1 values, and positions past an end repeat the end value. For 3, 6, 9
    // with r = 1 the first sum is 3 + 3 + 6 = 12, giving 4; the next sums are 18 and 24, giving 6
    // and 8.
    float norm = 1.0f / float(2 * r + 1);
    // Kept in double because the sum is updated along the whole line, and rounding errors would
    // otherwise build up.
    double sum = 0.0;
    for (int i = -r; i <= r; ++i)
        sum += in[std::clamp(i, 0, n - 1)];
    for (int i = 0; i < n; ++i) {
        out[i] = float(sum) * norm;
        sum += in[std::min(i + r + 1, n - 1)];
        // Reads a value whose output slot has already been written, so in and out must be
        // different buffers.
        sum -= in[std::max(i - r, 0)];
    }
}

int BoxRadius(float sigma) {
    // Three passes of box width W have a total variance of (W * W - 1) / 4; solving that for sigma
    // gives this width. For sigma = 2 it is about 4.12, which rounds to radius 2.
    float width = std::sqrt(4.0f * sigma * sigma + 1.0f);
    // The radius is at least 1, so even a tiny sigma would blur visibly; the callers therefore
    // skip sigmas up to 0.3.
    return std::max(1, int(std::floor((width - 1.0f) * 0.5f + 0.5f)));
}

void BlurRows(Field& f, float sigma) {
    int r = BoxRadius(sigma);
    ForRows(f.h, [&](int y) {
        // Scratch buffers belong to one row call, so threads share none.
        std::vector<float> a(f.w), b(f.w);
        float* row = &f.v[size_t(y) * size_t(f.w)];
        std::copy(row, row + f.w, a.begin());
        for (int pass = 0; pass < 3; ++pass) {
            BoxLine(a.data(), b.data(), f.w, r);
            // After each swap a holds the newest result, which is why the copy back reads a
            // whatever the number of passes.
            a.swap(b);
        }
        std::copy(a.begin(), a.end(), row);
    });
}

void BlurColumns(Field& f, float sigma) {
    int r = BoxRadius(sigma);
    // Threads split the columns here, so each column has one writer although the rows are shared.
    // A column is gathered into a contiguous buffer because BoxLine works on adjacent values.
    ParallelRanges(f.w, 16, [&](int64_t bx, int64_t ex) {
        std::vector<float> a(f.h), b(f.h);
        for (int64_t x = bx; x < ex; ++x) {
            for (int y = 0; y < f.h; ++y)
                a[y] = f.at(int(x), y);
            for (int pass = 0; pass < 3; ++pass) {
                BoxLine(a.data(), b.data(), f.h, r);
                a.swap(b);
            }
            for (int y = 0; y < f.h; ++y)
                f.at(int(x), y) = a[y];
        }
    });
}

} // namespace

// A Gaussian is separable, so blurring the rows and then the columns gives the two-dimensional
// blur.
void Blur(Field& f, float sigma) {
    if (sigma <= 0.3f)
        return;
    BlurRows(f, sigma);
    BlurColumns(f, sigma);
}
void BlurX(Field& f, float sigma) {
    if (sigma > 0.3f)
        BlurRows(f, sigma);
}
void BlurY(Field& f, float sigma) {
    if (sigma > 0.3f)
        BlurColumns(f, sigma);
}

Field Resize(const Field& src, int w, int h) {
    Field out(w, h);
    // Bilinear sampling is used when neither axis shrinks; at equal size it samples exact pixel
    // centres and copies the source. If one axis shrinks, both go through the area average, and a
    // growing axis then mostly repeats source pixels.
    if (w >= src.w && h >= src.h) {
        float sx = float(src.w) / float(w), sy = float(src.h) / float(h);
        ForRows(h, [&](int y) {
            for (int x = 0; x < w; ++x)
                out.at(x, y) = src.sample((float(x) + 0.5f) * sx, (float(y) + 0.5f) * sy);
        });
        return out;
    }
    // Area average, separable: each output column (then row) covers a span of
    // the source with fractional weights on its end pixels.
    struct Tap {
        // Index of the first source pixel covered; the weights belong to it and the pixels
        // following it.
        int first;
        std::vector<float> weights;
    };
    // Reducing 5 to 2 gives a scale of 2.5. Output 0 covers 0 to 2.5 with overlaps 1, 1, 0.5,
    // normalised to 0.4, 0.4, 0.2; output 1 starts at source pixel 2 with 0.2, 0.4, 0.4.
    auto taps = [](int from, int to) {
        std::vector<Tap> out(static_cast<size_t>(to));
        float scale = float(from) / float(to);
        for (int o = 0; o < to; ++o) {
            float a = float(o) * scale, b = float(o + 1) * scale;
            Tap& t = out[size_t(o)];
            t.first = int(a);
            float total = 0.0f;
            for (int i = t.first; i < int(std::ceil(b)) && i < from; ++i) {
                float wgt = std::min(b, float(i + 1)) - std::max(a, float(i));
                t.weights.push_back(wgt);
                total += wgt;
            }
            // Dividing by the actual total makes the weights sum to 1, so flat areas keep their
            // brightness despite rounding in the span ends.
            for (float& wgt : t.weights)
                wgt /= total;
        }
        return out;
    };
    const std::vector<Tap> tx = taps(src.w, w), ty = taps(src.h, h);
    // Holds the horizontally reduced image, still at full source height. It must be complete
    // before the vertical pass, which reads several of its rows for one output row.
    Field rows(w, src.h);
    ForRows(src.h, [&](int y) {
        const float* in = &src.v[size_t(y) * size_t(src.w)];
        float* o = &rows.v[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x) {
            const Tap& t = tx[size_t(x)];
            float sum = 0.0f;
            for (size_t k = 0; k < t.weights.size(); ++k)
                sum += in[t.first + int(k)] * t.weights[k];
            o[x] = sum;
        }
    });
    ForRows(h, [&](int y) {
        const Tap& t = ty[size_t(y)];
        float* o = &out.v[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            o[x] = 0.0f;
        // Adds whole weighted rows instead of walking down each column, which keeps memory access
        // sequential.
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const float* in = &rows.v[size_t(t.first + int(k)) * size_t(w)];
            float wgt = t.weights[k];
            for (int x = 0; x < w; ++x)
                o[x] += in[x] * wgt;
        }
    });
    return out;
}

namespace {
// x^gamma on 0..1 through a table with linear steps between entries.
struct GammaTable {
    static constexpr int kSize = 4096;
    std::vector<float> v;
    // One entry more than kSize, so that the last step also has a right-hand neighbour.
    explicit GammaTable(float gamma) : v(kSize + 1) {
        for (int i = 0; i <= kSize; ++i)
            v[size_t(i)] = std::pow(float(i) / float(kSize), gamma);
    }
    // Expects t in 0..1, which the callers ensure with Clamp01; a negative t would index before
    // the table.
    float operator()(float t) const {
        t *= float(kSize);
        // At t = 1 the index stays at 4095 and the fraction becomes 1, which yields the last entry
        // exactly.
        int i = std::min(int(t), kSize - 1);
        return Lerp(v[size_t(i)], v[size_t(i) + 1], t - float(i));
    }
};
} // namespace

void Levels(Field& f, float lo, float hi, float gamma) {
    // lo and hi must differ, since the span is a divisor. With hi below lo the ramp is inverted:
    // lo still maps to 0 and hi to 1.
    float span = hi - lo;
    if (gamma == 1.0f) {
        Map(f, [&](float v, int, int) { return Clamp01((v - lo) / span); });
        return;
    }
    GammaTable curve(gamma);
    Map(f, [&](float v, int, int) { return curve(Clamp01((v - lo) / span)); });
}

void ToneOverlay(Field& f, float brightFraction, float maxMean) {
    constexpr int kBins = 4096;
    float top = 0.0f;
    for (float x : f.v)
        top = std::max(top, x);
    // An empty or entirely black field has nothing to scale, and leaving here also avoids dividing
    // by top or by a zero pixel count.
    if (top <= 0.0f)
        return;
    std::vector<int64_t> hist(kBins, 0);
    // Bins are spread over 0..top, so the brightest pixel falls in the last bin whatever the
    // field's range.
    const float toBin = float(kBins - 1) / top;
    for (float x : f.v)
        hist[std::clamp(int(std::max(x, 0.0f) * toBin), 0, kBins - 1)]++;
    // The level above which brightFraction of the pixels lie becomes white.
    int64_t want = int64_t(double(f.v.size()) * double(brightFraction));
    int64_t seen = 0;
    int bin = kBins - 1;
    // Counts pixels from the brightest bin downwards. With 1000 pixels and a fraction of 0.02 it
    // stops at the bin where the count reaches 20; a wanted count of 0 stops at once and leaves
    // white at top.
    for (; bin > 0; --bin) {
        seen += hist[bin];
        if (seen >= want)
            break;
    }
    // The floor of 5% of top limits the brightening to a factor of 20 and keeps white above zero
    // when the search ends at bin 0.
    float white = std::max(top * float(bin) / float(kBins - 1), top * 0.05f);
    // The gamma that brings the mean down to maxMean, found on the histogram.
    auto meanFor = [&](float gamma) {
        double s = 0.0;
        for (int i = 0; i < kBins; ++i) {
            if (!hist[i])
                continue;
            // Each bin is represented by its middle, so the mean is a close estimate that costs
            // one pow per filled bin instead of one per pixel.
            float v = Clamp01(top * (float(i) + 0.5f) / float(kBins) / white);
            s += double(hist[i]) * double(std::pow(v, gamma));
        }
        return s / double(f.v.size());
    };
    float gamma = 1.0f;
    if (meanFor(1.0f) > maxMean) {
        // Values lie in 0..1, so a larger gamma lowers the mean and bisection works. If even 8 is
        // too bright, hi stays there and the mean remains above maxMean.
        float lo = 1.0f, hi = 8.0f;
        for (int it = 0; it < 24; ++it) {
            float mid = 0.5f * (lo + hi);
            if (meanFor(mid) > maxMean)
                lo = mid;
            else
                hi = mid;
        }
        // hi is the side that met the limit during the search, so it is preferred to lo.
        gamma = hi;
    }
    // The curve through a table: a gamma per pixel would cost more than the
    // texture itself.
    GammaTable curve(gamma);
    Map(f, [&](float v, int, int) { return curve(Clamp01(v / white)); });
}

// ---------------------------------------------------------------------------
// Drawing

void DrawStroke(Field& f, const std::vector<StrokePoint>& pts, float softness) {
    if (pts.size() < 2)
        return;
    softness = std::max(softness, 0.5f);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const StrokePoint& a = pts[i];
        const StrokePoint& b = pts[i + 1];
        // Half the wider end plus the soft edge bounds the area a segment can touch, so the loops
        // skip the rest of the field.
        float maxHalf = 0.5f * std::max(a.width, b.width) + softness;
        int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - maxHalf)));
        int x1 = std::min(f.w - 1, int(std::ceil(std::max(a.x, b.x) + maxHalf)));
        int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - maxHalf)));
        int y1 = std::min(f.h - 1, int(std::ceil(std::max(a.y, b.y) + maxHalf)));
        float dx = b.x - a.x, dy = b.y - a.y;
        float len2 = dx * dx + dy * dy;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float px = float(x) + 0.5f - a.x, py = float(y) + 0.5f - a.y;
                // Position of the nearest point along the segment, 0 at a and 1 at b. Clamping it
                // gives round ends, and a segment of zero length becomes a dot with a's width and
                // value.
                float t = len2 > 0.0f ? Clamp01((px * dx + py * dy) / len2) : 0.0f;
                float qx = px - t * dx, qy = py - t * dy;
                float d = std::sqrt(qx * qx + qy * qy);
                float half = 0.5f * Lerp(a.width, b.width, t);
                // The edge ramp is centred on the outline: with half = 2 and softness = 1,
                // coverage is 1 at distance 1.5, 0.5 at 2 and 0 at 2.5.
                float cover = Clamp01((half - d) / softness + 0.5f);
                // Hairlines thinner than a pixel fade instead of aliasing.
                if (half < 0.5f)
                    cover *= half * 2.0f;
                float val = Lerp(a.value, b.value, t) * cover;
                float& dst = f.at(x, y);
                if (val > dst)
                    dst = val;
            }
        }
    }
}

void DrawDisc(Field& f, float cx, float cy, float r, float value, float falloff) {
    falloff = std::max(falloff, 0.5f);
    float reach = r + falloff;
    // The conversion to int truncates, so the upper bound gets one extra pixel to keep the right
    // edge of the disc.
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach) + 1);
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach) + 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            float cover = Clamp01((r - d) / falloff + 0.5f);
            // As with hairlines, a disc smaller than a pixel is dimmed: a radius of 0.2 gives a
            // factor of 0.4.
            if (r < 0.5f)
                cover *= r * 2.0f;
            float val = value * cover;
            float& dst = f.at(x, y);
            if (val > dst)
                dst = val;
        }
    }
}

void AddBlob(Field& f, float cx, float cy, float sx, float sy, float angle, float value) {
    // At three deviations the Gaussian has dropped to about 1% of its centre, so cutting it off
    // there hardly shows. Both sx and sy must be above zero, as they are divisors.
    float reach = 3.0f * std::max(sx, sy);
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach) + 1);
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach) + 1);
    float c = std::cos(angle), s = std::sin(angle);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            // Rotates the offset into the blob's own axes, so that sx applies along angle and sy
            // across it.
            float u = (dx * c + dy * s) / sx, v = (-dx * s + dy * c) / sy;
            // Overlapping blobs accumulate and the sum is not clamped, so values can exceed 1
            // until a later step such as Levels or ToByte limits them.
            f.at(x, y) += value * std::exp(-0.5f * (u * u + v * v));
        }
    }
}

std::vector<Pt> Bezier(Pt a, Pt b, Pt c, Pt d, int n) {
    std::vector<Pt> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Both end points are included, so n must be at least 2; a single point would divide zero
        // by zero.
        float t = float(i) / float(n - 1), u = 1.0f - t;
        float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
        out.push_back(
            {w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y});
    }
    return out;
}

// Returns steps + 1 points, the start included. Each random draw fades by 0.85 per step, so in the
// long run it turns the heading by about 6.7 times its own size. The sequence of draws fixes the
// path, so changing their order or number changes the picture.
std::vector<Pt> RandomWalk(Rng& rng, Pt p, float heading, float step, int steps, float turn) {
    std::vector<Pt> out;
    out.reserve(size_t(steps) + 1);
    out.push_back(p);
    float curve = 0.0f;
    for (int i = 0; i < steps; ++i) {
        // The turn rate itself wanders, which gives smooth bends, not jitter.
        curve = curve * 0.85f + rng.normal() * turn;
        heading += curve;
        p.x += std::cos(heading) * step;
        p.y += std::sin(heading) * step;
        out.push_back(p);
    }
    return out;
}

std::vector<StrokePoint> Taper(const std::vector<Pt>& path, float width, float value, float power,
                               Rng* flicker, float flickerAmount) {
    std::vector<StrokePoint> out;
    out.reserve(path.size());
    size_t n = path.size();
    float wobble = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        // A path of one point counts as the middle and gets the full width.
        float t = n > 1 ? float(i) / float(n - 1) : 0.5f;
        // The sine can come out slightly below zero at the far end, and pow of a negative base
        // with a fractional power is NaN, hence the max. At a quarter of the path with power 0.5
        // the profile is about 0.84.
        float profile = std::pow(std::max(0.0f, std::sin(3.14159265f * t)), power);
        float v = value;
        if (flicker) {
            // Part of the previous wobble is carried over, so the intensity drifts along the
            // stroke instead of jumping from point to point.
            wobble = wobble * 0.8f + flicker->normal() * flickerAmount;
            v = Clamp01(value * (1.0f + wobble));
        }
        out.push_back({path[i].x, path[i].y, width * profile, v});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Canvas

void Canvas::over(int x, int y, Rgba c, float coverage) {
    // Positions outside the canvas are ignored, so callers may draw past its edges.
    if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0.0f)
        return;
    Rgba& d = px[size_t(y) * size_t(w) + size_t(x)];
    float a = Clamp01(c.a * coverage);
    // The incoming colour is straight and is multiplied by its alpha here. Opaque white at
    // coverage 0.5 on an empty pixel stores 0.5 in all four channels, which straight turns back
    // into white with alpha 0.5.
    d.r = c.r * a + d.r * (1.0f - a);
    d.g = c.g * a + d.g * (1.0f - a);
    d.b = c.b * a + d.b * (1.0f - a);
    d.a = a + d.a * (1.0f - a);
}

Rgba Canvas::straight(int x, int y) const {
    Rgba p = px[size_t(y) * size_t(w) + size_t(x)];
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would fail.
    if (p.a <= 0.0f)
        return Rgba{0, 0, 0, 0};
    return Rgba{p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

void Paint(Canvas& c, const std::function<float(float, float)>& sdf,
           const std::function<Rgba(float, float)>& col) {
    constexpr int kSub = 4;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            // Far from the edge the centre sample decides alone.
            float dc = sdf(cx, cy);
            float cover;
            if (dc < -1.0f)
                cover = 1.0f;
            else if (dc > 1.0f)
                cover = 0.0f;
            else {
                int inside = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx)
                        if (sdf(float(x) + (float(sx) + 0.5f) / kSub,
                                float(y) + (float(sy) + 0.5f) / kSub) < 0.0f)
                            ++inside;
                cover = float(inside) / float(kSub * kSub);
            }
            // The colour is evaluated once per covered pixel, at its centre, so col is not called
            // outside the shape.
            if (cover > 0.0f)
                c.over(x, y, col(cx, cy), cover);
        }
    }
}

float SdCircle(float x, float y, float cx, float cy, float r) {
    float dx = x - cx, dy = y - cy;
    return std::sqrt(dx * dx + dy * dy) - r;
}

float SdRoundRect(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    // Measures against a rectangle shrunk by the radius, which is subtracted again at the end to
    // round the corners; the radius should not exceed hw or hh. For hw = 10, hh = 5 and radius 2,
    // the centre gives -3 - 2 = -5, the distance to the nearest side.
    float qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SdSegment(float x, float y, Pt a, Pt b, float halfWidth) {
    float px = x - a.x, py = y - a.y, dx = b.x - a.x, dy = b.y - a.y;
    float len2 = dx * dx + dy * dy;
    // Same projection as in DrawStroke: the shape has round ends, and coinciding end points make
    // it a circle.
    float t = len2 > 0.0f ? Clamp01((px * dx + py * dy) / len2) : 0.0f;
    float qx = px - t * dx, qy = py - t * dy;
    return std::sqrt(qx * qx + qy * qy) - halfWidth;
}

// ---------------------------------------------------------------------------
// Conversion

uint8_t ToByte(float v) {
    // Adding 0.5 rounds to the nearest level: 0.5 becomes 128, and 1 becomes 255.5, which
    // truncates to 255.
    return uint8_t(int(Clamp01(v) * 255.0f + 0.5f));
}

std::unique_ptr<SxImageRgbaBytes> ToImage(const Field& f) {
    auto img = std::make_unique<SxImageRgbaBytes>(f.w, f.h);
    for (size_t i = 0; i < f.v.size(); ++i) {
        uint8_t g = ToByte(f.v[i]);
        // Alpha comes first in SxRgbaBytes; a grey field is written fully opaque.
        img->pixels[i] = SxRgbaBytes{255, g, g, g};
    }
    return img;
}

std::unique_ptr<SxImageRgbaBytes> ToImage(const Canvas& c) {
    auto img = std::make_unique<SxImageRgbaBytes>(c.w, c.h);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // Converted to straight alpha before rounding to bytes, so that faint pixels keep
            // their colour precision.
            Rgba p = c.straight(x, y);
            img->pixels[size_t(y) * size_t(c.w) + size_t(x)] =
                SxRgbaBytes{ToByte(p.a), ToByte(p.r), ToByte(p.g), ToByte(p.b)};
        }
    }
    return img;
}

} // namespace resgen
