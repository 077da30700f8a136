#include "Ui.h"

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

constexpr float kPi = 3.14159265f;

Rgba Grey(float v, float a = 1.0f) {
    return Rgba{v, v, v, a};
}
Rgba Mix(Rgba a, Rgba b, float t) {
    return Rgba{Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
std::function<Rgba(float, float)> Solid(Rgba c) {
    return [c](float, float) { return c; };
}
// Vertical gradient from top colour to bottom colour over [y0, y1].
std::function<Rgba(float, float)> VGradient(Rgba top, Rgba bottom, float y0, float y1) {
    // The two ends must differ, since their distance is the divisor. Outside them the clamp holds
    // the end colours.
    return [=](float, float y) { return Mix(top, bottom, Clamp01((y - y0) / (y1 - y0))); };
}

// A round button face: rim, gradient body and a soft top highlight.
void RoundFace(Canvas& c, float s, Rgba top, Rgba bottom, Rgba rim) {
    // Half a scaled pixel stays free at the canvas edge so the rim's soft edge is not cut off. A
    // 17-pixel button at scale 1 gets r = 8 and spans 0.5 to 16.5; at 34 pixels and scale 2 it
    // gets r = 16, exactly double.
    float cx = float(c.w) * 0.5f, cy = float(c.h) * 0.5f,
          r = float(std::min(c.w, c.h)) * 0.5f - 0.5f * s;
    // The rim is a full disc; the smaller face painted over it leaves a ring one scaled pixel
    // wide.
    Paint(
        c, [=](float x, float y) { return SdCircle(x, y, cx, cy, r); }, Solid(rim));
    Paint(
        c, [=](float x, float y) { return SdCircle(x, y, cx, cy, r - 1.0f * s); },
        VGradient(top, bottom, cy - r, cy + r));
    Paint(
        c,
        [=](float x, float y) {
            // The larger of two distances is the intersection of the shapes, which keeps the
            // highlight inside the rim. With r = 8 the highlight circle reaches 7.76 above the
            // centre, and the second circle cuts it at 6.5.
            return std::max(SdCircle(x, y, cx, cy - r * 0.35f, r * 0.62f),
                            SdCircle(x, y, cx, cy, r - 1.5f * s));
        },
        Solid(Rgba{1, 1, 1, 0.18f}));
}

// arm is the reach along each axis from the centre, not the stroke length. Both strokes go into
// one Paint call through the smaller distance, so their crossing is not blended twice.
void Cross(Canvas& c, float s, float arm, float width, Rgba colour) {
    float cx = float(c.w) * 0.5f, cy = float(c.h) * 0.5f;
    Paint(
        c,
        [=](float x, float y) {
            float a = SdSegment(x, y, {cx - arm, cy - arm}, {cx + arm, cy + arm}, width * 0.5f);
            float b = SdSegment(x, y, {cx - arm, cy + arm}, {cx + arm, cy - arm}, width * 0.5f);
            return std::min(a, b);
        },
        Solid(colour));
    (void)s;
}

Canvas BarBottom(int w, int h, float s) {
    Canvas c(w, h);
    float H = float(h);
    Paint(
        c, [](float, float) { return -10.0f; }, VGradient(Grey(0.22f), Grey(0.11f), 0.0f, H));
    // A light line on top and a dark one below it give the bar its edge.
    Paint(
        c, [=](float, float y) { return y - 1.0f * s; }, Solid(Grey(0.38f)));
    // Centred at 1.5 * s and half a scaled pixel to each side, this band covers s to 2 * s,
    // directly under the light line that ends at s.
    Paint(
        c, [=](float, float y) { return std::fabs(y - 1.5f * s) - 0.5f * s; },
        Solid(Grey(0.05f, 0.8f)));
    return c;
}

// The mark is one horizontal bar. At 17 pixels arm is 4.08, so it runs from x = 4.42 to 12.58.
Canvas EditButton(int w, int h, float s, bool over) {
    Canvas c(w, h);
    RoundFace(c, s, over ? Grey(0.62f) : Grey(0.46f), over ? Grey(0.40f) : Grey(0.26f),
              Grey(0.08f, 0.9f));
    float cx = float(w) * 0.5f, cy = float(h) * 0.5f, arm = float(w) * 0.24f;
    Rgba mark = over ? Rgba{1.0f, 0.72f, 0.35f, 1} : Grey(0.96f);
    Paint(
        c,
        [=](float x, float y) {
            return SdSegment(x, y, {cx - arm, cy}, {cx + arm, cy}, 1.0f * s);
        },
        Solid(mark));
    return c;
}
// UiImage::make is a plain function pointer with three parameters, so each button state needs its
// own function that fixes the flag.
Canvas EditButtonUp(int w, int h, float s) {
    return EditButton(w, h, s, false);
}
Canvas EditButtonOver(int w, int h, float s) {
    return EditButton(w, h, s, true);
}

// Here the over state darkens the face, whereas EditButton brightens it.
Canvas CloseButton(int w, int h, float s, bool over) {
    Canvas c(w, h);
    Rgba top = over ? Rgba{0.68f, 0.13f, 0.09f, 1} : Rgba{0.93f, 0.33f, 0.25f, 1};
    Rgba bottom = over ? Rgba{0.45f, 0.07f, 0.05f, 1} : Rgba{0.70f, 0.14f, 0.10f, 1};
    RoundFace(c, s, top, bottom, Rgba{0.15f, 0.02f, 0.02f, 0.95f});
    Cross(c, s, float(w) * 0.19f, 1.8f * s, Grey(1.0f));
    return c;
}
Canvas CloseButtonUp(int w, int h, float s) {
    return CloseButton(w, h, s, false);
}
Canvas CloseButtonOver(int w, int h, float s) {
    return CloseButton(w, h, s, true);
}

Canvas ClearButton(int w, int h, float s, bool pressed) {
    Canvas c(w, h);
    RoundFace(c, s, pressed ? Grey(0.30f) : Grey(0.50f), pressed ? Grey(0.16f) : Grey(0.28f),
              Grey(0.06f, 0.9f));
    // An empty ring struck through: "no marks".
    float cx = float(w) * 0.5f, cy = float(h) * 0.5f, r = float(w) * 0.24f;
    Rgba ink = pressed ? Grey(0.8f) : Grey(0.97f);
    Paint(
        c,
        [=](float x, float y) {
            // The absolute value turns the disc into an outline centred on r, 0.9 * s to each
            // side.
            float ring = std::fabs(SdCircle(x, y, cx, cy, r)) - 0.9f * s;
            // 0.72 on both axes puts the ends about 1.02 * r from the centre, so the slash stops
            // on the ring. As y grows downwards, it rises from lower left to upper right.
            float slash = SdSegment(x, y, {cx - r * 0.72f, cy + r * 0.72f},
                                    {cx + r * 0.72f, cy - r * 0.72f}, 0.9f * s);
            return std::min(ring, slash);
        },
        Solid(ink));
    return c;
}
Canvas ClearButtonUp(int w, int h, float s) {
    return ClearButton(w, h, s, false);
}
Canvas ClearButtonPressed(int w, int h, float s) {
    return ClearButton(w, h, s, true);
}

Canvas CheckMark(int w, int h, float s) {
    Canvas c(w, h);
    RoundFace(c, s, Rgba{0.35f, 0.80f, 0.38f, 1}, Rgba{0.15f, 0.55f, 0.20f, 1},
              Rgba{0.02f, 0.15f, 0.04f, 0.95f});
    float W = float(w);
    Paint(
        c,
        [=](float x, float y) {
            // The points use the width for both axes, so the canvas must be square. At 17 pixels
            // they are about (4.6, 8.8), (7.5, 11.7) and (12.6, 5.6); sharing b joins the two
            // strokes.
            Pt a{W * 0.27f, W * 0.52f}, b{W * 0.44f, W * 0.69f}, d{W * 0.74f, W * 0.33f};
            return std::min(SdSegment(x, y, a, b, 1.0f * s), SdSegment(x, y, b, d, 1.0f * s));
        },
        Solid(Grey(1.0f)));
    return c;
}

} // namespace

const std::vector<UiImage>& UiImages() {
    // Built once on the first call, which C++ makes safe between threads; callers share the one
    // list. Its order is also the order on the contact sheet.
    static const std::vector<UiImage> images = {
        {"bar_bottom.png", 64, 26, BarBottom},
        {"butn-add.png", 17, 17, EditButtonUp},
        {"butn-add-over.png", 17, 17, EditButtonOver},
        {"butn-close.png", 17, 17, CloseButtonUp},
        {"butn-close-OVER.png", 17, 17, CloseButtonOver},
        {"butn-E1.png", 23, 23, ClearButtonUp},
        {"butn-E1.png.png", 23, 23, ClearButtonPressed},
        {"checked.png", 17, 17, CheckMark},
    };
    return images;
}

std::string HighDensityName(const std::string& file) {
    // Qt looks for the suffix before the last extension only.
    size_t dot = file.rfind('.');
    // A name without an extension takes the suffix at its end.
    if (dot == std::string::npos)
        return file + "@2x";
    return file.substr(0, dot) + "@2x" + file.substr(dot);
}

Canvas NoneTile(int size) {
    Canvas c(size, size);
    float S = float(size);
    // Dark like the textures beside it and without a frame of its own, so that
    // it never looks chosen when it is not.
    Paint(
        c, [](float, float) { return -10.0f; }, VGradient(Grey(0.17f), Grey(0.12f), 0.0f, S));
    float m = S * 0.22f, half = S * 0.03f;
    Paint(
        c,
        [=](float x, float y) {
            return SdSegment(x, y, {m, S - m}, {S - m, m}, half);
        },
        Solid(Rgba{0.85f, 0.28f, 0.22f, 1}));
    return c;
}

// The worn tile's specks and scratches, drawn with `rng` (its next numbers
// go on to the ground's mottle).
Field IconWear(int size, float k, Rng& rng) {
    const float S = float(size);
    Field wear(size, size);
    for (int i = 0; i < int(260.0f * k * k) + 40; ++i)
        DrawDisc(wear, rng.range(0.0f, S), rng.range(0.0f, S),
                 rng.range(0.3f, 1.4f) * std::max(k, 0.5f), rng.range(0.3f, 1.0f), 0.8f);
    for (int i = 0; i < 14; ++i) {
        Pt p{rng.range(0.0f, S), rng.range(0.0f, S)};
        auto path =
            RandomWalk(rng, p, rng.range(0.0f, 2.0f * kPi), 4.0f * k, 10 + rng.Int(20), 0.03f);
        DrawStroke(wear, Taper(path, 0.9f * std::max(k, 0.6f), rng.range(0.4f, 0.9f), 0.3f), 0.8f);
    }
    return wear;
}

// Six aperture blades around a hexagonal opening inside the barrel's ring of
// radius R0.
void PaintApertureBlades(Canvas& c, float k, float cx, float cy, float R0) {
    // Blade j lies outside hexagon edge j, in the wedge at vertex j between
    // the forward extensions of edges j-1 and j.
    const float open = 44.0f * k, twist = 0.35f;
    Pt V[6], D[6];
    for (int j = 0; j < 6; ++j) {
        float a = twist + float(j) * kPi / 3.0f;
        V[j] = {cx + std::cos(a) * open, cy + std::sin(a) * open};
    }
    for (int j = 0; j < 6; ++j)
        D[j] = {V[(j + 1) % 6].x - V[j].x, V[(j + 1) % 6].y - V[j].y};
    auto side = [&](int j, float x, float y) { // > 0 left of edge line j (inside)
        return D[j].x * (y - V[j].y) - D[j].y * (x - V[j].x);
    };
    const Rgba rufous{0.80f, 0.42f, 0.17f, 1}, umber{0.52f, 0.25f, 0.10f, 1},
        cream{0.93f, 0.80f, 0.62f, 1};
    Paint(
        c, [=](float x, float y) { return SdCircle(x, y, cx, cy, R0); },
        [=](float x, float y) {
            int blade = -1;
            for (int j = 0; j < 6 && blade < 0; ++j)
                if (side(j, x, y) <= 0.0f && side((j + 5) % 6, x, y) >= 0.0f)
                    blade = j;
            if (blade < 0) { // the opening: a deep lens with a glint
                float gx = x - (cx - 12.0f * k), gy = y - (cy - 14.0f * k);
                float glint = std::exp(-(gx * gx + gy * gy) / (2.0f * 64.0f * k * k));
                float v = 0.04f + 0.5f * glint;
                return Rgba{v * 0.9f, v * 0.95f, v * 1.1f, 1.0f};
            }
            // Shade each blade darker towards the edge where the next one overlaps it.
            float len = std::sqrt(D[blade].x * D[blade].x + D[blade].y * D[blade].y);
            float dist = -side(blade, x, y) / len;
            int prev = (blade + 5) % 6;
            float lenPrev = std::sqrt(D[prev].x * D[prev].x + D[prev].y * D[prev].y);
            float distPrev = side(prev, x, y) / lenPrev;
            float t = Clamp01(dist / (60.0f * k));
            Rgba base = blade % 2 == 0 ? rufous : Mix(rufous, umber, 0.3f);
            Rgba col = Mix(Mix(umber, base, 0.25f), base, Smoothstep(0.0f, 0.7f, t));
            // Kestrel plumage: small dark drop-shaped spots on the blades.
            float px = x - cx, py = y - cy;
            float gx = px / (15.0f * k), gy = py / (15.0f * k);
            int ix = int(std::floor(gx)), iy = int(std::floor(gy));
            float fx = gx - float(ix) - 0.5f, fy = gy - float(iy) - 0.5f;
            uint32_t hs = Hash2(ix, iy, 77u);
            float spot = 0.0f;
            if ((hs & 3u) == 0u) {
                float sx = fx * 2.6f, sy = (fy + 0.1f) * 1.6f + 0.35f * sx * sx;
                spot = Smoothstep(0.36f, 0.26f, std::sqrt(sx * sx + sy * sy));
            }
            col = Mix(col, Rgba{0.16f, 0.08f, 0.04f, 1}, spot * 0.85f);
            // A crisp dark seam where this blade passes under the previous one,
            // and a lit rim on its own leading edge.
            float seam = Smoothstep(2.2f * k, 0.6f * k, distPrev);
            col = Mix(col, Rgba{0.10f, 0.05f, 0.03f, 1}, seam * 0.9f);
            float edgeLight = std::exp(-dist / (1.8f * k));
            return Mix(col, cream, edgeLight * 0.6f);
        });
}

// Wear over everything: scratches and specks lighten the paint.
void ApplyWear(Canvas& c, const Field& wear, int size) {
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float wv = wear.at(x, y);
            if (wv <= 0.0f)
                continue;
            Rgba& p = c.px[size_t(y) * size_t(size) + size_t(x)];
            if (p.a <= 0.0f)
                continue;
            float a = 0.45f * wv;
            p.r = p.r * (1.0f - a) + 0.95f * p.a * a;
            p.g = p.g * (1.0f - a) + 0.88f * p.a * a;
            p.b = p.b * (1.0f - a) + 0.78f * p.a * a;
        }
    }
}

