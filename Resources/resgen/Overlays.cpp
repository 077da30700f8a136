// The overlay textures. Each is drawn at full size from a few building blocks
// (specks, hairs, scratches, stains, cells, strokes) over a dark ground, then
// tone-mapped so that most of the area stays dark and the marks reach white:
// a look lays its layer colour where the texture is bright.
#include "Recipes.h"

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

constexpr float kPi = 3.14159265f;

uint32_t Seed32(Rng& rng) {
    return uint32_t(rng.next() >> 32);
}

// Adds b into a, weighted.
void AddInto(Field& a, const Field& b, float weight) {
    // The loop follows a's size, so b must hold at least as many pixels. Nothing is clamped here:
    // sums may pass 1 before the tone mapping.
    for (size_t i = 0; i < a.v.size(); ++i)
        a.v[i] += weight * b.v[i];
}
void MaxInto(Field& a, const Field& b, float weight) {
    // Taking the larger value keeps overlapping marks from building up beyond the brighter of the
    // two.
    for (size_t i = 0; i < a.v.size(); ++i)
        a.v[i] = std::max(a.v[i], weight * b.v[i]);
}

// Low-frequency fbm in 0..1, evaluated coarsely.
Field Mottle(int w, int h, float period, int octaves, uint32_t seed, int step = 4) {
    // The period is the pixel size of one noise cell in the first octave. Features that large
    // change little over a few pixels, which is why a coarse step is enough.
    float k = 1.0f / period;
    return Evaluate(w, h, step, [=](float x, float y) {
        return 0.5f + 0.5f * Fbm(x * k, y * k, octaves, seed);
    });
}

// Domain-warped fbm in 0..1: the warp bends the blotches into organic shapes.
Field Warped(int w, int h, float period, float warp, int octaves, uint32_t seed, int step = 4) {
    float k = 1.0f / period;
    return Evaluate(w, h, step, [=](float x, float y) {
        float u = x * k, v = y * k;
        // The offsets and the two seed shifts make the horizontal and vertical warps independent;
        // with equal ones every point would slide along one diagonal. The warp is measured in
        // noise cells, so 2.0 at a period of 420 can move a sample by about 840 pixels.
        float wx = Fbm(u + 1.7f, v + 9.2f, 4, seed + 11u);
        float wy = Fbm(u + 8.3f, v + 2.8f, 4, seed + 23u);
        return 0.5f + 0.5f * Fbm(u + warp * wx, v + warp * wy, octaves, seed);
    });
}

// Per-pixel white noise in 0..1.
Field WhiteNoise(int w, int h, uint32_t seed) {
    // The casts drop any fraction, so a whole pixel shares one hash. The step has to stay at 1 for
    // each pixel to get its own value.
    return Evaluate(w, h, 1,
                    [=](float x, float y) { return HashUnit(int32_t(x), int32_t(y), seed); });
}

// Dust: many tiny specks, fewer larger soft ones (a power-law of sizes).
void Specks(Field& f, Rng& rng, int count, float rMin, float rMax, float vMin, float vMax) {
    for (int i = 0; i < count; ++i) {
        float t = rng.uniform();
        float r = rMin + (rMax - rMin) * t * t * t;
        float x = rng.range(0.0f, float(f.w)), y = rng.range(0.0f, float(f.h));
        float soft = rng.range(0.7f, 1.0f + r * 0.6f);
        DrawDisc(f, x, y, r, rng.range(vMin, vMax), soft);
        // Some specks are clumps of two or three grains.
        if (rng.chance(0.25f)) {
            int n = 1 + rng.Int(3);
            for (int k = 0; k < n; ++k)
                DrawDisc(f, x + rng.normal() * r * 1.5f, y + rng.normal() * r * 1.5f,
                         r * rng.range(0.3f, 0.8f), rng.range(vMin, vMax), soft);
        }
    }
}

// Hairs and lint: thin curved Bezier strands with tapered ends.
void Hairs(Field& f, Rng& rng, int count, float lenMin, float lenMax, float width, float vMin,
           float vMax) {
    for (int i = 0; i < count; ++i) {
        float len = rng.range(lenMin, lenMax);
        Pt a{rng.range(0.0f, float(f.w)), rng.range(0.0f, float(f.h))};
        float ang = rng.range(0.0f, 2.0f * kPi);
        Pt d{a.x + std::cos(ang) * len, a.y + std::sin(ang) * len};
        auto bend = [&](float t) {
            return Pt{Lerp(a.x, d.x, t) + rng.normal() * len * 0.35f,
                      Lerp(a.y, d.y, t) + rng.normal() * len * 0.35f};
        };
        Pt b = bend(0.33f), c = bend(0.66f);
        auto path = Bezier(a, b, c, d, std::max(8, int(len / 6.0f)));
        DrawStroke(
            f,
            Taper(path, width * rng.range(0.6f, 1.4f), rng.range(vMin, vMax), 0.35f, &rng, 0.15f),
            0.9f);
    }
}

// Scratches: long, nearly straight paths whose brightness flickers along them.
void Scratches(Field& f, Rng& rng, int count, float lenMin, float lenMax, float wMin, float wMax,
               float vMin, float vMax, float angle = -1.0f, float spread = kPi,
               float turn = 0.004f) {
    for (int i = 0; i < count; ++i) {
        float len = rng.range(lenMin, lenMax);
        float ang = angle < 0.0f ? rng.range(0.0f, 2.0f * kPi) : angle + rng.normal() * spread;
        Pt p{rng.range(-0.1f, 1.1f) * float(f.w), rng.range(-0.1f, 1.1f) * float(f.h)};
        float step = 6.0f;
        auto path = RandomWalk(rng, p, ang, step, std::max(2, int(len / step)), turn);
        DrawStroke(f, Taper(path, rng.range(wMin, wMax), rng.range(vMin, vMax), 0.3f, &rng, 0.35f),
                   0.9f);
    }
}

// A gouge: a wide scratch with a bright core, ragged shoulders and chips.
void Gouge(Field& f, Rng& rng, float len, float width, float value) {
    Pt p{rng.range(0.0f, float(f.w)), rng.range(0.0f, float(f.h))};
    float ang = rng.range(0.0f, 2.0f * kPi);
    auto path = RandomWalk(rng, p, ang, 5.0f, int(len / 5.0f), 0.006f);
    DrawStroke(f, Taper(path, width * 2.2f, value * 0.35f, 0.6f, &rng, 0.5f), 2.0f);
    DrawStroke(f, Taper(path, width, value, 0.4f, &rng, 0.25f), 1.0f);
    for (int side = -1; side <= 1; side += 2) {
        std::vector<Pt> shoulder;
        for (size_t i = 0; i < path.size(); ++i) {
            size_t j = std::min(i + 1, path.size() - 1), k = i > 0 ? i - 1 : 0;
            float dx = path[j].x - path[k].x, dy = path[j].y - path[k].y;
            float l = std::max(1e-3f, std::sqrt(dx * dx + dy * dy));
            float off = float(side) * width * rng.range(0.7f, 1.1f);
            shoulder.push_back({path[i].x - dy / l * off, path[i].y + dx / l * off});
        }
        DrawStroke(f, Taper(shoulder, width * 0.3f, value * 0.6f, 0.3f, &rng, 0.8f), 0.8f);
    }
    for (size_t i = 0; i < path.size(); i += 3) {
        if (!rng.chance(0.3f))
            continue;
        DrawDisc(f, path[i].x + rng.normal() * width, path[i].y + rng.normal() * width,
                 rng.range(0.5f, width * 0.6f), value * rng.range(0.5f, 1.0f), 1.0f);
    }
}

// A liquid stain: a ring whose radius wanders with the angle, a bright
// tide-line on its rim that is heavy in some stretches and faint or wide in
// others, sometimes a fainter line inside where the liquid stood for a while
// before it shrank, a softer inside, and mottling within at two scales.
void Stain(Field& f, Rng& rng, float cx, float cy, float r, float rim, float fill, float wobble,
           float arcStart = 0.0f, float arcLength = 2.0f * kPi) {
    uint32_t seed = Seed32(rng);
    // The rim's radius as a function of the direction, from a table.
    constexpr int kAngles = 1024;
    float radius[kAngles + 1], rimGain[kAngles + 1], rimSpread[kAngles + 1];
    for (int i = 0; i <= kAngles; ++i) {
        float a = 2.0f * kPi * float(i) / float(kAngles);
        float ca = std::cos(a), sa = std::sin(a);
        radius[i] = r * (1.0f + wobble * Fbm(ca * 0.9f, sa * 0.9f, 6, seed, 2.2f, 0.55f));
        rimGain[i] =
            0.35f +
            0.65f * Smoothstep(0.25f, 0.75f, 0.5f + 0.5f * Fbm(ca * 1.6f, sa * 1.6f, 4, seed + 7u));
        rimSpread[i] = 0.6f + 1.2f * (0.5f + 0.5f * Fbm(ca * 2.2f + 3.0f, sa * 2.2f, 3, seed + 9u));
    }
    const float inner = rng.chance(0.5f) ? rng.range(0.78f, 0.93f) : 0.0f;
    float reach = r * (1.0f + wobble) + 40.0f;
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach));
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach));
    float rimWidth = rng.range(2.0f, 5.0f);
    bool partial = arcLength < 2.0f * kPi;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < 1e-3f)
                d = 1e-3f;
            float angle = std::atan2(dy, dx);
            if (angle < 0.0f)
                angle += 2.0f * kPi;
            float ta = angle / (2.0f * kPi) * float(kAngles);
            int ia = std::min(int(ta), kAngles - 1);
            float fa = ta - float(ia);
            float edge = Lerp(radius[ia], radius[ia + 1], fa);
            float gain = Lerp(rimGain[ia], rimGain[ia + 1], fa);
            float spread = rimWidth * Lerp(rimSpread[ia], rimSpread[ia + 1], fa);
            if (d > edge + 6.0f * spread)
                continue;
            float arc = 1.0f;
            if (partial) {
                float a = angle - arcStart;
                while (a < 0.0f)
                    a += 2.0f * kPi;
                while (a >= 2.0f * kPi)
                    a -= 2.0f * kPi;
                float fade = 0.35f;
                arc = Smoothstep(0.0f, fade, a) * Smoothstep(arcLength, arcLength - fade, a);
                if (a > arcLength)
                    arc = 0.0f;
            }
            float t = (d - edge) / spread;
            // The tide-line: steep outside, a slower fall towards the inside.
            float line = (t > 0.0f ? std::exp(-t * t * 2.0f) : std::exp(t * 0.35f)) * gain;
            if (inner > 0.0f) {
                float t2 = (d - edge * inner) / (spread * 0.7f);
                line = std::max(line, 0.4f * gain * std::exp(-t2 * t2));
            }
            // The dried liquid gathers towards the rim; the middle stays paler.
            float q = d / edge;
            float inside =
                d < edge ? fill * (0.35f + 0.65f * q * q * q) *
                               (0.45f + 0.35f * ValueNoise(dx * 0.015f, dy * 0.015f, seed + 5u) +
                                0.2f * ValueNoise(dx * 0.09f, dy * 0.09f, seed + 6u))
                         : 0.0f;
            float v = rim * line * arc + inside * (partial ? 0.0f : 1.0f);
            f.at(x, y) = std::max(f.at(x, y), v);
        }
    }
}

