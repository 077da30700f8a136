// The frames of the border layer: white where the photo shows, black where
// the paper colour shows, soft greys between. Most are built from the signed
// distance to an inset rectangle whose edge is displaced by noise.
#include "Recipes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace resgen {
namespace {

constexpr float kPi = 3.14159265f;

uint32_t Seed32(Rng& rng) {
    return uint32_t(rng.next() >> 32);
}

// Distance inside the rectangle inset by `margin` (negative outside), and the
// coordinate along the nearest side (a continuous perimeter position).
struct EdgeInfo {
    float inside;
    float along;
};
EdgeInfo Edge(float x, float y, int w, int h, float mx, float my) {
    float l = x - mx, r = float(w) - mx - x, t = y - my, b = float(h) - my - y;
    float d = std::min(std::min(l, r), std::min(t, b));
    float along;
    if (d == t)
        along = x;
    else if (d == r)
        along = float(w) + y;
    else if (d == b)
        along = 2.0f * float(w) + float(h) - x;
    else
        along = 2.0f * float(w) + 2.0f * float(h) - y;
    // Outside the corners the true distance is to the corner point.
    float ox = std::max(0.0f, std::max(-l, -r)), oy = std::max(0.0f, std::max(-t, -b));
    if (ox > 0.0f && oy > 0.0f)
        d = -std::sqrt(ox * ox + oy * oy);
    return {d, along};
}

// A function of the perimeter position, tabulated once per pixel of the
// perimeter; pixel loops read it instead of evaluating noise.
struct Perimeter {
    std::vector<float> v;
    Perimeter(int w, int h, const std::function<float(float)>& fn) {
        int n = 2 * (w + h);
        v.resize(size_t(n) + 1);
        for (int i = 0; i <= n; ++i)
            v[size_t(i)] = fn(float(i));
    }
    float at(float along) const {
        float n = float(v.size() - 1);
        if (along < 0.0f)
            along += n;
        if (along >= n)
            along -= n;
        int i = std::min(int(along), int(v.size()) - 2);
        return Lerp(v[size_t(i)], v[size_t(i) + 1], along - float(i));
    }
};

Field TornPaper(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    Perimeter tear(w, h, [=](float a) {
        return 13.0f * Fbm(a / 180.0f, 0.0f, 6, s) + 5.0f * Fbm(a / 25.0f, 3.0f, 3, s2);
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        EdgeInfo e = Edge(x, y, w, h, 30.0f, 30.0f);
        if (e.inside > 30.0f)
            return 1.0f;
        float d = e.inside + tear.at(e.along);
        // A frayed white fringe of paper fibre just outside the tear.
        float fringe = Smoothstep(0.55f, 0.8f, ValueNoise(e.along / 2.0f, d / 9.0f, s2 + 4u)) *
                       Smoothstep(-14.0f, 0.0f, d) * 0.8f;
        return std::max(Smoothstep(-1.2f, 1.2f, d), fringe);
    });
    return f;
}

Field FilmStrip(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // Narrow perforated bands: the strip frames the picture without hiding it.
    const float bandH = 44.0f;
    const float holeW = 18.0f, holeH = 24.0f, pitch = 44.0f;
    Field f = Evaluate(w, h, 1, [=](float x, float y) {
        float fw = float(w), fh = float(h);
        // The exposed frame, with slightly rounded corners and a soft gate edge.
        float frame = -SdRoundRect(x, y, fw * 0.5f, fh * 0.5f, fw * 0.5f - 14.0f,
                                   fh * 0.5f - bandH - 6.0f, 10.0f);
        float v = Smoothstep(-1.5f, 1.5f, frame);
        // Sprocket holes in the bands above and below.
        float hy = y < fh * 0.5f ? bandH * 0.5f : fh - bandH * 0.5f;
        float k = std::floor(x / pitch);
        float hx = (k + 0.5f) * pitch;
        float hole = -SdRoundRect(x, y, hx, hy, holeW * 0.5f, holeH * 0.5f, 7.0f);
        v = std::max(v, Smoothstep(-1.0f, 1.0f, hole));
        // Edge print: tiny marks along one band, and the base's faint grain.
        float grain = 0.06f * HashUnit(int32_t(x), int32_t(y), s);
        return std::min(1.0f, v + grain * (1.0f - v));
    });
    return f;
}

Field RoundVignette(Rng&, int w, int h) {
    return Evaluate(w, h, 1, [=](float x, float y) {
        float u = (x - float(w) * 0.5f) / (float(w) * 0.5f),
              v = (y - float(h) * 0.5f) / (float(h) * 0.5f);
        // A superellipse: rounded-rectangle vignette rather than a plain oval.
        // The fall-off sits mostly in the corners (r reaches 1.19 there) and
        // only grazes the middle of each side.
        float r = std::pow(std::pow(std::fabs(u), 4.0f) + std::pow(std::fabs(v), 4.0f), 0.25f);
        return Smoothstep(1.17f, 0.95f, r);
    });
}

Field BrushEdge(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    Perimeter wave(w, h, [=](float a) { return 12.0f * Fbm(a / 350.0f, 0.0f, 4, s); });
    return Evaluate(w, h, 1, [&](float x, float y) {
        EdgeInfo e = Edge(x, y, w, h, 36.0f, 36.0f);
        if (e.inside > 40.0f)
            return 1.0f;
        // Brush strokes run along the edge: bristle streaks vary quickly across
        // it and slowly along it; the paint runs dry towards the outside.
        float d = e.inside + wave.at(e.along);
        float bristle = ValueNoise(e.along / 260.0f, d / 2.2f, s2) * 0.7f +
                        ValueNoise(e.along / 40.0f, d / 7.0f, s2 + 1u) * 0.3f;
        float reach = Smoothstep(-30.0f, 12.0f, d);
        return Smoothstep(0.55f, 0.75f, bristle * 0.55f + reach * 0.65f);
    });
}

Field BurntEdge(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    Field wobble = Evaluate(
        w, h, 4, [=](float x, float y) { return 16.0f * Fbm(x / 260.0f, y / 260.0f, 5, s); });
    Field reach = Evaluate(w, h, 4, [=](float x, float y) {
        return 26.0f + 10.0f * Fbm(x / 90.0f, y / 90.0f, 3, s2);
    });
    Field spotty = Evaluate(w, h, 2, [=](float x, float y) {
        return Smoothstep(0.6f, 0.8f, 0.5f + 0.5f * Fbm(x / 30.0f, y / 30.0f, 3, s2 + 3u));
    });
    return Evaluate(w, h, 1, [&](float x, float y) {
        EdgeInfo e = Edge(x, y, w, h, 22.0f, 22.0f);
        if (e.inside > 90.0f)
            return 1.0f;
        float d = e.inside + wobble.sample(x, y) - 6.0f;
        // A hard charred line, then a brown scorch that fades into the photo.
        float paper = Smoothstep(-1.5f, 1.5f, d);
        float scorch = Smoothstep(0.0f, reach.sample(x, y), d);
        float spots = spotty.sample(x, y) * (1.0f - Smoothstep(0.0f, 30.0f, d));
        return paper * (0.15f + 0.85f * scorch) * (1.0f - 0.8f * spots);
    });
}

Field DeckledEdge(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    Perimeter deckle(w, h, [=](float a) {
        return 9.0f * Ridged(a / 38.0f, 0.5f, 4, s) + 5.0f * Fbm(a / 9.0f, 1.5f, 2, s + 2u);
    });
    return Evaluate(w, h, 1, [&](float x, float y) {
        EdgeInfo e = Edge(x, y, w, h, 22.0f, 22.0f);
        if (e.inside > 40.0f)
            return 1.0f;
        float d = e.inside + deckle.at(e.along);
        // The thin, translucent lip of a deckle edge, and the faint line the
        // printing plate pressed just inside it.
        float lip = Smoothstep(-6.0f, 0.0f, d) * 0.55f;
        float plate = 1.0f - 0.3f * std::exp(-std::pow((e.inside - 24.0f) / 1.5f, 2.0f));
        return std::max(Smoothstep(0.0f, 2.0f, d), lip) * plate;
    });
}

Field InstantFrame(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    return Evaluate(w, h, 1, [=](float x, float y) {
        float fw = float(w), fh = float(h);
        // A slim instant-print mount: even sides, a deeper strip at the bottom.
        float left = fw * 0.02f, right = fw * 0.98f, top = fh * 0.022f, bottom = fh * 0.93f;
        float d = -SdRoundRect(x, y, (left + right) * 0.5f, (top + bottom) * 0.5f,
                               (right - left) * 0.5f, (bottom - top) * 0.5f, 5.0f);
        // The window's edge is slightly soft, with a thin shadow inside it.
        float v = Smoothstep(-1.0f, 1.5f, d) * (0.8f + 0.2f * Smoothstep(0.0f, 6.0f, d));
        float grime = 0.04f * ValueNoise(x / 3.0f, y / 3.0f, s);
        return Clamp01(v - grime * v);
    });
}

Field StampPerforation(Rng&, int w, int h) {
    const float margin = 24.0f, holeR = 9.0f, pitch = 28.0f;
    return Evaluate(w, h, 1, [=](float x, float y) {
        float fw = float(w), fh = float(h);
        float l = margin, r = fw - margin, t = margin, b = fh - margin;
        float body = std::min(std::min(x - l, r - x), std::min(y - t, b - y));
        // Perforation: circles centred on the stamp's edge bite into it.
        auto bite = [&](float along, float len) {
            int n = int(len / pitch);
            float start = (len - float(n) * pitch) * 0.5f;
            float k = std::floor((along - start) / pitch);
            float c = start + (k + 0.5f) * pitch;
            return along - c;
        };
        float dTop = std::hypot(bite(x - l, r - l), y - t),
              dBot = std::hypot(bite(x - l, r - l), y - b);
        float dLeft = std::hypot(bite(y - t, b - t), x - l),
              dRight = std::hypot(bite(y - t, b - t), x - r);
        float hole = std::min(std::min(dTop, dBot), std::min(dLeft, dRight)) - holeR;
        float d = std::min(body, hole);
        float v = Smoothstep(-1.0f, 1.0f, d);
        // The printed frame line of the stamp, inside the white margin.
        float frameLine = std::fabs(body - 20.0f) - 1.5f;
        v *= Smoothstep(-1.0f, 1.0f, frameLine) * 0.8f + 0.2f;
        return v;
    });
}

Field SprayEdge(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    Field wobble = Evaluate(
        w, h, 4, [=](float x, float y) { return 12.0f * Fbm(x / 300.0f, y / 300.0f, 4, s); });
    return Evaluate(w, h, 1, [&](float x, float y) {
        EdgeInfo e = Edge(x, y, w, h, 40.0f, 40.0f);
        if (e.inside > 40.0f)
            return 1.0f;
        float d = e.inside + wobble.sample(x, y);
        // Density of droplets rises into the painted area.
        float density = Smoothstep(-40.0f, 10.0f, d);
        float drop = 0.65f * HashUnit(int32_t(x), int32_t(y), s2) +
                     0.35f * ValueNoise(x / 2.5f, y / 2.5f, s2 + 1u);
        float dots = Smoothstep(1.0f - density, 1.04f - density, drop);
        return std::max(dots, Smoothstep(4.0f, 18.0f, d));
    });
}

Field FilmGate(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // A filed-out negative carrier: a rough black frame with nicks and tabs.
    float tabs[8];
    for (float& t : tabs)
        t = rng.range(0.0f, 2.0f * float(w + h));
    Perimeter edge(w, h, [=](float a) {
        float rough = 4.0f * Fbm(a / 14.0f, 0.0f, 3, s) + 2.0f * HashUnit(int32_t(a / 3.0f), 0, s);
        float tab = 0.0f;
        for (float t : tabs) {
            float dt = std::fabs(a - t);
            if (dt < 30.0f)
                tab = std::max(tab, 10.0f * Smoothstep(30.0f, 22.0f, dt));
        }
        return rough - tab;
    });
    return Evaluate(w, h, 1, [&](float x, float y) {
        float fw = float(w), fh = float(h);
        float rr =
            -SdRoundRect(x, y, fw * 0.5f, fh * 0.5f, fw * 0.5f - 28.0f, fh * 0.5f - 28.0f, 18.0f);
        if (rr > 30.0f)
            return 1.0f;
        EdgeInfo e = Edge(x, y, w, h, 28.0f, 28.0f);
        float d = rr + edge.at(e.along);
        return Smoothstep(-1.0f, 1.0f, d);
    });
}

Field OvalCameo(Rng&, int w, int h) {
    return Evaluate(w, h, 1, [=](float x, float y) {
        // An oval a little wider than the picture: it cuts off the corners
        // (r is 1.41 there) and touches the sides only near their middles.
        float u = (x - float(w) * 0.5f) / (float(w) * 0.5f),
              v = (y - float(h) * 0.5f) / (float(h) * 0.5f);
        float r = std::sqrt(u * u + v * v);
        return Smoothstep(1.13f, 1.08f, r);
    });
}

Field DoubleMat(Rng&, int w, int h) {
    return Evaluate(w, h, 1, [=](float x, float y) {
        float fw = float(w), fh = float(h);
        float inner =
            -SdRoundRect(x, y, fw * 0.5f, fh * 0.5f, fw * 0.5f - 40.0f, fh * 0.5f - 40.0f, 2.0f);
        float line = std::fabs(-SdRoundRect(x, y, fw * 0.5f, fh * 0.5f, fw * 0.5f - 22.0f,
                                            fh * 0.5f - 22.0f, 2.0f)) -
                     1.5f;
        // The mat's bevel: a bright sliver right at the window.
        float bevel =
            Smoothstep(-6.0f, -1.0f, inner) * (1.0f - Smoothstep(-1.0f, 1.0f, inner)) * 0.6f;
        return std::max(std::max(Smoothstep(-1.0f, 1.0f, inner), Smoothstep(1.0f, -1.0f, line)),
                        bevel);
    });
}

Field ErodedStamp(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    Field wobble =
        Evaluate(w, h, 2, [=](float x, float y) { return 9.0f * Fbm(x / 70.0f, y / 70.0f, 4, s); });
    return Evaluate(w, h, 1, [&](float x, float y) {
        EdgeInfo e = Edge(x, y, w, h, 30.0f, 30.0f);
        if (e.inside > 90.0f)
            return 1.0f;
        float d = e.inside + wobble.sample(x, y);
        float base = Smoothstep(-1.5f, 1.5f, d);
        // Rubber-stamp wear near the edge: pits in the white and spots in the black.
        float n = 0.5f + 0.5f * Fbm(x / 9.0f, y / 9.0f, 3, s2);
        float near = std::exp(-std::fabs(d) / 14.0f);
        float wear = n * near + (1.0f - near) * 0.2f;
        if (base > 0.5f)
            return base * (1.0f - Smoothstep(0.55f, 0.6f, wear));
        return std::max(base, Smoothstep(0.58f, 0.63f, wear));
    });
}

Field WaveCorners(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // Rounded corners cut like an old album print, with a scalloped edge.
    Perimeter scallops(w, h, [=](float a) {
        return 5.0f * std::fabs(std::sin(a * kPi / 22.0f)) + 1.5f * Fbm(a / 10.0f, 0.0f, 2, s);
    });
    return Evaluate(w, h, 1, [&](float x, float y) {
        float fw = float(w), fh = float(h);
        float d =
            -SdRoundRect(x, y, fw * 0.5f, fh * 0.5f, fw * 0.5f - 26.0f, fh * 0.5f - 26.0f, 50.0f);
        if (d > 20.0f)
            return 1.0f;
        EdgeInfo e = Edge(x, y, w, h, 26.0f, 26.0f);
        float scallop = scallops.at(e.along);
        return Smoothstep(-1.2f, 1.2f, d - scallop);
    });
}

} // namespace

const std::vector<Recipe>& BorderRecipes() {
    static const std::vector<Recipe> recipes = {
        {"Border_01.png", "torn paper", TornPaper},
        {"Border_02.png", "film strip", FilmStrip},
        {"Border_03.png", "rounded vignette", RoundVignette},
        {"Border_04.png", "rough brush edge", BrushEdge},
        {"Border_05.png", "burnt edge", BurntEdge},
        {"Border_06.png", "deckled edge", DeckledEdge},
        {"Border_07.png", "instant photo", InstantFrame},
        {"Border_08.png", "stamp perforation", StampPerforation},
        {"Border_09.png", "spray paint edge", SprayEdge},
        {"Border_10.png", "filed film gate", FilmGate},
        {"Border_11.png", "oval cameo", OvalCameo},
        {"Border_12.png", "double mat", DoubleMat},
        {"Border_13.png", "worn stamp frame", ErodedStamp},
        {"Border_14.png", "scalloped corners", WaveCorners},
    };
    return recipes;
}

} // namespace resgen