Canvas AppIcon(int size) {
    Canvas c(size, size);
    float S = float(size), k = S / 256.0f;
    float cx = S * 0.5f, cy = S * 0.5f;
    // The worn tile: a warm dark ground with specks and scratches.
    Rng rng(0x6B657374ull);
    const Field wear = IconWear(size, k, rng);
    uint32_t ms = uint32_t(rng.next());
    float tileR = 46.0f * k, tileHalf = S * 0.5f - 6.0f * k;
    Paint(
        c, [=](float x, float y) { return SdRoundRect(x, y, cx, cy, tileHalf, tileHalf, tileR); },
        [=](float x, float y) {
            float m = 0.5f + 0.5f * Fbm(x / (60.0f * k), y / (60.0f * k), 4, ms);
            float v = 0.10f + 0.09f * m + 0.05f * (1.0f - y / S);
            return Rgba{v * 1.15f, v * 0.98f, v * 0.85f, 1.0f};
        });

    // Outer ring of the lens barrel.
    float R0 = 104.0f * k, ring = 13.0f * k;
    Paint(
        c, [=](float x, float y) { return SdCircle(x, y, cx, cy, R0 + ring); },
        [=](float, float y) {
            float t = Clamp01((y - (cy - R0)) / (2.0f * R0));
            return Mix(Rgba{0.56f, 0.52f, 0.48f, 1}, Rgba{0.16f, 0.14f, 0.13f, 1}, t);
        });

    PaintApertureBlades(c, k, cx, cy, R0);
    ApplyWear(c, wear, size);
    return c;
}

} // namespace resgen