// Soft elliptical darkening of the middle: edges brighter (worn, handled edges).
void EdgeWear(Field& f, float amount, float power) {
    float cx = float(f.w) * 0.5f, cy = float(f.h) * 0.5f;
    Map(f, [=](float v, int x, int y) {
        // The distance is scaled by the half size on each axis and by the diagonal: 0 in the
        // middle, 0.71 at the middle of a side, 1 in the corners. With amount 0.12 and power 3, a
        // side gains 0.04 and a corner 0.12.
        float dx = (float(x) - cx) / cx, dy = (float(y) - cy) / cy;
        float r = std::sqrt(dx * dx + dy * dy) / 1.4142135f;
        return v + amount * std::pow(r, power);
    });
}

// The last step of every overlay. Marks on a real surface are never evenly
// strong: a slow wear field fades some and leaves others at full strength.
// A photographed surface also has a grain of its own: it breaks up the inside
// of every mark a little and leaves sparse specks between them. Then the tone
// mapping makes the result usable as a layer mask.
void Finish(Field& f, Rng& rng, float bright = 0.004f, float maxMean = 0.16f) {
    uint32_t s = Seed32(rng);
    Field wear = Evaluate(f.w, f.h, 4, [=](float x, float y) {
        return Smoothstep(0.2f, 0.8f, 0.5f + 0.5f * Fbm(x / 330.0f, y / 330.0f, 4, s));
    });
    // The grain: white noise at one and at two pixels, so that it clumps.
    const uint32_t g1 = Seed32(rng), g2 = Seed32(rng);
    ForRows(f.h, [&](int y) {
        for (int x = 0; x < f.w; ++x) {
            float g = 0.5f * (HashUnit(x, y, g1) + HashUnit(x >> 1, y >> 1, g2));
            float tooth = 0.9f + 0.4f * (g - 0.5f);
            size_t i = size_t(y) * size_t(f.w) + size_t(x);
            f.v[i] =
                f.v[i] * (0.55f + 0.45f * wear.v[i]) * tooth + 0.03f * Smoothstep(0.72f, 0.9f, g);
        }
    });
    ToneOverlay(f, bright, maxMean);
}

// ---------------------------------------------------------------------------
// The recipes

Field Dust(Rng& rng, int w, int h) {
    Field f(w, h);
    Specks(f, rng, 5200, 0.4f, 3.2f, 0.35f, 1.0f);
    Specks(f, rng, 90, 3.0f, 9.0f, 0.4f, 0.9f);
    Hairs(f, rng, 45, 40.0f, 260.0f, 1.6f, 0.5f, 1.0f);
    Field haze = Mottle(w, h, 400.0f, 4, Seed32(rng));
    Levels(haze, 0.55f, 1.0f, 1.5f);
    AddInto(f, haze, 0.08f);
    Finish(f, rng);
    return f;
}

Field FineScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    Scratches(f, rng, 420, 300.0f, 1800.0f, 0.5f, 1.6f, 0.3f, 1.0f, 0.35f, 0.5f, 0.003f);
    Scratches(f, rng, 160, 40.0f, 250.0f, 0.5f, 1.2f, 0.3f, 0.9f);
    Specks(f, rng, 400, 0.4f, 1.5f, 0.3f, 0.8f);
    Finish(f, rng, 0.003f);
    return f;
}

Field DeepScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 22; ++i)
        Gouge(f, rng, rng.range(250.0f, 1500.0f), rng.range(2.0f, 7.0f), rng.range(0.7f, 1.0f));
    Scratches(f, rng, 120, 100.0f, 900.0f, 0.6f, 1.6f, 0.25f, 0.7f);
    Finish(f, rng, 0.006f);
    return f;
}

Field FilmScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    // Projector scratches run the length of the film: vertical, near-straight, broken.
    for (int i = 0; i < 38; ++i) {
        float x = rng.range(0.0f, float(w));
        float y = rng.range(-0.3f, 0.6f) * float(h);
        float len = rng.range(0.3f, 1.4f) * float(h);
        auto path = RandomWalk(rng, Pt{x, y}, kPi * 0.5f + rng.normal() * 0.01f, 8.0f,
                               int(len / 8.0f), 0.0015f);
        DrawStroke(f, Taper(path, rng.range(0.7f, 2.6f), rng.range(0.4f, 1.0f), 0.15f, &rng, 0.6f),
                   0.9f);
    }
    Specks(f, rng, 700, 0.5f, 2.5f, 0.4f, 1.0f);
    Hairs(f, rng, 12, 60.0f, 220.0f, 2.0f, 0.6f, 1.0f);
    // Flickering exposure bands and faint frame-line.
    uint32_t s = Seed32(rng);
    Field band =
        Evaluate(w, h, 4, [=](float x, float) { return 0.5f + 0.5f * Fbm(x * 0.01f, 0.5f, 3, s); });
    Levels(band, 0.6f, 1.0f, 2.0f);
    AddInto(f, band, 0.12f);
    Finish(f, rng, 0.004f);
    return f;
}

Field WaterStains(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 11; ++i) {
        float r = rng.range(90.0f, 360.0f);
        Stain(f, rng, rng.range(0.0f, float(w)), rng.range(0.0f, float(h)), r,
              rng.range(0.55f, 1.0f), rng.range(0.05f, 0.2f), rng.range(0.15f, 0.35f));
    }
    Field m = Warped(w, h, 500.0f, 1.8f, 5, Seed32(rng));
    Levels(m, 0.62f, 0.9f, 1.4f);
    AddInto(f, m, 0.25f);
    Finish(f, rng, 0.006f, 0.17f);
    return f;
}

Field CoffeeRings(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 6; ++i) {
        float r = rng.range(170.0f, 250.0f);
        float cx = rng.range(0.1f, 0.9f) * float(w), cy = rng.range(0.1f, 0.9f) * float(h);
        // A cup leaves one strong ring and often a fainter double.
        Stain(f, rng, cx, cy, r, 1.0f, rng.range(0.02f, 0.08f), 0.04f, rng.range(0.0f, 2.0f * kPi),
              rng.range(3.5f, 2.0f * kPi));
        if (rng.chance(0.6f))
            Stain(f, rng, cx + rng.normal() * 10.0f, cy + rng.normal() * 10.0f,
                  r * rng.range(0.9f, 0.97f), 0.5f, 0.0f, 0.05f, rng.range(0.0f, 2.0f * kPi),
                  rng.range(1.5f, 4.0f));
        // Drips and splashes beside the cup.
        int drops = rng.Int(10);
        for (int k = 0; k < drops; ++k) {
            float a = rng.range(0.0f, 2.0f * kPi), d = r * rng.range(1.05f, 1.6f);
            float dr = rng.range(2.0f, 14.0f);
            Stain(f, rng, cx + std::cos(a) * d, cy + std::sin(a) * d, dr, 0.9f, 0.3f, 0.2f);
        }
    }
    Specks(f, rng, 300, 0.4f, 1.5f, 0.2f, 0.5f);
    Finish(f, rng, 0.008f, 0.15f);
    return f;
}

Field DustAndScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    Specks(f, rng, 2600, 0.4f, 3.0f, 0.35f, 1.0f);
    Specks(f, rng, 40, 3.0f, 7.0f, 0.4f, 0.9f);
    Hairs(f, rng, 28, 50.0f, 260.0f, 1.6f, 0.5f, 1.0f);
    Scratches(f, rng, 90, 200.0f, 1400.0f, 0.5f, 1.5f, 0.3f, 0.9f, 0.4f, 0.6f);
    for (int i = 0; i < 5; ++i)
        Gouge(f, rng, rng.range(200.0f, 900.0f), rng.range(1.5f, 3.5f), rng.range(0.6f, 0.9f));
    Field haze = Warped(w, h, 600.0f, 1.5f, 4, Seed32(rng));
    Levels(haze, 0.5f, 1.0f, 2.0f);
    AddInto(f, haze, 0.1f);
    EdgeWear(f, 0.12f, 3.0f);
    Finish(f, rng, 0.005f, 0.14f);
    return f;
}

Field Crackle(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng), ws = Seed32(rng);
    Field warpX = Evaluate(
        w, h, 4, [=](float x, float y) { return Fbm(x / 240.0f, y / 240.0f, 3, ws) * 0.45f; });
    Field warpY = Evaluate(w, h, 4, [=](float x, float y) {
        return Fbm(x / 240.0f + 5.0f, y / 240.0f, 3, ws + 1u) * 0.45f;
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        float u = x / 120.0f, v = y / 120.0f;
        float wx = warpX.sample(x, y), wy = warpY.sample(x, y);
        Cell big = Worley(u + wx, v + wy, s, 0.9f);
        float crack = 1.0f - Smoothstep(0.0f, 0.045f, big.f2 - big.f1);
        Cell small = Worley((u + wx) * 3.1f, (v + wy) * 3.1f, s2, 0.9f);
        float fine = (1.0f - Smoothstep(0.0f, 0.06f, small.f2 - small.f1)) * 0.45f;
        return std::max(crack, fine);
    });
    // Craze only where the varnish is old: a mask leaves calmer areas.
    Field m = Mottle(w, h, 450.0f, 4, Seed32(rng));
    Levels(m, 0.35f, 0.65f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.25f + 0.75f * m.v[i];
    Blur(f, 0.6f);
    Finish(f, rng, 0.02f, 0.13f);
    return f;
}

Field CrumpledPaper(Rng& rng, int w, int h) {
    // A crumpled sheet is a net of facets: each Voronoi cell a flat plane lit
    // at its own angle, each cell border a crease; a finer net of smaller
    // creases sits inside the big one.
    uint32_t s = Seed32(rng), s2 = Seed32(rng), ws = Seed32(rng);
    Field warpX = Evaluate(
        w, h, 4, [=](float x, float y) { return Fbm(x / 400.0f, y / 400.0f, 3, ws) * 0.9f; });
    Field warpY = Evaluate(w, h, 4, [=](float x, float y) {
        return Fbm(x / 400.0f + 7.0f, y / 400.0f, 3, ws + 1u) * 0.9f;
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        float u = x / 170.0f + warpX.sample(x, y), v = y / 170.0f + warpY.sample(x, y);
        Cell big = Worley(u, v, s, 0.95f);
        float facet = float(big.id & 1023u) / 1023.0f;
        float crease = 1.0f - Smoothstep(0.0f, 0.05f, big.f2 - big.f1);
        // Only some borders fold sharply; the others are soft bends.
        float sharp = float((big.id >> 10) & 255u) / 255.0f;
        float creaseStrength = sharp * sharp;
        Cell small = Worley(u * 2.7f, v * 2.7f, s2, 0.95f);
        float fine = (1.0f - Smoothstep(0.0f, 0.07f, small.f2 - small.f1)) * 0.22f;
        float light = 0.32f * facet * facet + 0.12f * float(small.id & 255u) / 255.0f;
        return std::max(crease * creaseStrength, fine) + light;
    });
    Blur(f, 0.7f);
    Finish(f, rng, 0.01f, 0.16f);
    return f;
}

Field FoldedPaper(Rng& rng, int w, int h) {
    Field f(w, h);
    auto fold = [&](Pt a, Pt b, float width) {
        std::vector<Pt> path;
        int n = 80;
        uint32_t s = Seed32(rng);
        for (int i = 0; i <= n; ++i) {
            float t = float(i) / float(n);
            float off = Fbm(t * 6.0f, 0.3f, 3, s) * 6.0f;
            float dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
            path.push_back({Lerp(a.x, b.x, t) - dy / l * off, Lerp(a.y, b.y, t) + dx / l * off});
        }
        // The fold is worn unevenly: its width and brightness change along
        // it, and in places the crease has nearly closed again.
        std::vector<StrokePoint> halo, core;
        for (size_t i = 0; i < path.size(); ++i) {
            float t = float(i) / float(n);
            float wear = Smoothstep(0.2f, 0.8f, 0.5f + 0.5f * Fbm(t * 9.0f, 2.5f, 3, s + 1u));
            halo.push_back(
                {path[i].x, path[i].y, width * (4.0f + 6.0f * wear), 0.08f + 0.16f * wear});
            core.push_back(
                {path[i].x, path[i].y, width * (0.4f + 0.9f * wear), 0.35f + 0.65f * wear});
        }
        DrawStroke(f, halo, width * 5.0f);
        DrawStroke(f, core, 1.2f);
    };
    float W = float(w), H = float(h);
    fold({W * 0.5f + rng.normal() * 8.0f, -10.0f}, {W * 0.5f + rng.normal() * 8.0f, H + 10.0f},
         2.5f);
    fold({-10.0f, H / 3.0f + rng.normal() * 8.0f}, {W + 10.0f, H / 3.0f + rng.normal() * 8.0f},
         2.2f);
    fold({-10.0f, 2.0f * H / 3.0f + rng.normal() * 8.0f},
         {W + 10.0f, 2.0f * H / 3.0f + rng.normal() * 8.0f}, 2.0f);
    // Wear where the folds cross: the paper rubs through first.
    for (float fy : {H / 3.0f, 2.0f * H / 3.0f}) {
        for (int k = 0; k < 40; ++k)
            DrawDisc(f, W * 0.5f + rng.normal() * 18.0f, fy + rng.normal() * 18.0f,
                     rng.range(0.5f, 3.0f), rng.range(0.4f, 1.0f), 1.2f);
    }
    // Small wrinkles from handling, mostly near the edges and the folds.
    for (int k = 0; k < 40; ++k) {
        Pt p{rng.range(0.0f, W), rng.range(0.0f, H)};
        auto path = RandomWalk(rng, p, rng.range(0.0f, 2.0f * kPi), 6.0f, 5 + rng.Int(25), 0.08f);
        DrawStroke(f, Taper(path, rng.range(0.6f, 2.0f), rng.range(0.15f, 0.5f), 0.4f, &rng, 0.4f),
                   1.2f);
    }
    Field m = Mottle(w, h, 300.0f, 5, Seed32(rng));
    Levels(m, 0.5f, 1.0f, 1.8f);
    AddInto(f, m, 0.12f);
    Specks(f, rng, 500, 0.4f, 1.6f, 0.2f, 0.6f);
    EdgeWear(f, 0.15f, 4.0f);
    Finish(f, rng, 0.008f, 0.14f);
    return f;
}

Field PaperFibre(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // Pulp: noise stretched along a drifting direction, like laid paper.
    Field f = Evaluate(w, h, 2, [=](float x, float y) {
        float a = 0.3f * Fbm(x / 900.0f, y / 900.0f, 2, s + 3u);
        float c = std::cos(a), sn = std::sin(a);
        float u = (x * c + y * sn) / 120.0f, v = (-x * sn + y * c) / 9.0f;
        return 0.5f + 0.5f * Fbm(u, v, 4, s);
    });
    Levels(f, 0.55f, 1.0f, 2.0f);
    for (float& v : f.v)
        v *= 0.35f;
    Hairs(f, rng, 2400, 15.0f, 90.0f, 1.1f, 0.25f, 0.8f);
    Hairs(f, rng, 60, 80.0f, 200.0f, 1.6f, 0.5f, 1.0f);
    Finish(f, rng, 0.006f, 0.16f);
    return f;
}

Field FilmGrain(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    // Grain clumps: white noise at two sizes, sharpened into sparse points, more
    // of them in the lighter patches of a slow mottle.
    Field fine = Evaluate(w, h, 1, [=](float x, float y) {
        float a = HashUnit(int32_t(x), int32_t(y), s);
        float b = ValueNoise(x * 0.45f, y * 0.45f, s2);
        return 0.55f * a + 0.45f * b;
    });
    Blur(fine, 0.6f);
    Field m = Mottle(w, h, 350.0f, 4, Seed32(rng));
    for (size_t i = 0; i < fine.v.size(); ++i) {
        float g = Smoothstep(0.42f, 0.85f, fine.v[i]);
        fine.v[i] = g * g * (0.5f + 0.8f * m.v[i]);
    }
    Specks(fine, rng, 250, 0.5f, 1.5f, 0.6f, 1.0f);
    Finish(fine, rng, 0.004f, 0.15f);
    return fine;
}

Field LightLeaks(Rng& rng, int w, int h) {
    Field f(w, h);
    float W = float(w), H = float(h);
    int n = 4 + rng.Int(3);
    for (int i = 0; i < n; ++i) {
        // Leaks enter from the edges of the frame.
        int side = rng.Int(4);
        float x = side == 0   ? rng.range(-0.1f, 0.12f) * W
                  : side == 1 ? rng.range(0.88f, 1.1f) * W
                              : rng.range(0.0f, W);
        float y = side == 2   ? rng.range(-0.1f, 0.12f) * H
                  : side == 3 ? rng.range(0.88f, 1.1f) * H
                              : rng.range(0.0f, H);
        float along = side < 2 ? kPi * 0.5f : 0.0f;
        AddBlob(f, x, y, rng.range(120.0f, 300.0f), rng.range(250.0f, 700.0f),
                along + kPi * 0.5f + rng.normal() * 0.3f, rng.range(0.5f, 1.0f));
    }
    // A streak across one corner, and flare rings.
    AddBlob(f, W * rng.range(0.7f, 0.95f), H * rng.range(0.05f, 0.3f), 900.0f, 60.0f,
            rng.range(-0.9f, -0.5f), 0.45f);
    Field m = Warped(w, h, 700.0f, 1.2f, 4, Seed32(rng));
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.6f + 0.7f * m.v[i];
    Finish(f, rng, 0.02f, 0.17f);
    return f;
}

Field Rust(Rng& rng, int w, int h) {
    Field patches = Warped(w, h, 420.0f, 2.2f, 6, Seed32(rng), 4);
    Levels(patches, 0.5f, 0.72f);
    uint32_t s = Seed32(rng);
    // Pitting: small cells, bright in the pits.
    Field pits = Evaluate(w, h, 1, [=](float x, float y) {
        Cell c = Worley(x / 9.0f, y / 9.0f, s, 1.0f);
        float pit = 1.0f - Smoothstep(0.05f, 0.45f, c.f1);
        return pit * (0.4f + 0.6f * HashUnit(int32_t(c.id & 0xFFFF), int32_t(c.id >> 16), s));
    });
    Field f(w, h);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] = patches.v[i] * (0.45f + 0.55f * pits.v[i]);
    // Runs: rust washed downward by rain.
    Field runs = f;
    Levels(runs, 0.3f, 1.0f);
    Field noise = WhiteNoise(w, h, Seed32(rng));
    for (size_t i = 0; i < runs.v.size(); ++i)
        runs.v[i] *= noise.v[i];
    BlurY(runs, 70.0f);
    BlurX(runs, 1.5f);
    AddInto(f, runs, 1.6f);
    Specks(f, rng, 600, 0.5f, 2.5f, 0.4f, 0.9f);
    Finish(f, rng, 0.01f, 0.2f);
    return f;
}

Field Concrete(Rng& rng, int w, int h) {
    // Air holes left by the formwork: many pinholes, some larger pores.
    Field f(w, h);
    for (int i = 0; i < 12000; ++i)
        DrawDisc(f, rng.range(0.0f, float(w)), rng.range(0.0f, float(h)), rng.range(0.6f, 2.0f),
                 rng.range(0.4f, 0.8f), 1.2f);
    for (int i = 0; i < 650; ++i) {
        float x = rng.range(0.0f, float(w)), y = rng.range(0.0f, float(h)),
              r = rng.range(2.0f, 6.5f);
        DrawDisc(f, x, y, r, rng.range(0.7f, 1.0f), 1.6f);
        DrawDisc(f, x + r * 0.2f, y + r * 0.2f, r * 0.5f, 1.0f, 1.0f);
    }
    Field m = Mottle(w, h, 250.0f, 6, Seed32(rng), 3);
    Levels(m, 0.4f, 1.0f, 1.6f);
    AddInto(f, m, 0.28f);
    Field sand = WhiteNoise(w, h, Seed32(rng));
    Levels(sand, 0.75f, 1.0f, 2.0f);
    AddInto(f, sand, 0.18f);
    Scratches(f, rng, 6, 300.0f, 1100.0f, 0.8f, 1.6f, 0.6f, 0.9f, -1.0f, kPi, 0.03f);
    Finish(f, rng, 0.01f, 0.17f);
    return f;
}

Field Halftone(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ms = Seed32(rng);
    const float pitch = 13.0f, c = std::cos(0.785398f), sn = std::sin(0.785398f);
    Field toneField = Evaluate(w, h, 4, [=](float x, float y) {
        return Smoothstep(0.4f, 0.75f, 0.5f + 0.5f * Fbm(x / 260.0f, y / 260.0f, 4, s));
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        float u = (x * c + y * sn) / pitch, v = (-x * sn + y * c) / pitch;
        float fu = u - std::floor(u) - 0.5f, fv = v - std::floor(v) - 0.5f;
        // Dot size follows the printed tone (an fbm), so areas read as a picture.
        float cx = (std::floor(u) + 0.5f) * pitch, cy = (std::floor(v) + 0.5f) * pitch;
        float gx = cx * c - cy * sn, gy = cx * sn + cy * c;
        float tone =
            toneField.sample(std::clamp(gx, 0.0f, float(w)), std::clamp(gy, 0.0f, float(h)));
        float r = 0.5f * std::sqrt(tone) * 0.95f;
        float d = std::sqrt(fu * fu + fv * fv);
        return Clamp01((r - d) * pitch + 0.5f);
    });
    // Worn print: patches where the ink has lifted.
    Field m = Warped(w, h, 350.0f, 1.5f, 5, ms);
    Levels(m, 0.3f, 0.6f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= m.v[i];
    Finish(f, rng, 0.03f, 0.16f);
    return f;
}

// Bristle streaks of a dry brush along an oriented band.
void BrushStroke(Field& f, Rng& rng, Pt a, float ang, float len, float width, float value) {
    uint32_t s = Seed32(rng);
    float c = std::cos(ang), sn = std::sin(ang);
    float reach = len + width;
    int x0 = std::max(0, int(a.x - reach)), x1 = std::min(f.w - 1, int(a.x + reach));
    int y0 = std::max(0, int(a.y - reach)), y1 = std::min(f.h - 1, int(a.y + reach));
    float bend = rng.normal() * 0.15f;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) - a.x, dy = float(y) - a.y;
            float u = dx * c + dy * sn;
            if (u < 0.0f || u > len)
                continue;
            float t = u / len;
            float v = -dx * sn + dy * c - bend * t * t * len;
            float half = width * 0.5f * (1.0f - 0.4f * t);
            if (std::fabs(v) > half + 2.0f)
                continue;
            float edge = Clamp01((half - std::fabs(v)) * 0.5f + 0.5f);
            // Each bristle is a thin line across v; it runs dry further along u.
            float bristle = ValueNoise(v * 0.55f, 0.0f, s);
            float dry = ValueNoise(u * 0.012f, v * 0.3f, s + 1u);
            float ink =
                Smoothstep(0.25f + 0.65f * t, 0.4f + 0.65f * t, bristle * 0.6f + dry * 0.6f);
            // Each bristle touches down at its own place: a ragged start.
            float start = 0.09f * ValueNoise(v * 0.5f, 3.0f, s + 2u);
            float val = value * ink * edge * Smoothstep(start, start + 0.03f, t);
            float& d = f.at(x, y);
            if (val > d)
                d = val;
        }
    }
}

Field DryBrush(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 16; ++i) {
        Pt a{rng.range(-0.1f, 0.8f) * float(w), rng.range(0.0f, 1.0f) * float(h)};
        BrushStroke(f, rng, a, rng.normal() * 0.15f, rng.range(500.0f, 1400.0f),
                    rng.range(60.0f, 180.0f), rng.range(0.6f, 1.0f));
    }
    Finish(f, rng, 0.02f, 0.17f);
    return f;
}

// A blot whose outline is a radius per direction: r(angle) from a table,
// with a soft edge of `soft` pixels, a slightly denser rim where the liquid
// dried, and a body whose density wanders.
void Blot(Field& f, float cx, float cy, const std::vector<float>& radius, float value, float soft,
          float rim, uint32_t seed) {
    const int n = int(radius.size()) - 1;
    float reach = *std::max_element(radius.begin(), radius.end()) + soft * 3.0f + 2.0f;
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach));
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            float angle = std::atan2(dy, dx);
            if (angle < 0.0f)
                angle += 2.0f * kPi;
            float ta = angle / (2.0f * kPi) * float(n);
            int ia = std::min(int(ta), n - 1);
            float edge = Lerp(radius[size_t(ia)], radius[size_t(ia) + 1], ta - float(ia));
            float t = edge - d;
            if (t < -soft * 2.0f)
                continue;
            float cover = Smoothstep(-soft, soft, t);
            float body = 0.6f + 0.25f * ValueNoise(dx / 23.0f, dy / 23.0f, seed) +
                         0.15f * ValueNoise(dx / 5.0f, dy / 5.0f, seed + 2u);
            float ring = rim * std::exp(-std::max(0.0f, t) / 3.0f);
            float v = value * cover * std::min(1.0f, body + ring);
            float& dst = f.at(x, y);
            if (v > dst)
                dst = v;
        }
    }
}

// A drop thrown from a splat: round where it landed, drawn out into a short
// tail that points back at where it came from.
void Droplet(Field& f, Rng& rng, float x, float y, float r, float towards, float value) {
    float tail = r * rng.range(0.0f, 3.5f);
    float c = std::cos(towards), s = std::sin(towards);
    DrawDisc(f, x, y, r, value, std::clamp(r * 0.25f, 0.8f, 1.6f));
    if (tail > r * 0.8f)
        DrawStroke(f, {{x, y, r * 1.7f, value}, {x + c * tail, y + s * tail, 0.4f, value * 0.7f}},
                   1.0f);
}

Field InkSplatter(Rng& rng, int w, int h) {
    Field f(w, h);
    // A few splats of very different sizes: the largest thrown hardest.
    const int splats = 6 + rng.Int(4);
    for (int i = 0; i < splats; ++i) {
        float cx = rng.range(0.05f, 0.95f) * float(w), cy = rng.range(0.05f, 0.95f) * float(h);
        float size = std::pow(rng.uniform(), 1.8f);
        float r0 = 12.0f + 85.0f * size;
        uint32_t seed = Seed32(rng);
        // The outline: a wandering radius with rounded lobes where the ink
        // ran further, some of them nearly pinched off into a bead.
        constexpr int kAngles = 720;
        std::vector<float> radius(kAngles + 1);
        struct Lobe {
            float angle, width, length;
        };
        std::vector<Lobe> lobes;
        int nLobes = 3 + rng.Int(9);
        for (int k = 0; k < nLobes; ++k)
            lobes.push_back({rng.range(0.0f, 2.0f * kPi), rng.range(0.12f, 0.4f),
                             rng.range(0.1f, 0.7f) * std::pow(rng.uniform(), 0.7f)});
        for (int k = 0; k <= kAngles; ++k) {
            float a = 2.0f * kPi * float(k) / float(kAngles);
            float r =
                1.0f + 0.22f * Fbm(std::cos(a) * 1.3f, std::sin(a) * 1.3f, 5, seed, 2.1f, 0.55f);
            for (const Lobe& l : lobes) {
                // A round-ended finger: its end is an arc, its sides steep.
                float da = std::remainder(a - l.angle, 2.0f * kPi) / l.width;
                if (std::fabs(da) < 1.0f)
                    r += l.length * std::sqrt(1.0f - da * da);
            }
            radius[size_t(k)] = r0 * r;
        }
        float value = rng.range(0.75f, 1.0f);
        Blot(f, cx, cy, radius, value, rng.range(0.8f, 1.8f), 0.25f, seed + 1u);
        // Beads at the tips of the longest lobes.
        for (const Lobe& l : lobes) {
            if (l.length < 0.45f || !rng.chance(0.6f))
                continue;
            float d = r0 * (1.0f + l.length + rng.range(0.15f, 0.5f));
            Droplet(f, rng, cx + std::cos(l.angle) * d, cy + std::sin(l.angle) * d,
                    r0 * l.width * rng.range(0.4f, 0.9f), l.angle + kPi, value);
        }
        // Satellites: thrown mostly one way, fewer and smaller further out.
        float thrown = rng.range(0.0f, 2.0f * kPi);
        int drops = int(20.0f + 160.0f * size);
        for (int k = 0; k < drops; ++k) {
            float a = thrown + rng.normal() * (rng.chance(0.3f) ? 1.6f : 0.6f);
            float d = r0 * (1.1f + 3.5f * std::pow(rng.uniform(), 1.6f));
            float r = std::max(0.6f, r0 * 0.16f * std::pow(rng.uniform(), 2.2f) * r0 / d);
            Droplet(f, rng, cx + std::cos(a) * d, cy + std::sin(a) * d, r, a + kPi,
                    value * rng.range(0.7f, 1.0f));
        }
        // A fine mist around the biggest splats.
        int mist = int(400.0f * size * size);
        for (int k = 0; k < mist; ++k) {
            float a = rng.range(0.0f, 2.0f * kPi), d = r0 * (1.0f + 5.0f * rng.uniform());
            DrawDisc(f, cx + std::cos(a) * d, cy + std::sin(a) * d, rng.range(0.4f, 1.1f),
                     value * rng.range(0.3f, 0.8f), 0.8f);
        }
        // Ink from a large splat runs down the sheet.
        if (size > 0.35f && rng.chance(0.6f)) {
            float x = cx + rng.normal() * r0 * 0.4f, len = rng.range(1.0f, 3.5f) * r0;
            auto path = RandomWalk(rng, Pt{x, cy}, kPi * 0.5f, 4.0f, int(len / 4.0f), 0.02f);
            float wd = r0 * rng.range(0.12f, 0.25f);
            std::vector<StrokePoint> run;
            for (size_t k = 0; k < path.size(); ++k) {
                float t = float(k) / float(path.size() - 1);
                run.push_back({path[k].x, path[k].y, wd * (1.0f - 0.35f * t), value * 0.9f});
            }
            DrawStroke(f, run, 1.2f);
            DrawDisc(f, path.back().x, path.back().y + wd * 0.2f, wd * 0.55f, value, 1.2f);
        }
    }
    Specks(f, rng, 300, 0.4f, 1.6f, 0.4f, 0.9f);
    Finish(f, rng, 0.02f, 0.14f);
    return f;
}

Field PeelingPaint(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ws = Seed32(rng);
    Field mask = Warped(w, h, 380.0f, 2.0f, 5, Seed32(rng), 4);
    Field warpX = Evaluate(
        w, h, 4, [=](float x, float y) { return Fbm(x / 233.0f, y / 233.0f, 3, ws) * 0.8f; });
    Field warpY = Evaluate(w, h, 4, [=](float x, float y) {
        return Fbm(x / 233.0f + 4.0f, y / 233.0f, 3, ws + 1u) * 0.8f;
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        if (mask.sample(x, y) < 0.52f)
            return 0.0f;
        float u = x / 70.0f, v = y / 70.0f;
        float wx = warpX.sample(x, y), wy = warpY.sample(x, y);
        Cell c = Worley(u + wx, v + wy, s, 1.0f);
        float rim = 1.0f - Smoothstep(0.0f, 0.08f, c.f2 - c.f1);
        float lift = float(c.id & 255u) / 255.0f;
        return std::max(rim, lift > 0.55f ? 0.55f + 0.25f * lift : 0.0f);
    });
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= Smoothstep(0.52f, 0.62f, mask.v[i]);
    Field chips = Field(w, h);
    Specks(chips, rng, 700, 0.5f, 3.0f, 0.5f, 1.0f);
    MaxInto(f, chips, 1.0f);
    Blur(f, 0.6f);
    Finish(f, rng, 0.02f, 0.18f);
    return f;
}

Field ScuffedMetal(Rng& rng, int w, int h) {
    Field f = WhiteNoise(w, h, Seed32(rng));
    BlurX(f, 40.0f);
    Levels(f, 0.47f, 0.56f);
    for (float& v : f.v)
        v *= 0.25f;
    Scratches(f, rng, 2600, 10.0f, 90.0f, 0.5f, 1.1f, 0.25f, 0.8f);
    // Swirls from polishing.
    for (int i = 0; i < 30; ++i) {
        float cx = rng.range(0.0f, float(w)), cy = rng.range(0.0f, float(h)),
              r = rng.range(30.0f, 160.0f);
        float a0 = rng.range(0.0f, 2.0f * kPi), span = rng.range(1.0f, 4.0f);
        std::vector<Pt> arc;
        for (int k = 0; k <= 40; ++k) {
            float a = a0 + span * float(k) / 40.0f;
            arc.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
        }
        DrawStroke(f, Taper(arc, rng.range(0.6f, 1.2f), rng.range(0.3f, 0.7f), 0.4f), 0.9f);
    }
    Finish(f, rng, 0.004f, 0.15f);
    return f;
}

Field Foxing(Rng& rng, int w, int h) {
    Field f(w, h);
    // Age spots come in clusters: a few seeds, each with satellites.
    for (int c = 0; c < 9; ++c) {
        float cx = rng.range(0.0f, float(w)), cy = rng.range(0.0f, float(h));
        int n = 4 + rng.Int(18);
        for (int i = 0; i < n; ++i) {
            float x = cx + rng.normal() * 110.0f, y = cy + rng.normal() * 110.0f;
            // Sizes follow a power law: many pinpricks, a few large spots.
            float r = 2.0f + 30.0f * std::pow(rng.uniform(), 2.5f);
            float value = 0.2f + 0.8f * std::pow(rng.uniform(), 1.5f);
            // A spot is a clump of a few soft blots of its own ragged shape,
            // so that no two spots share an outline.
            int parts = 1 + rng.Int(r > 8.0f ? 4 : 2);
            for (int k = 0; k < parts; ++k) {
                uint32_t seed = Seed32(rng);
                float rk = r * (k == 0 ? 1.0f : rng.range(0.35f, 0.7f));
                float ox = k == 0 ? 0.0f : rng.normal() * r * 0.7f;
                float oy = k == 0 ? 0.0f : rng.normal() * r * 0.7f;
                std::vector<float> radius(257);
                for (size_t j = 0; j < radius.size(); ++j) {
                    float a = 2.0f * kPi * float(j) / 256.0f;
                    radius[j] =
                        rk * (1.0f + 0.45f * Fbm(std::cos(a) * 2.0f, std::sin(a) * 2.0f, 5, seed));
                }
                Blot(f, x + ox, y + oy, radius, value * rng.range(0.55f, 0.85f), 0.8f + rk * 0.4f,
                     0.05f, seed + 1u);
            }
            if (rng.chance(0.4f))
                DrawDisc(f, x + rng.normal() * r * 0.3f, y + rng.normal() * r * 0.3f,
                         r * rng.range(0.08f, 0.2f), value, 1.0f + r * 0.1f);
            if (r > 14.0f)
                AddBlob(f, x, y, r * 1.6f, r * 1.4f, rng.range(0.0f, kPi), 0.15f * value);
        }
    }
    Field m = Warped(w, h, 500.0f, 1.6f, 5, Seed32(rng));
    Levels(m, 0.55f, 0.85f, 1.6f);
    AddInto(f, m, 0.2f);
    Specks(f, rng, 400, 0.5f, 2.0f, 0.3f, 0.7f);
    Finish(f, rng, 0.01f, 0.15f);
    return f;
}

// One fingerprint: ridges follow a loop, a whorl or an arch around the core,
// their weight follows the pressure of the finger (heavy in the middle of the
// pad, fading out towards one side), and the print is broken by pores, ridge
// endings and a smear where the finger slid.
void Fingerprint(Field& f, Rng& rng, float cx, float cy, float rx, float strength) {
    const float ry = rx * rng.range(1.2f, 1.45f);
    const float rot = rng.range(-kPi, kPi), c = std::cos(rot), s = std::sin(rot);
    const uint32_t seed = Seed32(rng);
    const int kind = rng.Int(3);                    // 0 loop, 1 whorl, 2 arch
    const float pitch = rng.range(6.5f, 8.5f) / rx; // ridge spacing in pad units
    // Where the finger pressed: an offset centre, and a side that lifted off.
    const float pu = rng.range(-0.25f, 0.25f), pv = rng.range(-0.3f, 0.2f);
    const float cutA = rng.range(0.0f, 2.0f * kPi), cut = rng.range(0.2f, 0.9f);
    const float smearA = rng.range(0.0f, 2.0f * kPi),
                smear = rng.chance(0.5f) ? rng.range(0.2f, 0.7f) : 0.0f;
    const float reach = ry * 1.1f;
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach));
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) - cx, dy = float(y) - cy;
            float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
            if (u * u + v * v > 1.6f)
                continue;
            // The pad's outline is irregular: skin does not touch as an ellipse.
            float r =
                std::sqrt(u * u + v * v) * (1.0f + 0.12f * Fbm(u * 1.8f, v * 1.8f, 3, seed + 5u));
            if (r > 1.05f)
                continue;
            // The ridges' phase: distance from the core along the pattern.
            float wu = u + 0.08f * Fbm(u * 2.5f, v * 2.5f, 3, seed);
            float wv = v + 0.08f * Fbm(u * 2.5f + 3.0f, v * 2.5f, 3, seed + 1u);
            float phase;
            if (kind == 1) {
                phase = std::sqrt(wu * wu * 1.4f + (wv + 0.1f) * (wv + 0.1f));
            } else if (kind == 0) {
                // A loop: arcs round the core above it, near-parallel lines
                // sweeping out to one side below it.
                float lv = wv + 0.05f;
                phase = lv < 0.0f ? std::sqrt(wu * wu * 1.3f + lv * lv)
                                  : 1.14f * std::fabs(wu + 0.6f * lv);
            } else {
                phase = wv * 0.8f + 0.35f * std::exp(-wu * wu * 3.0f) * (1.0f - wv);
            }
            float wave = 0.5f + 0.5f * std::sin(phase / pitch * 2.0f * kPi);
            // Pressure: heavy ridges in the middle of the pad, thin and broken
            // at its rim and on the side that lifted.
            float qu = u - pu, qv = v - pv;
            float press = Clamp01(1.1f - std::sqrt(qu * qu + qv * qv) * 1.1f);
            float side = u * std::cos(cutA) + v * std::sin(cutA);
            press *= Smoothstep(cut, cut - 0.5f, side);
            press *= 0.6f + 0.4f * ValueNoise(u * 4.0f, v * 4.0f, seed + 2u);
            float ridge = Smoothstep(0.8f - 0.35f * press, 0.97f - 0.22f * press, wave);
            // Pores and ridge endings.
            float breaks =
                Smoothstep(0.18f, 0.4f, ValueNoise(u / pitch * 0.9f, v / pitch * 0.9f, seed + 3u));
            float pores = 1.0f - 0.7f * Smoothstep(0.8f, 0.9f, HashUnit(x / 3, y / 3, seed + 4u));
            float ink = ridge * breaks * pores;
            // A smear: towards one side the ridges dissolve into a film of grease.
            if (smear > 0.0f) {
                float along = Clamp01(u * std::cos(smearA) + v * std::sin(smearA) + 0.3f);
                ink = Lerp(ink, 0.3f + 0.15f * ridge, smear * along);
            }
            float val = ink * (0.35f + 0.65f * press) * Smoothstep(0.0f, 0.15f, press);
            val *= strength * Smoothstep(1.05f, 0.8f, r);
            float& d = f.at(x, y);
            if (val > d)
                d = val;
        }
    }
}

Field Fingerprints(Rng& rng, int w, int h) {
    Field f(w, h);
    // Hands that held the print: a thumb on one edge, a few fingertips in an
    // arc on the other, and stray single prints and faint ghosts anywhere.
    float W = float(w), H = float(h);
    bool left = rng.chance(0.5f);
    Fingerprint(f, rng, (left ? 0.08f : 0.92f) * W, rng.range(0.3f, 0.7f) * H,
                rng.range(150.0f, 190.0f), rng.range(0.75f, 1.0f));
    float arcY = rng.range(0.25f, 0.75f) * H;
    int tips = 2 + rng.Int(3);
    for (int i = 0; i < tips; ++i)
        Fingerprint(f, rng, (left ? 0.9f : 0.1f) * W + rng.normal() * 30.0f,
                    arcY + (float(i) - float(tips) * 0.5f) * rng.range(150.0f, 210.0f),
                    rng.range(95.0f, 130.0f), rng.range(0.5f, 0.95f));
    int strays = 4 + rng.Int(4);
    for (int i = 0; i < strays; ++i)
        Fingerprint(f, rng, rng.range(0.1f, 0.9f) * W, rng.range(0.1f, 0.9f) * H,
                    rng.range(80.0f, 150.0f), rng.range(0.2f, 0.7f));
    // Greasy haze where the hands were, and dust caught in it.
    Field haze = Warped(w, h, 260.0f, 1.4f, 4, Seed32(rng));
    Levels(haze, 0.62f, 0.9f, 1.6f);
    AddInto(f, haze, 0.05f);
    Specks(f, rng, 300, 0.5f, 1.5f, 0.2f, 0.6f);
    Blur(f, 0.6f);
    Finish(f, rng, 0.002f, 0.12f);
    return f;
}

Field CanvasWeave(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    const float pitch = 9.0f;
    Field f = Evaluate(w, h, 1, [=](float x, float y) {
        float u = x / pitch, v = y / pitch;
        int iu = int(std::floor(u)), iv = int(std::floor(v));
        float fu = u - float(iu), fv = v - float(iv);
        // Warp and weft: which thread lies on top alternates in a checkerboard.
        bool warpOnTop = ((iu + iv) & 1) == 0;
        float thick = 0.8f + 0.2f * HashUnit(iu, 0, s);
        float thickV = 0.8f + 0.2f * HashUnit(0, iv, s + 1u);
        float warp =
            std::max(0.0f, std::sin(fu * 3.14159265f)) * std::sin(fv * 3.14159265f) * thick;
        float weft =
            std::max(0.0f, std::sin(fv * 3.14159265f)) * std::sin(fu * 3.14159265f) * thickV;
        return warpOnTop ? std::max(warp, weft * 0.5f) : std::max(weft, warp * 0.5f);
    });
    // The weave shows only where the surface is worn or highlighted.
    Field m = Warped(w, h, 420.0f, 1.7f, 5, Seed32(rng));
    Levels(m, 0.4f, 0.8f, 1.3f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.2f + 0.8f * m.v[i];
    Finish(f, rng, 0.02f, 0.15f);
    return f;
}

Field Photocopy(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // Roller streaks: vertical bands of toner of varying density.
    Field f = Evaluate(w, h, 2, [=](float x, float y) {
        float band = 0.5f + 0.5f * Fbm(x / 40.0f, y / 4000.0f, 3, s);
        return Smoothstep(0.62f, 0.9f, band) * 0.6f;
    });
    // Toner speckle in drifting clouds.
    Field cloud = Mottle(w, h, 300.0f, 4, Seed32(rng));
    Field speck(w, h);
    Specks(speck, rng, 24000, 0.4f, 1.8f, 0.5f, 1.0f);
    for (size_t i = 0; i < speck.v.size(); ++i)
        speck.v[i] *= Smoothstep(0.45f, 0.7f, cloud.v[i]);
    MaxInto(f, speck, 1.0f);
    // Horizontal drum marks repeating down the page.
    float period = rng.range(260.0f, 340.0f);
    for (float y = rng.range(0.0f, period); y < float(h); y += period) {
        std::vector<Pt> line{{0.0f, y}, {float(w), y + rng.normal() * 3.0f}};
        DrawStroke(f, Taper(line, rng.range(1.0f, 3.0f), rng.range(0.3f, 0.7f), 0.02f), 1.5f);
    }
    EdgeWear(f, 0.08f, 6.0f);
    Finish(f, rng, 0.006f, 0.15f);
    return f;
}

Field SmokeWisps(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ws = Seed32(rng);
    Field f = Evaluate(w, h, 2, [=](float x, float y) {
        float u = x / 600.0f, v = y / 600.0f;
        float wx = Fbm(u, v, 5, ws) * 1.6f, wy = Fbm(u + 5.2f, v + 1.3f, 5, ws + 3u) * 1.6f;
        float r = Ridged(u + wx, v + wy, 5, s, 2.0f, 0.5f);
        return r;
    });
    Levels(f, 0.45f, 1.0f, 2.6f);
    Finish(f, rng, 0.01f, 0.15f);
    return f;
}

Field RainOnGlass(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 70; ++i) {
        // Trails run down, wandering sideways, and end in a drop.
        Pt p{rng.range(0.0f, float(w)), rng.range(-0.2f, 0.8f) * float(h)};
        float len = rng.range(150.0f, 900.0f);
        std::vector<Pt> path{p};
        float x = p.x, y = p.y;
        uint32_t s = Seed32(rng);
        for (float t = 0; t < len; t += 6.0f) {
            y += 6.0f;
            x += Fbm(t / 120.0f, 0.0f, 2, s) * 3.0f;
            path.push_back({x, y});
        }
        float width = rng.range(1.5f, 4.5f);
        std::vector<StrokePoint> trail;
        for (size_t k = 0; k < path.size(); ++k) {
            float t = float(k) / float(path.size() - 1);
            trail.push_back({path[k].x, path[k].y, width * (0.5f + 0.5f * t), 0.35f + 0.4f * t});
        }
        DrawStroke(f, trail, 1.2f);
        DrawDisc(f, path.back().x, path.back().y + width, width * rng.range(1.4f, 2.2f), 1.0f,
                 1.5f);
    }
    // Beads of water: a faint body, the light gathered along the lower rim
    // (a drop is a lens), and a small highlight up on the other side.
    for (int i = 0; i < 1500; ++i) {
        float x = rng.range(0.0f, float(w)), y = rng.range(0.0f, float(h));
        float r = 1.0f + 8.0f * std::pow(rng.uniform(), 3.0f);
        float sy = rng.range(0.8f, 1.1f); // drops sag a little
        DrawDisc(f, x, y, r, 0.3f, std::max(1.0f, r * 0.4f));
        if (r > 2.5f) {
            std::vector<StrokePoint> rim;
            for (int k = 0; k <= 12; ++k) {
                float a = 0.35f + (kPi - 0.7f) * float(k) / 12.0f;
                float t = std::sin(kPi * float(k) / 12.0f);
                rim.push_back({x + std::cos(a) * r * 0.8f, y + std::sin(a) * r * 0.8f * sy,
                               r * 0.35f * t, 0.5f + 0.45f * t});
            }
            DrawStroke(f, rim, 1.0f);
        }
        DrawDisc(f, x - r * 0.35f, y - r * 0.4f, std::max(0.5f, r * 0.18f), 1.0f, 0.8f);
    }
    Finish(f, rng, 0.01f, 0.13f);
    return f;
}

Field SprayPaint(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 9; ++i) {
        // A tag line: a loose curve between two points inside the frame.
        auto inside = [&] {
            return Pt{rng.range(0.1f, 0.9f) * float(w), rng.range(0.1f, 0.9f) * float(h)};
        };
        Pt a = inside(), d = inside(), b = inside(), c = inside();
        float len = std::hypot(d.x - a.x, d.y - a.y) + 400.0f;
        auto path = Bezier(a, b, c, d, std::max(20, int(len / 10.0f)));
        float spread = rng.range(10.0f, 34.0f);
        // The overspray: droplets around the path, denser near its line.
        for (size_t k = 0; k < path.size(); ++k) {
            int drops = 55;
            for (int j = 0; j < drops; ++j) {
                float r = std::fabs(rng.normal()) * spread;
                float a2 = rng.range(0.0f, 2.0f * kPi);
                DrawDisc(f, path[k].x + std::cos(a2) * r, path[k].y + std::sin(a2) * r,
                         rng.range(0.4f, 1.6f), rng.range(0.5f, 1.0f), 0.8f);
            }
        }
        // A drip where the paint pooled.
        if (rng.chance(0.7f)) {
            size_t k = size_t(rng.Int(int(path.size())));
            float len = rng.range(40.0f, 260.0f);
            std::vector<Pt> drip{path[k], {path[k].x + rng.normal(), path[k].y + len}};
            DrawStroke(f, Taper(drip, rng.range(3.0f, 6.0f), 0.9f, 0.2f), 1.0f);
            DrawDisc(f, drip[1].x, drip[1].y, 3.5f, 1.0f, 1.0f);
        }
    }
    Specks(f, rng, 1500, 0.4f, 1.2f, 0.3f, 0.8f);
    Finish(f, rng, 0.015f, 0.14f);
    return f;
}

Field WoodGrain(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ws = Seed32(rng);
    // Knots: the rings swirl around a few points.
    struct Knot {
        float x, y, r, pull;
    };
    std::vector<Knot> knots;
    for (int i = 0; i < 4; ++i)
        knots.push_back({rng.range(0.1f, 0.9f) * float(w), rng.range(0.1f, 0.9f) * float(h),
                         rng.range(30.0f, 90.0f), rng.range(4.0f, 9.0f)});
    Field bend = Evaluate(w, h, 2, [=](float x, float y) {
        float u = x / 2048.0f, v = y / 2048.0f;
        float phase =
            Fbm(u * 2.0f, v * 0.8f, 4, ws) * 14.0f + Fbm(u * 10.0f, v * 3.0f, 3, s) * 1.2f;
        for (const Knot& k : knots) {
            float dx = (x - k.x) / (k.r * 3.0f), dy = (y - k.y) / k.r;
            phase += k.pull * std::exp(-(dx * dx + dy * dy) * 0.5f);
        }
        return phase;
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        // Growth rings seen along the plank: long lines of uneven spacing and weight.
        float ring = y / 2048.0f * 55.0f + bend.sample(x, y);
        float cell = std::floor(ring);
        float frac = ring - cell;
        float weight = 0.4f + 0.6f * HashUnit(int32_t(cell), 0, s);
        float line = Smoothstep(0.72f + 0.15f * (1.0f - weight), 0.97f, frac) * weight;
        // A ring line is never even along the plank: it fades in and out.
        line *=
            0.3f + 0.7f * Smoothstep(0.25f, 0.75f, ValueNoise(x / 240.0f, cell * 1.7f, s + 13u));
        float streak = 0.5f + 0.5f * ValueNoise(x / 90.0f, y / 1.6f, s + 9u);
        float pores = Smoothstep(0.82f, 0.95f, ValueNoise(x / 12.0f, y / 1.3f, s + 11u)) * 0.45f;
        return std::max(line * streak, pores * Smoothstep(0.2f, 0.8f, frac));
    });
    Field m = Mottle(w, h, 500.0f, 3, Seed32(rng));
    Levels(m, 0.3f, 0.8f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.4f + 0.6f * m.v[i];
    Finish(f, rng, 0.02f, 0.15f);
    return f;
}

Field Newsprint(Rng& rng, int w, int h) {
    Field f(w, h);
    // Columns of type: lines of word blocks, with a headline and a halftone picture.
    int columns = 4;
    float margin = 70.0f, gutter = 36.0f;
    float colW = (float(w) - 2 * margin - gutter * float(columns - 1)) / float(columns);
    for (int c = 0; c < columns; ++c) {
        float x0 = margin + float(c) * (colW + gutter);
        float y = margin + (c == 0 ? 0.0f : 0.0f);
        if (c < 2) {
            for (float yy = y; yy < y + 60.0f; yy += 30.0f) {
                float x = x0;
                while (x < x0 + colW - 40.0f) {
                    float wl = rng.range(30.0f, 110.0f);
                    DrawStroke(
                        f, {{x, yy, 18.0f, 0.9f}, {std::min(x + wl, x0 + colW), yy, 18.0f, 0.9f}},
                        1.0f);
                    x += wl + 14.0f;
                }
            }
            y += 90.0f;
        }
        while (y < float(h) - margin) {
            if (rng.chance(0.05f)) {
                y += 40.0f;
                continue;
            }
            float x = x0 + (rng.chance(0.1f) ? 24.0f : 0.0f);
            float end = x0 + colW - (rng.chance(0.12f) ? rng.range(40.0f, colW * 0.7f) : 0.0f);
            while (x < end) {
                float wl = rng.range(12.0f, 60.0f);
                float x2 = std::min(x + wl, end);
                DrawStroke(f, {{x, y, 5.0f, 0.75f}, {x2, y, 5.0f, 0.75f}}, 1.0f);
                x = x2 + rng.range(5.0f, 8.0f);
            }
            y += 13.0f;
        }
    }
    // Fade: worn and partly washed-out print.
    Field m = Warped(w, h, 500.0f, 1.5f, 5, Seed32(rng));
    Levels(m, 0.35f, 0.75f);
    Field grain = WhiteNoise(w, h, Seed32(rng));
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= m.v[i] * (0.6f + 0.4f * grain.v[i]);
    Blur(f, 0.8f);
    Finish(f, rng, 0.03f, 0.15f);
    return f;
}

Field CrackedGlass(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 3; ++i) {
        Pt c{rng.range(0.15f, 0.85f) * float(w), rng.range(0.15f, 0.85f) * float(h)};
        int rays = 9 + rng.Int(7);
        std::vector<std::vector<Pt>> arms;
        for (int k = 0; k < rays; ++k) {
            float a = 2.0f * kPi * (float(k) + rng.range(-0.3f, 0.3f)) / float(rays);
            auto path = RandomWalk(rng, c, a, 9.0f, 30 + rng.Int(110), 0.012f);
            DrawStroke(f,
                       Taper(path, rng.range(1.0f, 2.4f), rng.range(0.7f, 1.0f), 0.15f, &rng, 0.3f),
                       1.0f);
            arms.push_back(path);
        }
        // Concentric breaks joining neighbouring arms.
        for (int ring = 1; ring <= 4; ++ring) {
            for (size_t k = 0; k < arms.size(); ++k) {
                if (!rng.chance(0.6f))
                    continue;
                auto& a = arms[k];
                auto& b = arms[(k + 1) % arms.size()];
                size_t idx = size_t(ring) * 6 + size_t(rng.Int(4));
                if (idx >= a.size() || idx >= b.size())
                    continue;
                Pt p = a[idx], q = b[idx];
                Pt mid{(p.x + q.x) * 0.5f + (p.x + q.x - 2 * c.x) * 0.08f,
                       (p.y + q.y) * 0.5f + (p.y + q.y - 2 * c.y) * 0.08f};
                DrawStroke(f,
                           Taper(Bezier(p, mid, mid, q, 12), rng.range(0.8f, 1.6f),
                                 rng.range(0.5f, 0.9f), 0.1f),
                           1.0f);
            }
        }
        // Crushed glass at the impact.
        for (int k = 0; k < 80; ++k)
            DrawDisc(f, c.x + rng.normal() * 10.0f, c.y + rng.normal() * 10.0f,
                     rng.range(0.5f, 2.5f), 1.0f, 1.0f);
    }
    Scratches(f, rng, 40, 100.0f, 600.0f, 0.6f, 1.2f, 0.3f, 0.6f);
    Finish(f, rng, 0.006f, 0.12f);
    return f;
}

Field Sandpaper(Rng& rng, int w, int h) {
    Field m = Mottle(w, h, 200.0f, 4, Seed32(rng));
    Field f(w, h);
    Specks(f, rng, 26000, 0.4f, 2.2f, 0.3f, 1.0f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= Smoothstep(0.3f, 0.7f, m.v[i]);
    Field sand = WhiteNoise(w, h, Seed32(rng));
    Levels(sand, 0.85f, 1.0f);
    AddInto(f, sand, 0.25f);
    Finish(f, rng, 0.01f, 0.16f);
    return f;
}

Field StainedPaper(Rng& rng, int w, int h) {
    // Blotches of damp and age over the sheet, brightest at the handled edges.
    Field f = Warped(w, h, 520.0f, 2.0f, 6, Seed32(rng), 4);
    Levels(f, 0.5f, 0.85f, 1.5f);
    for (float& v : f.v)
        v *= 0.55f;
    Field blot = Warped(w, h, 160.0f, 1.5f, 5, Seed32(rng), 3);
    Levels(blot, 0.6f, 0.85f, 1.2f);
    AddInto(f, blot, 0.22f);
    for (int i = 0; i < 3; ++i)
        Stain(f, rng, rng.range(0.0f, float(w)), rng.range(0.0f, float(h)),
              rng.range(120.0f, 300.0f), 0.35f, 0.12f, 0.25f);
    Hairs(f, rng, 600, 15.0f, 70.0f, 1.0f, 0.15f, 0.45f);
    Specks(f, rng, 700, 0.4f, 2.0f, 0.3f, 0.8f);
    EdgeWear(f, 0.45f, 3.5f);
    Finish(f, rng, 0.01f, 0.2f);
    return f;
}

Field Chalk(Rng& rng, int w, int h) {
    Field strokes(w, h);
    // Strokes of every width: thin lines written with the tip, broad swaths
    // laid with the side of the stick. Each presses harder in places and
    // lifts off at its end.
    for (int i = 0; i < 24; ++i) {
        Pt p{rng.range(0.0f, float(w)), rng.range(0.0f, float(h))};
        const bool side = rng.chance(0.35f);
        const float width = side ? rng.range(40.0f, 95.0f) : rng.range(4.0f, 22.0f);
        auto path = RandomWalk(rng, p, rng.range(0.0f, 2.0f * kPi), 8.0f,
                               side ? 40 + rng.Int(90) : 12 + rng.Int(90), side ? 0.006f : 0.025f);
        const uint32_t ps = Seed32(rng);
        const float value = rng.range(0.6f, 1.0f);
        std::vector<StrokePoint> pts;
        for (size_t k = 0; k < path.size(); ++k) {
            float t = float(k) / float(path.size() - 1);
            float press =
                0.4f + 0.6f * Smoothstep(0.2f, 0.8f, 0.5f + 0.5f * Fbm(t * 5.0f, float(i), 2, ps));
            float ends = Smoothstep(0.0f, 0.05f, t) * Smoothstep(1.0f, side ? 0.6f : 0.8f, t);
            pts.push_back({path[k].x, path[k].y,
                           width * (0.6f + 0.4f * press) * (0.4f + 0.6f * ends),
                           value * press * (0.3f + 0.7f * ends)});
        }
        DrawStroke(strokes, pts, side ? 9.0f : 2.5f);
    }
    // Chalk catches only on the raised grain of the board.
    uint32_t s = Seed32(rng);
    Field tooth = Evaluate(w, h, 1, [=](float x, float y) {
        return 0.6f * HashUnit(int32_t(x), int32_t(y), s) +
               0.4f * ValueNoise(x / 3.0f, y / 3.0f, s + 1u);
    });
    Field f(w, h);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] = strokes.v[i] * Smoothstep(0.7f - 0.35f * strokes.v[i], 0.85f, tooth.v[i]);
    // Chalk dust where the board was wiped: long soft smears and a haze.
    Field smear(w, h);
    for (int i = 0; i < 7; ++i)
        AddBlob(smear, rng.range(0.0f, float(w)), rng.range(0.0f, float(h)),
                rng.range(180.0f, 450.0f), rng.range(30.0f, 110.0f), rng.range(0.0f, kPi),
                rng.range(0.06f, 0.16f));
    Field dust = Mottle(w, h, 250.0f, 4, Seed32(rng));
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] += smear.v[i] * (0.4f + 0.6f * dust.v[i]) * (0.7f + 0.3f * tooth.v[i]);
    Levels(dust, 0.6f, 1.0f, 2.0f);
    AddInto(f, dust, 0.08f);
    Finish(f, rng, 0.01f, 0.15f);
    return f;
}

// What a strip of adhesive tape leaves when it is peeled off: a film of glue
// that stayed in blotches (pulled into striations across the strip where it
// let go in jerks), dirt caught along its edges, torn ends, and paper fibres
// lifted at the ends. Old, fully lifted strips leave only a ghost of their
// edges.
void TapeStrip(Field& f, Rng& rng, float cx, float cy, float len, float wid, float ang,
               float strength) {
    const float c = std::cos(ang), s = std::sin(ang);
    const uint32_t seed = Seed32(rng);
    const float lifted = rng.range(0.0f, 1.0f); // how much of the glue came away with it
    const float ghost = rng.chance(0.3f) ? 1.0f : 0.0f;
    const float stripe = rng.range(5.0f, 14.0f); // spacing of the peel striations
    const float edgeWave = rng.range(0.5f, 2.5f);
    const float rimWidth = rng.range(1.5f, 4.0f); // width of the dirty rim
    const float reach = len * 0.5f + wid + 20.0f;
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach));
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) - cx, dy = float(y) - cy;
            float u = dx * c + dy * s, v = -dx * s + dy * c;
            // Far outside the strip (most of its bounding box when it lies
            // at a slant) nothing is drawn.
            if (std::fabs(v) > wid * 0.5f + 10.0f || std::fabs(u) > len * 0.5f + 0.2f * wid + 30.0f)
                continue;
            // Torn ends: fibrous, at a slant; the cut sides wander a little.
            float endSide = u > 0.0f ? 1.0f : 5.0f;
            float tear = 14.0f * Fbm(v / 18.0f, endSide, 5, seed) +
                         3.0f * (HashUnit(int32_t(v / 2.0f), int32_t(endSide), seed) - 0.5f) +
                         v * (u > 0.0f ? 0.15f : -0.1f);
            float du = len * 0.5f + tear - std::fabs(u);
            float dv = wid * 0.5f + edgeWave * Fbm(u / 70.0f, 2.0f, 2, seed + 1u) - std::fabs(v);
            float dIn = std::min(du, dv);
            if (dIn < -6.0f)
                continue;
            float inside = Smoothstep(-1.5f, 2.5f, dIn);
            // Glue left behind in blotches, with smaller islands inside them;
            // warped so that no lattice shows.
            float wu = u + 14.0f * Fbm(u / 60.0f, v / 60.0f, 3, seed + 6u);
            float wv = v + 14.0f * Fbm(u / 60.0f + 4.0f, v / 60.0f, 3, seed + 7u);
            float n1 = 0.5f + 0.5f * Fbm(wu / 45.0f, wv / 30.0f, 4, seed + 2u);
            float n2 = 0.5f + 0.5f * Fbm(wu / 8.0f, wv / 8.0f, 2, seed + 3u);
            float glue =
                Smoothstep(0.35f + 0.25f * lifted, 0.6f + 0.25f * lifted, 0.75f * n1 + 0.25f * n2);
            float stri =
                0.5f + 0.5f * std::sin((u + 6.0f * Fbm(u / 40.0f, v / 30.0f, 2, seed + 4u)) /
                                       stripe * 2.0f * kPi);
            glue *= 0.85f + 0.15f * stri;
            float film = 0.08f + 0.1f * n2;
            // Dirt collects on the exposed adhesive at the edges, in stretches.
            float rim =
                std::exp(-std::fabs(dIn - 1.0f) / rimWidth) *
                Smoothstep(0.35f, 0.75f, 0.5f + 0.5f * Fbm(u / 50.0f, v / 50.0f, 3, seed + 5u)) *
                (0.5f + 0.5f * ValueNoise(u / 3.0f, v / 3.0f, seed + 8u));
            float body = (1.0f - ghost) * (film + 0.32f * glue);
            float val = strength * std::max(inside * body, rim * (ghost > 0.0f ? 0.5f : 0.9f));
            float& d = f.at(x, y);
            if (val > d)
                d = val;
        }
    }
    // Paper fibres pulled up where the ends were lifted.
    for (int end = -1; end <= 1; end += 2) {
        int fibres = rng.Int(6);
        for (int k = 0; k < fibres; ++k) {
            float v = rng.range(-0.5f, 0.5f) * wid, u = float(end) * len * 0.5f;
            Pt a{cx + c * u - s * v, cy + s * u + c * v};
            float fa = ang + (end > 0 ? 0.0f : kPi) + rng.normal() * 0.6f;
            float fl = rng.range(6.0f, 30.0f);
            Pt d{a.x + std::cos(fa) * fl, a.y + std::sin(fa) * fl};
            Pt m{(a.x + d.x) * 0.5f + rng.normal() * 4.0f,
                 (a.y + d.y) * 0.5f + rng.normal() * 4.0f};
            DrawStroke(f,
                       Taper(Bezier(a, m, m, d, 10), rng.range(0.6f, 1.4f), strength * 0.6f, 0.4f),
                       0.8f);
        }
    }
}

Field TapeResidue(Rng& rng, int w, int h) {
    Field f(w, h);
    // Strips of different tapes: narrow masking tape and wide clear tape,
    // at the corners and edges where a print is taped down, a few anywhere.
    const float W = float(w), H = float(h);
    const int strips = 9 + rng.Int(4);
    for (int i = 0; i < strips; ++i) {
        bool wide = rng.chance(0.35f);
        float wid = wide ? rng.range(95.0f, 140.0f) : rng.range(35.0f, 70.0f);
        float len = rng.range(2.0f, 6.0f) * wid;
        float cx, cy, ang;
        if (i < 4) {
            // Across a corner, as a print is taped down.
            cx = (i % 2 ? 0.94f : 0.06f) * W + rng.normal() * 25.0f;
            cy = (i / 2 ? 0.92f : 0.08f) * H + rng.normal() * 25.0f;
            ang = ((i % 2) == (i / 2) ? 0.785f : -0.785f) + rng.normal() * 0.2f;
        } else {
            cx = rng.range(0.05f, 0.95f) * W;
            cy = rng.range(0.05f, 0.95f) * H;
            ang = rng.range(0.0f, kPi);
        }
        TapeStrip(f, rng, cx, cy, len, wid, ang, rng.range(0.45f, 1.0f));
    }
    // Grime over the whole sheet, heavier near the edges.
    Field grime = Warped(w, h, 300.0f, 1.6f, 5, Seed32(rng));
    Levels(grime, 0.6f, 0.95f, 1.8f);
    AddInto(f, grime, 0.12f);
    Specks(f, rng, 600, 0.4f, 1.8f, 0.3f, 0.8f);
    EdgeWear(f, 0.08f, 4.0f);
    Finish(f, rng, 0.005f, 0.13f);
    return f;
}

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each row ties an output name and a label to the function that draws it.
const std::vector<Recipe>& OverlayRecipes() {
    static const std::vector<Recipe> recipes = {
        {"Overlay_01.jpg", "dust", Dust},
        {"Overlay_03.jpg", "fine scratches", FineScratches},
        {"Overlay_05.jpg", "deep scratches", DeepScratches},
        {"Overlay_07.jpg", "film scratches", FilmScratches},
        {"Overlay_09.jpg", "water stains", WaterStains},
        {"Overlay_11.jpg", "coffee rings", CoffeeRings},
        {"Overlay_13.jpg", "dust and scratches", DustAndScratches},
        {"Overlay_15.jpg", "crackle", Crackle},
        {"Overlay_17.jpg", "crumpled paper", CrumpledPaper},
        {"Overlay_19.jpg", "folded paper", FoldedPaper},
        {"Overlay_21.jpg", "paper fibre", PaperFibre},
        {"Overlay_23.jpg", "film grain", FilmGrain},
        {"Overlay_25.jpg", "light leaks", LightLeaks},
        {"Overlay_27.jpg", "rust", Rust},
        {"Overlay_29.jpg", "concrete", Concrete},
        {"Overlay_31.jpg", "halftone dots", Halftone},
        {"Overlay_33.jpg", "dry brush", DryBrush},
        {"Overlay_35.jpg", "ink splatter", InkSplatter},
        {"Overlay_37.jpg", "peeling paint", PeelingPaint},
        {"Overlay_39.jpg", "scuffed metal", ScuffedMetal},
        {"Overlay_41.jpg", "foxing spots", Foxing},
        {"Overlay_43.jpg", "fingerprints", Fingerprints},
        {"Overlay_45.jpg", "canvas weave", CanvasWeave},
        {"Overlay_47.jpg", "photocopy toner", Photocopy},
        {"Overlay_49.jpg", "smoke wisps", SmokeWisps},
        {"Overlay_51.jpg", "rain on glass", RainOnGlass},
        {"Overlay_53.jpg", "spray paint", SprayPaint},
        {"Overlay_55.jpg", "wood grain", WoodGrain},
        {"Overlay_57.jpg", "newsprint", Newsprint},
        {"Overlay_59.jpg", "cracked glass", CrackedGlass},
        {"Overlay_61.jpg", "sandpaper grit", Sandpaper},
        {"Overlay_63.jpg", "stained paper", StainedPaper},
        {"Overlay_65.jpg", "chalk", Chalk},
        {"Overlay_67.jpg", "tape residue", TapeResidue},
    };
    return recipes;
}

uint64_t SeedOf(const std::string& file) {
    // A hash in the FNV-1a pattern, xor then multiply with 64-bit wraparound, so the order of the
    // characters counts. An empty name returns this start value. Changing either constant changes
    // the seed of every name.
    uint64_t h = 1469598103934665603ull;
    // Reading the characters as unsigned keeps bytes above 127 from being sign-extended, so the
    // result does not depend on the platform's char.
    for (unsigned char c : file)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace resgen
