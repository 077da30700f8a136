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

// Takes one draw from the recipe's generator and keeps its high half. Adding, removing or moving a
// call therefore shifts every later random value in that recipe and changes its picture.
uint32_t Seed32(Rng& rng) {
    return uint32_t(rng.Next() >> 32);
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
        float t = rng.Uniform();
        // Cubing t favours small radii: with a range of 0.4 to 3.2, half of the specks come out
        // below 0.4 + 2.8 * 0.125 = 0.75 pixels.
        float r = rMin + (rMax - rMin) * t * t * t;
        float x = rng.Range(0.0f, float(f.w)), y = rng.Range(0.0f, float(f.h));
        // Larger specks may be much softer: the upper limit is 1.3 for a radius of 0.5 and 6.4 for
        // a radius of 9.
        float soft = rng.Range(0.7f, 1.0f + r * 0.6f);
        DrawDisc(f, x, y, r, rng.Range(vMin, vMax), soft);
        // Some specks are clumps of two or three grains.
        if (rng.Chance(0.25f)) {
            // One to three extra grains join the speck, scattered by a deviation of 1.5 radii and
            // each smaller than the speck itself.
            int n = 1 + rng.Int(3);
            for (int k = 0; k < n; ++k)
                DrawDisc(f, x + rng.Normal() * r * 1.5f, y + rng.Normal() * r * 1.5f,
                         r * rng.Range(0.3f, 0.8f), rng.Range(vMin, vMax), soft);
        }
    }
}

// Hairs and lint: thin curved Bezier strands with tapered ends.
void Hairs(Field& f, Rng& rng, int count, float lenMin, float lenMax, float width, float vMin,
           float vMax) {
    for (int i = 0; i < count; ++i) {
        float len = rng.Range(lenMin, lenMax);
        Pt a{rng.Range(0.0f, float(f.w)), rng.Range(0.0f, float(f.h))};
        float ang = rng.Range(0.0f, 2.0f * kPi);
        Pt d{a.x + std::cos(ang) * len, a.y + std::sin(ang) * len};
        // Gives a control point near the straight line from a to d, pushed off by a deviation of
        // 35% of the length on each axis. Every call draws new random numbers, so b and c bend
        // independently.
        auto bend = [&](float t) {
            return Pt{Lerp(a.x, d.x, t) + rng.Normal() * len * 0.35f,
                      Lerp(a.y, d.y, t) + rng.Normal() * len * 0.35f};
        };
        Pt b = bend(0.33f), c = bend(0.66f);
        // The count grows with the length, one for every 6 pixels. The floor of 8 keeps short
        // hairs curved: a length of 15 would otherwise give 2.
        auto path = Bezier(a, b, c, d, std::max(8, int(len / 6.0f)));
        DrawStroke(
            f,
            Taper(path, width * rng.Range(0.6f, 1.4f), rng.Range(vMin, vMax), 0.35f, &rng, 0.15f),
            0.9f);
    }
}

// Scratches: long, nearly straight paths whose brightness flickers along them.
void Scratches(Field& f, Rng& rng, int count, float lenMin, float lenMax, float wMin, float wMax,
               float vMin, float vMax, float angle = -1.0f, float spread = kPi,
               float turn = 0.004f) {
    for (int i = 0; i < count; ++i) {
        float len = rng.Range(lenMin, lenMax);
        // A negative angle means any direction. Otherwise the angle is the mean direction in
        // radians and spread its deviation, so a fixed direction has to be passed as zero or more.
        float ang = angle < 0.0f ? rng.Range(0.0f, 2.0f * kPi) : angle + rng.Normal() * spread;
        // Starting points reach a tenth of the frame beyond each border, so some scratches enter
        // from outside instead of all beginning in view.
        Pt p{rng.Range(-0.1f, 1.1f) * float(f.w), rng.Range(-0.1f, 1.1f) * float(f.h)};
        float step = 6.0f;
        auto path = RandomWalk(rng, p, ang, step, std::max(2, int(len / step)), turn);
        DrawStroke(f, Taper(path, rng.Range(wMin, wMax), rng.Range(vMin, vMax), 0.3f, &rng, 0.35f),
                   0.9f);
    }
}

// A gouge: a wide scratch with a bright core, ragged shoulders and chips.
void Gouge(Field& f, Rng& rng, float len, float width, float value) {
    Pt p{rng.Range(0.0f, float(f.w)), rng.Range(0.0f, float(f.h))};
    float ang = rng.Range(0.0f, 2.0f * kPi);
    auto path = RandomWalk(rng, p, ang, 5.0f, int(len / 5.0f), 0.006f);
    // The faint shoulder is 2.2 times as wide as the core at 35% of its value; both follow the
    // same path, so the bright core sits in the middle of the halo.
    DrawStroke(f, Taper(path, width * 2.2f, value * 0.35f, 0.6f, &rng, 0.5f), 2.0f);
    DrawStroke(f, Taper(path, width, value, 0.4f, &rng, 0.25f), 1.0f);
    for (int side = -1; side <= 1; side += 2) {
        std::vector<Pt> shoulder;
        for (size_t i = 0; i < path.size(); ++i) {
            // The direction at a point comes from its two neighbours. At the ends the index is
            // held inside the path, so the first and last points use a single segment.
            size_t j = std::min(i + 1, path.size() - 1), k = i > 0 ? i - 1 : 0;
            float dx = path[j].x - path[k].x, dy = path[j].y - path[k].y;
            // The floor avoids a division by zero where neighbouring points coincide.
            float l = std::max(1e-3f, std::sqrt(dx * dx + dy * dy));
            float off = float(side) * width * rng.Range(0.7f, 1.1f);
            // (-dy, dx) / l is the unit normal, and side picks which flank it points to. A new
            // offset of 0.7 to 1.1 widths at every point makes the shoulder ragged.
            shoulder.push_back({path[i].x - dy / l * off, path[i].y + dx / l * off});
        }
        DrawStroke(f, Taper(shoulder, width * 0.3f, value * 0.6f, 0.3f, &rng, 0.8f), 0.8f);
    }
    // Every third point gets a 30% chance of a chip, about one chip for ten path points. With
    // points 5 pixels apart, a gouge of 1000 pixels carries about 20.
    for (size_t i = 0; i < path.size(); i += 3) {
        if (!rng.Chance(0.3f))
            continue;
        DrawDisc(f, path[i].x + rng.Normal() * width, path[i].y + rng.Normal() * width,
                 rng.Range(0.5f, width * 0.6f), value * rng.Range(0.5f, 1.0f), 1.0f);
    }
}

// A liquid stain: a ring whose radius wanders with the angle, a sharp bright
// tide-line on its rim, a softer inside, and mottling within.
void Stain(Field& f, Rng& rng, float cx, float cy, float r, float rim, float fill, float wobble,
           float arcStart = 0.0f, float arcLength = 2.0f * kPi) {
    // This draw and the rim width below are the two random numbers a stain consumes, whatever its
    // size and however much of it is clipped. The drawing loops take none.
    uint32_t seed = Seed32(rng);
    // The rim's radius as a function of the direction, from a table.
    constexpr int kAngles = 1024;
    // The table replaces a six-octave fbm per pixel by a lookup. The extra last entry lets the
    // interpolation read radius[ia + 1] for the final segment.
    float radius[kAngles + 1];
    for (int i = 0; i <= kAngles; ++i) {
        // The noise is sampled around a circle, so 0 and a full turn read the same point and the
        // rim closes without a seam.
        float a = 2.0f * kPi * float(i) / float(kAngles);
        radius[i] =
            r * (1.0f + wobble * Fbm(std::cos(a) * 0.9f, std::sin(a) * 0.9f, 6, seed, 2.2f, 0.55f));
    }
    // The fbm stays within about 1, so the rim lies inside r * (1 + wobble). The 40 pixels cover
    // the outer fade, which is cut at six rim widths, at most 30.
    float reach = r * (1.0f + wobble) + 40.0f;
    // The box is clipped to the field. A stain entirely outside gives an empty range and draws
    // nothing.
    int x0 = std::max(0, int(cx - reach)), x1 = std::min(f.w - 1, int(cx + reach));
    int y0 = std::max(0, int(cy - reach)), y1 = std::min(f.h - 1, int(cy + reach));
    float rimWidth = rng.Range(2.0f, 5.0f);
    bool partial = arcLength < 2.0f * kPi;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < 1e-3f)
                d = 1e-3f;
            // atan2 returns -pi to pi; negative angles move up by a full turn to index the table.
            float angle = std::atan2(dy, dx);
            if (angle < 0.0f)
                angle += 2.0f * kPi;
            float ta = angle / (2.0f * kPi) * float(kAngles);
            // Rounding can bring ta up to 1024. Holding the index at 1023 then gives a fraction of
            // 1 and reads the last entry, not one past it.
            int ia = std::min(int(ta), kAngles - 1);
            float edge = Lerp(radius[ia], radius[ia + 1], ta - float(ia));
            // Six rim widths out the line is down to exp(-72), so skipping these pixels loses
            // nothing visible.
            if (d > edge + 6.0f * rimWidth)
                continue;
            float arc = 1.0f;
            if (partial) {
                // The angle is measured from the start of the arc and wrapped into one turn, so an
                // arc may cross the zero direction.
                float a = angle - arcStart;
                while (a < 0.0f)
                    a += 2.0f * kPi;
                while (a >= 2.0f * kPi)
                    a -= 2.0f * kPi;
                float fade = 0.35f;
                // The second Smoothstep has its bounds reversed and therefore falls. For an arc
                // length of 4 it gives 1 at 3.65, 0.5 at 3.825 and 0 at 4.
                arc = Smoothstep(0.0f, fade, a) * Smoothstep(arcLength, arcLength - fade, a);
                if (a > arcLength)
                    arc = 0.0f;
            }
            // Signed distance from the rim in rim widths, negative inside. One width outside keeps
            // 0.14 of the line's brightness, one width inside keeps 0.70.
            float t = (d - edge) / rimWidth;
            // The tide-line: steep outside, a slower fall towards the inside.
            float line = t > 0.0f ? std::exp(-t * t * 2.0f) : std::exp(t * 0.35f);
            // The dried liquid gathers towards the rim; the middle stays paler.
            float q = d / edge;
            // The cube holds the middle at 35% of the fill: halfway out the factor is 0.35 + 0.65
            // * 0.125 = 0.43, at the rim 1. The mottling uses coordinates relative to the centre
            // and so belongs to the stain.
            float inside =
                d < edge ? fill * (0.35f + 0.65f * q * q * q) *
                               (0.55f + 0.45f * ValueNoise(dx * 0.015f, dy * 0.015f, seed + 5u))
                         : 0.0f;
            // A partial arc draws its rim alone. The inside has no fade at the arc's ends and
            // would show as a full disc.
            float v = rim * line * arc + inside * (partial ? 0.0f : 1.0f);
            // Where stains overlap the stronger one shows, so crossing rims do not add up.
            f.At(x, y) = std::max(f.At(x, y), v);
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

// Every recipe ends with this step. Marks added after it would miss the tone mapping, so the
// values before it matter mainly relative to each other.
void Finish(Field& f, float bright = 0.004f, float maxMean = 0.16f) {
    ToneOverlay(f, bright, maxMean);
}

// ---------------------------------------------------------------------------
// The recipes

Field Dust(Rng& rng, int w, int h) {
    Field f(w, h);
    Specks(f, rng, 5200, 0.4f, 3.2f, 0.35f, 1.0f);
    // A second, sparse population supplies the large soft motes, which the cubed size distribution
    // of the first call would rarely produce.
    Specks(f, rng, 90, 3.0f, 9.0f, 0.4f, 0.9f);
    Hairs(f, rng, 45, 40.0f, 260.0f, 1.6f, 0.5f, 1.0f);
    Field haze = Mottle(w, h, 400.0f, 4, Seed32(rng));
    Levels(haze, 0.55f, 1.0f, 1.5f);
    // The small weight keeps the haze a background to specks that start at 0.35.
    AddInto(f, haze, 0.08f);
    Finish(f);
    return f;
}

Field FineScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    // The long scratches share a rough direction, 0.35 radians with a deviation of 0.5, as if
    // wiped. The short ones below leave the angle at its default and run any way.
    Scratches(f, rng, 420, 300.0f, 1800.0f, 0.5f, 1.6f, 0.3f, 1.0f, 0.35f, 0.5f, 0.003f);
    Scratches(f, rng, 160, 40.0f, 250.0f, 0.5f, 1.2f, 0.3f, 0.9f);
    Specks(f, rng, 400, 0.4f, 1.5f, 0.3f, 0.8f);
    Finish(f, 0.003f);
    return f;
}

Field DeepScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    // A few gouges carry the picture. At the top width of 7 the faint shoulder spreads to about 15
    // pixels, against at most 1.6 for the scratches added afterwards.
    for (int i = 0; i < 22; ++i)
        Gouge(f, rng, rng.Range(250.0f, 1500.0f), rng.Range(2.0f, 7.0f), rng.Range(0.7f, 1.0f));
    Scratches(f, rng, 120, 100.0f, 900.0f, 0.6f, 1.6f, 0.25f, 0.7f);
    Finish(f, 0.006f);
    return f;
}

Field FilmScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    // Projector scratches run the length of the film: vertical, near-straight, broken.
    for (int i = 0; i < 38; ++i) {
        float x = rng.Range(0.0f, float(w));
        // Scratches start from above the frame to a little past its middle and run for 0.3 to 1.4
        // frame heights. Some therefore cross the whole picture while others begin or stop inside
        // it.
        float y = rng.Range(-0.3f, 0.6f) * float(h);
        float len = rng.Range(0.3f, 1.4f) * float(h);
        // y grows downwards, so a quarter turn heads straight down. The deviation of 0.01 radians
        // is a drift of about 10 pixels in 1000.
        auto path = RandomWalk(rng, Pt{x, y}, kPi * 0.5f + rng.Normal() * 0.01f, 8.0f,
                               int(len / 8.0f), 0.0015f);
        DrawStroke(f, Taper(path, rng.Range(0.7f, 2.6f), rng.Range(0.4f, 1.0f), 0.15f, &rng, 0.6f),
                   0.9f);
    }
    Specks(f, rng, 700, 0.5f, 2.5f, 0.4f, 1.0f);
    Hairs(f, rng, 12, 60.0f, 220.0f, 2.0f, 0.6f, 1.0f);
    // Flickering exposure bands and faint frame-line.
    uint32_t s = Seed32(rng);
    // The second coordinate is unused and the noise row is fixed, so brightness varies across the
    // width alone and forms vertical bands.
    Field band =
        Evaluate(w, h, 4, [=](float x, float) { return 0.5f + 0.5f * Fbm(x * 0.01f, 0.5f, 3, s); });
    Levels(band, 0.6f, 1.0f, 2.0f);
    AddInto(f, band, 0.12f);
    Finish(f, 0.004f);
    return f;
}

Field WaterStains(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 11; ++i) {
        float r = rng.Range(90.0f, 360.0f);
        // The fill stays at or below 0.2 while the rim is at least 0.55, so each stain reads as an
        // outline with a faint inside.
        Stain(f, rng, rng.Range(0.0f, float(w)), rng.Range(0.0f, float(h)), r,
              rng.Range(0.55f, 1.0f), rng.Range(0.05f, 0.2f), rng.Range(0.15f, 0.35f));
    }
    Field m = Warped(w, h, 500.0f, 1.8f, 5, Seed32(rng));
    Levels(m, 0.62f, 0.9f, 1.4f);
    // Warped blotches at a quarter weight tie the separate rings together without hiding their
    // rims.
    AddInto(f, m, 0.25f);
    Finish(f, 0.006f, 0.17f);
    return f;
}

Field CoffeeRings(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 6; ++i) {
        float r = rng.Range(170.0f, 250.0f);
        // Cup centres keep a tenth of the frame away from each border, though a ring of up to 250
        // pixels can still be cut by it.
        float cx = rng.Range(0.1f, 0.9f) * float(w), cy = rng.Range(0.1f, 0.9f) * float(h);
        // A cup leaves one strong ring and often a fainter double.
        Stain(f, rng, cx, cy, r, 1.0f, rng.Range(0.02f, 0.08f), 0.04f, rng.Range(0.0f, 2.0f * kPi),
              rng.Range(3.5f, 2.0f * kPi));
        // The double is slightly smaller, shifted by about 10 pixels and half as bright. Its arc
        // of 1.5 to 4 radians is less than a full turn, so it is drawn as an open line without
        // filling.
        if (rng.Chance(0.6f))
            Stain(f, rng, cx + rng.Normal() * 10.0f, cy + rng.Normal() * 10.0f,
                  r * rng.Range(0.9f, 0.97f), 0.5f, 0.0f, 0.05f, rng.Range(0.0f, 2.0f * kPi),
                  rng.Range(1.5f, 4.0f));
        // Drips and splashes beside the cup.
        int drops = rng.Int(10);
        for (int k = 0; k < drops; ++k) {
            // Drops land between 1.05 and 1.6 radii from the centre, outside the ring.
            float a = rng.Range(0.0f, 2.0f * kPi), d = r * rng.Range(1.05f, 1.6f);
            float dr = rng.Range(2.0f, 14.0f);
            // The arc arguments are left at their defaults, so a drop is a closed stain with its
            // inside filled.
            Stain(f, rng, cx + std::cos(a) * d, cy + std::sin(a) * d, dr, 0.9f, 0.3f, 0.2f);
        }
    }
    Specks(f, rng, 300, 0.4f, 1.5f, 0.2f, 0.5f);
    Finish(f, 0.008f, 0.15f);
    return f;
}

Field DustAndScratches(Rng& rng, int w, int h) {
    Field f(w, h);
    // Each layer is thinner than in the recipe devoted to it: 2600 small specks against 5200 in
    // Dust, 90 long scratches against 420 in FineScratches and 5 gouges against 22.
    Specks(f, rng, 2600, 0.4f, 3.0f, 0.35f, 1.0f);
    Specks(f, rng, 40, 3.0f, 7.0f, 0.4f, 0.9f);
    Hairs(f, rng, 28, 50.0f, 260.0f, 1.6f, 0.5f, 1.0f);
    Scratches(f, rng, 90, 200.0f, 1400.0f, 0.5f, 1.5f, 0.3f, 0.9f, 0.4f, 0.6f);
    for (int i = 0; i < 5; ++i)
        Gouge(f, rng, rng.Range(200.0f, 900.0f), rng.Range(1.5f, 3.5f), rng.Range(0.6f, 0.9f));
    Field haze = Warped(w, h, 600.0f, 1.5f, 4, Seed32(rng));
    Levels(haze, 0.5f, 1.0f, 2.0f);
    AddInto(f, haze, 0.1f);
    EdgeWear(f, 0.12f, 3.0f);
    Finish(f, 0.005f, 0.14f);
    return f;
}

Field Crackle(Rng& rng, int w, int h) {
    // Separate seeds for the large net, the fine net and the warp keep the three patterns
    // unrelated.
    uint32_t s = Seed32(rng), s2 = Seed32(rng), ws = Seed32(rng);
    // The warp is computed once on a coarse grid and then sampled per pixel, which saves two fbm
    // sums at every pixel. It is measured in cells: 0.45 of a 120 pixel cell bends the cracks by
    // up to about 54 pixels.
    Field warpX = Evaluate(
        w, h, 4, [=](float x, float y) { return Fbm(x / 240.0f, y / 240.0f, 3, ws) * 0.45f; });
    // The shifted coordinate and seed keep the vertical warp from copying the horizontal one.
    Field warpY = Evaluate(w, h, 4, [=](float x, float y) {
        return Fbm(x / 240.0f + 5.0f, y / 240.0f, 3, ws + 1u) * 0.45f;
    });
    // Evaluate has returned before the warp fields go out of scope, so capturing them by reference
    // avoids copying two whole images. The body only reads them.
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        float u = x / 120.0f, v = y / 120.0f;
        float wx = warpX.Sample(x, y), wy = warpY.Sample(x, y);
        Cell big = Worley(u + wx, v + wy, s, 0.9f);
        // The two nearest distances are equal on a cell border, so their difference marks the
        // crack. It fades out at 0.045 cells, a difference of 5.4 pixels.
        float crack = 1.0f - Smoothstep(0.0f, 0.045f, big.f2 - big.f1);
        // The fine net has cells of about 39 pixels. It reuses the same warp, so both nets bend
        // together, and it is held to 0.45 to stay below the main cracks.
        Cell small = Worley((u + wx) * 3.1f, (v + wy) * 3.1f, s2, 0.9f);
        float fine = (1.0f - Smoothstep(0.0f, 0.06f, small.f2 - small.f1)) * 0.45f;
        return std::max(crack, fine);
    });
    // Craze only where the varnish is old: a mask leaves calmer areas.
    Field m = Mottle(w, h, 450.0f, 4, Seed32(rng));
    Levels(m, 0.35f, 0.65f);
    // The mask keeps a quarter of the brightness at its lowest, so the calm areas still show faint
    // cracks.
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.25f + 0.75f * m.v[i];
    Blur(f, 0.6f);
    Finish(f, 0.02f, 0.13f);
    return f;
}

Field CrumpledPaper(Rng& rng, int w, int h) {
    // A crumpled sheet is a net of facets: each Voronoi cell a flat plane lit
    // at its own angle, each cell border a crease; a finer net of smaller
    // creases sits inside the big one.
    uint32_t s = Seed32(rng), s2 = Seed32(rng), ws = Seed32(rng);
    // Up to 0.9 of a 170 pixel cell, about 150 pixels: a much stronger bend than in Crackle, which
    // hides the regular spacing of the cells.
    Field warpX = Evaluate(
        w, h, 4, [=](float x, float y) { return Fbm(x / 400.0f, y / 400.0f, 3, ws) * 0.9f; });
    Field warpY = Evaluate(w, h, 4, [=](float x, float y) {
        return Fbm(x / 400.0f + 7.0f, y / 400.0f, 3, ws + 1u) * 0.9f;
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        float u = x / 170.0f + warpX.Sample(x, y), v = y / 170.0f + warpY.Sample(x, y);
        Cell big = Worley(u, v, s, 0.95f);
        // The id is constant over a cell, so its low ten bits give each facet one flat brightness
        // from 0 to 1.
        float facet = float(big.id & 1023u) / 1023.0f;
        float crease = 1.0f - Smoothstep(0.0f, 0.05f, big.f2 - big.f1);
        // Only some borders fold sharply; the others are soft bends.
        float sharp = float((big.id >> 10) & 255u) / 255.0f;
        // Squaring makes strong folds rare: a sharpness of 0.5 leaves 0.25. The bits come from the
        // nearest cell and are not those used for the facet, so the two sides of one border can
        // differ in strength.
        float creaseStrength = sharp * sharp;
        Cell small = Worley(u * 2.7f, v * 2.7f, s2, 0.95f);
        float fine = (1.0f - Smoothstep(0.0f, 0.07f, small.f2 - small.f1)) * 0.22f;
        // The large facets add at most 0.32 and the small ones 0.12, so flat paper stays below
        // 0.44 and a sharp crease stands well above it.
        float light = 0.32f * facet * facet + 0.12f * float(small.id & 255u) / 255.0f;
        // Creases compete by maximum, so a fine one does not brighten a strong one; the facet
        // light is then added under both.
        return std::max(crease * creaseStrength, fine) + light;
    });
    Blur(f, 0.7f);
    Finish(f, 0.01f, 0.16f);
    return f;
}

Field FoldedPaper(Rng& rng, int w, int h) {
    Field f(w, h);
    // Draws one fold from a to b as a slightly wavering line with a wide faint halo. The two
    // points must differ, since the normal is divided by their distance.
    auto fold = [&](Pt a, Pt b, float width) {
        std::vector<Pt> path;
        int n = 80;
        uint32_t s = Seed32(rng);
        for (int i = 0; i <= n; ++i) {
            float t = float(i) / float(n);
            // t * 6 spans six noise cells whatever the length of the fold, and the offset stays
            // within about 6 pixels to either side of the straight line.
            float off = Fbm(t * 6.0f, 0.3f, 3, s) * 6.0f;
            float dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
            path.push_back({Lerp(a.x, b.x, t) - dy / l * off, Lerp(a.y, b.y, t) + dx / l * off});
        }
        std::vector<StrokePoint> halo, core;
        for (auto& p : path) {
            halo.push_back({p.x, p.y, width * 7.0f, 0.22f});
            core.push_back({p.x, p.y, width, 1.0f});
        }
        // The halo is seven fold widths across at 0.22: for the 2.5 pixel fold, 17.5 pixels of
        // soft wear around a line of 0.95.
        DrawStroke(f, halo, width * 5.0f);
        DrawStroke(f, Taper(path, width, 0.95f, 0.05f, &rng, 0.35f), 1.2f);
    };
    float W = float(w), H = float(h);
    // One fold down the middle and two across at the thirds divide the sheet into six panels. They
    // start and end 10 pixels outside the frame, which keeps the tapered ends out of view.
    fold({W * 0.5f + rng.Normal() * 8.0f, -10.0f}, {W * 0.5f + rng.Normal() * 8.0f, H + 10.0f},
         2.5f);
    fold({-10.0f, H / 3.0f + rng.Normal() * 8.0f}, {W + 10.0f, H / 3.0f + rng.Normal() * 8.0f},
         2.2f);
    fold({-10.0f, 2.0f * H / 3.0f + rng.Normal() * 8.0f},
         {W + 10.0f, 2.0f * H / 3.0f + rng.Normal() * 8.0f}, 2.0f);
    // Wear where the folds cross: the paper rubs through first.
    for (float fy : {H / 3.0f, 2.0f * H / 3.0f}) {
        // Forty small discs gather around each crossing with a deviation of 18 pixels. The
        // crossing is taken at the nominal position, and the folds wander from it by less than
        // that scatter as a rule.
        for (int k = 0; k < 40; ++k)
            DrawDisc(f, W * 0.5f + rng.Normal() * 18.0f, fy + rng.Normal() * 18.0f,
                     rng.Range(0.5f, 3.0f), rng.Range(0.4f, 1.0f), 1.2f);
    }
    Field m = Mottle(w, h, 300.0f, 5, Seed32(rng));
    Levels(m, 0.5f, 1.0f, 1.8f);
    AddInto(f, m, 0.12f);
    Specks(f, rng, 500, 0.4f, 1.6f, 0.2f, 0.6f);
    EdgeWear(f, 0.15f, 4.0f);
    Finish(f, 0.008f, 0.14f);
    return f;
}

Field PaperFibre(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // Pulp: noise stretched along a drifting direction, like laid paper.
    Field f = Evaluate(w, h, 2, [=](float x, float y) {
        // The direction drifts by up to about 0.3 radians over patches of 900 pixels, so the
        // fibres do not run perfectly parallel.
        float a = 0.3f * Fbm(x / 900.0f, y / 900.0f, 2, s + 3u);
        float c = std::cos(a), sn = std::sin(a);
        // Coordinates are turned into the fibre direction and scaled unevenly: 120 pixels per cell
        // along it and 9 across, which stretches the noise about thirteen times.
        float u = (x * c + y * sn) / 120.0f, v = (-x * sn + y * c) / 9.0f;
        return 0.5f + 0.5f * Fbm(u, v, 4, s);
    });
    Levels(f, 0.55f, 1.0f, 2.0f);
    // The pulp is pushed down to 35% so that the hairs drawn next, up to 0.8 and 1.0, stand out
    // from it.
    for (float& v : f.v)
        v *= 0.35f;
    Hairs(f, rng, 2400, 15.0f, 90.0f, 1.1f, 0.25f, 0.8f);
    Hairs(f, rng, 60, 80.0f, 200.0f, 1.6f, 0.5f, 1.0f);
    Finish(f, 0.006f, 0.16f);
    return f;
}

Field FilmGrain(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), s2 = Seed32(rng);
    // Grain clumps: white noise at two sizes, sharpened into sparse points, more
    // of them in the lighter patches of a slow mottle.
    Field fine = Evaluate(w, h, 1, [=](float x, float y) {
        float a = HashUnit(int32_t(x), int32_t(y), s);
        // Value noise with cells of about 2.2 pixels supplies the coarser grain. The weights of
        // the two sizes sum to 1, so the mix stays in 0 to 1.
        float b = ValueNoise(x * 0.45f, y * 0.45f, s2);
        return 0.55f * a + 0.45f * b;
    });
    // Blurring comes before the threshold so that neighbouring bright pixels merge into clumps;
    // done afterwards it would only soften single points.
    Blur(fine, 0.6f);
    Field m = Mottle(w, h, 350.0f, 4, Seed32(rng));
    for (size_t i = 0; i < fine.v.size(); ++i) {
        float g = Smoothstep(0.42f, 0.85f, fine.v[i]);
        // The square thins out the middle tones: a value of 0.635 gives g = 0.5 and 0.25 here. The
        // mottle scales the result between 0.5 and 1.3.
        fine.v[i] = g * g * (0.5f + 0.8f * m.v[i]);
    }
    // The specks go in after the threshold, which would otherwise reshape them.
    Specks(fine, rng, 250, 0.5f, 1.5f, 0.6f, 1.0f);
    Finish(fine, 0.004f, 0.15f);
    return fine;
}

Field LightLeaks(Rng& rng, int w, int h) {
    Field f(w, h);
    float W = float(w), H = float(h);
    int n = 4 + rng.Int(3);
    for (int i = 0; i < n; ++i) {
        // Leaks enter from the edges of the frame.
        int side = rng.Int(4);
        // Sides 0 and 1 are left and right, 2 and 3 top and bottom. The coordinate across the
        // chosen side stays within 12% of the frame edge, inside or just outside, and the other
        // one is free.
        float x = side == 0   ? rng.Range(-0.1f, 0.12f) * W
                  : side == 1 ? rng.Range(0.88f, 1.1f) * W
                              : rng.Range(0.0f, W);
        float y = side == 2   ? rng.Range(-0.1f, 0.12f) * H
                  : side == 3 ? rng.Range(0.88f, 1.1f) * H
                              : rng.Range(0.0f, H);
        // The direction of the chosen edge: vertical for left and right, horizontal for top and
        // bottom. The blob's angle adds a quarter turn to it and a deviation of 0.3 radians.
        float along = side < 2 ? kPi * 0.5f : 0.0f;
        AddBlob(f, x, y, rng.Range(120.0f, 300.0f), rng.Range(250.0f, 700.0f),
                along + kPi * 0.5f + rng.Normal() * 0.3f, rng.Range(0.5f, 1.0f));
    }
    // A streak across one corner, and flare rings.
    AddBlob(f, W * rng.Range(0.7f, 0.95f), H * rng.Range(0.05f, 0.3f), 900.0f, 60.0f,
            rng.Range(-0.9f, -0.5f), 0.45f);
    Field m = Warped(w, h, 700.0f, 1.2f, 4, Seed32(rng));
    // A factor between 0.6 and 1.3 breaks up the smooth blobs. It multiplies, so areas without any
    // leak stay dark.
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.6f + 0.7f * m.v[i];
    Finish(f, 0.02f, 0.17f);
    return f;
}

Field Rust(Rng& rng, int w, int h) {
    Field patches = Warped(w, h, 420.0f, 2.2f, 6, Seed32(rng), 4);
    Levels(patches, 0.5f, 0.72f);
    uint32_t s = Seed32(rng);
    // Pitting: small cells, bright in the pits.
    Field pits = Evaluate(w, h, 1, [=](float x, float y) {
        Cell c = Worley(x / 9.0f, y / 9.0f, s, 1.0f);
        // The pit is full within 0.05 cells of its centre and gone at 0.45, about 4 pixels with
        // cells of 9.
        float pit = 1.0f - Smoothstep(0.05f, 0.45f, c.f1);
        // The two halves of the cell id serve as hash coordinates, which gives every pit one
        // brightness between 0.4 and 1.
        return pit * (0.4f + 0.6f * HashUnit(int32_t(c.id & 0xFFFF), int32_t(c.id >> 16), s));
    });
    Field f(w, h);
    // The patches act as a mask: pits show where there is rust, and rust without a pit keeps 45%
    // of its brightness.
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] = patches.v[i] * (0.45f + 0.55f * pits.v[i]);
    // Runs: rust washed downward by rain.
    Field runs = f;
    // runs starts as a copy of the rust, so the streaks begin where the metal is corroded and the
    // levels pick out its brighter parts.
    Levels(runs, 0.3f, 1.0f);
    Field noise = WhiteNoise(w, h, Seed32(rng));
    // The noise must go in before the vertical blur. It gives each column its own strength, and
    // the blur draws that out into separate streaks instead of one even smear.
    for (size_t i = 0; i < runs.v.size(); ++i)
        runs.v[i] *= noise.v[i];
    BlurY(runs, 70.0f);
    BlurX(runs, 1.5f);
    // The 70 pixel blur spreads the light thin, so the runs are added with a weight above 1.
    AddInto(f, runs, 1.6f);
    Specks(f, rng, 600, 0.5f, 2.5f, 0.4f, 0.9f);
    Finish(f, 0.01f, 0.2f);
    return f;
}

Field Concrete(Rng& rng, int w, int h) {
    // Air holes left by the formwork: many pinholes, some larger pores.
    Field f(w, h);
    for (int i = 0; i < 12000; ++i)
        DrawDisc(f, rng.Range(0.0f, float(w)), rng.Range(0.0f, float(h)), rng.Range(0.6f, 2.0f),
                 rng.Range(0.4f, 0.8f), 1.2f);
    for (int i = 0; i < 650; ++i) {
        float x = rng.Range(0.0f, float(w)), y = rng.Range(0.0f, float(h)),
              r = rng.Range(2.0f, 6.5f);
        DrawDisc(f, x, y, r, rng.Range(0.7f, 1.0f), 1.6f);
        // A smaller disc, shifted by a fifth of the radius to the lower right, gives the pore a
        // bright off-centre core and makes it look like a hole rather than a dot.
        DrawDisc(f, x + r * 0.2f, y + r * 0.2f, r * 0.5f, 1.0f, 1.0f);
    }
    Field m = Mottle(w, h, 250.0f, 6, Seed32(rng), 3);
    Levels(m, 0.4f, 1.0f, 1.6f);
    AddInto(f, m, 0.28f);
    Field sand = WhiteNoise(w, h, Seed32(rng));
    Levels(sand, 0.75f, 1.0f, 2.0f);
    AddInto(f, sand, 0.18f);
    // The negative angle lets these few scratches run any way, and a turn of 0.03 is more than
    // seven times the default.
    Scratches(f, rng, 6, 300.0f, 1100.0f, 0.8f, 1.6f, 0.6f, 0.9f, -1.0f, kPi, 0.03f);
    Finish(f, 0.01f, 0.17f);
    return f;
}

Field Halftone(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ms = Seed32(rng);
    // The screen is turned by 45 degrees; the pitch is the distance between dot centres in pixels.
    const float pitch = 13.0f, c = std::cos(0.785398f), sn = std::sin(0.785398f);
    Field toneField = Evaluate(w, h, 4, [=](float x, float y) {
        return Smoothstep(0.4f, 0.75f, 0.5f + 0.5f * Fbm(x / 260.0f, y / 260.0f, 4, s));
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        // Turns the pixel into screen coordinates counted in dots. The whole part names the dot
        // and fu, fv below are the offset from its centre, -0.5 to 0.5.
        float u = (x * c + y * sn) / pitch, v = (-x * sn + y * c) / pitch;
        float fu = u - std::floor(u) - 0.5f, fv = v - std::floor(v) - 0.5f;
        // Dot size follows the printed tone (an fbm), so areas read as a picture.
        float cx = (std::floor(u) + 0.5f) * pitch, cy = (std::floor(v) + 0.5f) * pitch;
        // The dot's centre is turned back into image coordinates so that all its pixels read the
        // same tone. Sampling at the pixel itself would give misshapen dots.
        float gx = cx * c - cy * sn, gy = cx * sn + cy * c;
        // A dot cut by the border can have its centre outside the frame, so the position is
        // clamped before the lookup.
        float tone =
            toneField.Sample(std::clamp(gx, 0.0f, float(w)), std::clamp(gy, 0.0f, float(h)));
        // The square root makes the area follow the tone: 0.25 gives half the radius and a quarter
        // of the area. The largest radius is 0.475, so full dots do not quite touch.
        float r = 0.5f * std::sqrt(tone) * 0.95f;
        float d = std::sqrt(fu * fu + fv * fv);
        // The distance is scaled back to pixels, which leaves an edge one pixel wide whatever the
        // pitch.
        return Clamp01((r - d) * pitch + 0.5f);
    });
    // Worn print: patches where the ink has lifted.
    Field m = Warped(w, h, 350.0f, 1.5f, 5, ms);
    Levels(m, 0.3f, 0.6f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= m.v[i];
    Finish(f, 0.03f, 0.16f);
    return f;
}

// Bristle streaks of a dry brush along an oriented band.
void BrushStroke(Field& f, Rng& rng, Pt a, float ang, float len, float width, float value) {
    uint32_t s = Seed32(rng);
    float c = std::cos(ang), sn = std::sin(ang);
    // Length plus width in every direction covers the stroke at any angle, so the box needs no
    // rotation of its own.
    float reach = len + width;
    int x0 = std::max(0, int(a.x - reach)), x1 = std::min(f.w - 1, int(a.x + reach));
    int y0 = std::max(0, int(a.y - reach)), y1 = std::min(f.h - 1, int(a.y + reach));
    float bend = rng.Normal() * 0.15f;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = float(x) - a.x, dy = float(y) - a.y;
            // u runs along the stroke from its start and v across it; t below is the fraction of
            // the length travelled.
            float u = dx * c + dy * sn;
            if (u < 0.0f || u > len)
                continue;
            float t = u / len;
            // The subtracted parabola curves the stroke: with a bend of 0.15 and a length of 1000
            // the far end lies 150 pixels off the straight line.
            float v = -dx * sn + dy * c - bend * t * t * len;
            // The band narrows evenly to 60% of its starting width.
            float half = width * 0.5f * (1.0f - 0.4f * t);
            if (std::fabs(v) > half + 2.0f)
                continue;
            float edge = Clamp01((half - std::fabs(v)) * 0.5f + 0.5f);
            // Each bristle is a thin line across v; it runs dry further along u.
            float bristle = ValueNoise(v * 0.55f, 0.0f, s);
            // These dry patches are about 83 pixels long and 3 wide, so gaps open along the
            // bristles rather than across them.
            float dry = ValueNoise(u * 0.012f, v * 0.3f, s + 1u);
            // The threshold climbs along the stroke, from 0.25 to 0.4 at the start to 0.9 to 1.05
            // at the end. A middling sum of 0.6 is full ink at first and none at the end.
            float ink =
                Smoothstep(0.25f + 0.65f * t, 0.4f + 0.65f * t, bristle * 0.6f + dry * 0.6f);
            // Each bristle touches down at its own place: a ragged start.
            float start = 0.09f * ValueNoise(v * 0.5f, 3.0f, s + 2u);
            float val = value * ink * edge * Smoothstep(start, start + 0.03f, t);
            float& d = f.At(x, y);
            // Where strokes cross, the brighter one stays and the dry gaps of a later stroke do
            // not erase ink below.
            if (val > d)
                d = val;
        }
    }
}

Field DryBrush(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 16; ++i) {
        // Strokes run roughly to the right, with a deviation of 0.15 radians, so they start
        // between a little outside the left border and 80% of the width.
        Pt a{rng.Range(-0.1f, 0.8f) * float(w), rng.Range(0.0f, 1.0f) * float(h)};
        BrushStroke(f, rng, a, rng.Normal() * 0.15f, rng.Range(500.0f, 1400.0f),
                    rng.Range(60.0f, 180.0f), rng.Range(0.6f, 1.0f));
    }
    Finish(f, 0.02f, 0.17f);
    return f;
}

Field InkSplatter(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 7; ++i) {
        float cx = rng.Range(0.05f, 0.95f) * float(w), cy = rng.Range(0.05f, 0.95f) * float(h);
        float r = rng.Range(25.0f, 80.0f);
        // The fill equals the rim, which gives a solid blot instead of a ring.
        Stain(f, rng, cx, cy, r, 1.0f, 1.0f, 0.35f);
        // Satellite droplets thrown outwards along rays, smaller further out.
        int rays = 10 + rng.Int(20);
        for (int k = 0; k < rays; ++k) {
            float a = rng.Range(0.0f, 2.0f * kPi);
            float d = r;
            float dr = r * rng.Range(0.1f, 0.3f);
            int n = 2 + rng.Int(6);
            // The spike starts at 0.7 radii, inside the blot, so no gap shows at its root. The end
            // point draws its x and y reach separately and can lean off the ray.
            std::vector<Pt> spike{{cx + std::cos(a) * r * 0.7f, cy + std::sin(a) * r * 0.7f}};
            spike.push_back({cx + std::cos(a) * r * rng.Range(1.3f, 2.2f),
                             cy + std::sin(a) * r * rng.Range(1.3f, 2.2f)});
            DrawStroke(f, Taper(spike, dr * 1.6f, 1.0f, 0.7f), 1.0f);
            for (int j = 0; j < n; ++j) {
                // Each droplet lies 0.3 to 1.2 radii beyond the last and has 60 to 95% of its
                // size. With r = 50 the first one lands 65 to 110 pixels from the centre.
                d += rng.Range(0.3f, 1.2f) * r;
                dr *= rng.Range(0.6f, 0.95f);
                float aa = a + rng.Normal() * 0.05f;
                // The radius is held at 0.8 pixels or more so that the last droplets of a long ray
                // remain visible.
                DrawDisc(f, cx + std::cos(aa) * d, cy + std::sin(aa) * d, std::max(0.8f, dr), 1.0f,
                         1.0f);
            }
        }
    }
    Specks(f, rng, 800, 0.5f, 4.0f, 0.6f, 1.0f);
    Finish(f, 0.02f, 0.14f);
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
        // Leaves before the cell search where the mask ends up at zero. This limit matches the
        // lower bound of the Smoothstep further down, so the two should be changed together.
        if (mask.Sample(x, y) < 0.52f)
            return 0.0f;
        float u = x / 70.0f, v = y / 70.0f;
        float wx = warpX.Sample(x, y), wy = warpY.Sample(x, y);
        Cell c = Worley(u + wx, v + wy, s, 1.0f);
        float rim = 1.0f - Smoothstep(0.0f, 0.08f, c.f2 - c.f1);
        float lift = float(c.id & 255u) / 255.0f;
        // Cells with a lift above 0.55, a little under half of them, become flat bare flakes of
        // about 0.69 to 0.8. The rest show their cracked outline alone.
        return std::max(rim, lift > 0.55f ? 0.55f + 0.25f * lift : 0.0f);
    });
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= Smoothstep(0.52f, 0.62f, mask.v[i]);
    Field chips = Field(w, h);
    Specks(chips, rng, 700, 0.5f, 3.0f, 0.5f, 1.0f);
    // The chips are merged after the mask has been applied, so they also appear where the paint
    // still holds.
    MaxInto(f, chips, 1.0f);
    Blur(f, 0.6f);
    Finish(f, 0.02f, 0.18f);
    return f;
}

Field ScuffedMetal(Rng& rng, int w, int h) {
    Field f = WhiteNoise(w, h, Seed32(rng));
    // A long horizontal blur turns white noise into brushed streaks, but it also averages the
    // values towards 0.5. The levels therefore use the narrow window from 0.47 to 0.56.
    BlurX(f, 40.0f);
    Levels(f, 0.47f, 0.56f);
    // The brushed ground is cut to a quarter to leave room for the scratches and swirls drawn over
    // it.
    for (float& v : f.v)
        v *= 0.25f;
    Scratches(f, rng, 2600, 10.0f, 90.0f, 0.5f, 1.1f, 0.25f, 0.8f);
    // Swirls from polishing.
    for (int i = 0; i < 30; ++i) {
        float cx = rng.Range(0.0f, float(w)), cy = rng.Range(0.0f, float(h)),
              r = rng.Range(30.0f, 160.0f);
        // An arc covers 1 to 4 radians, so a swirl stays an open curve and does not close into a
        // circle.
        float a0 = rng.Range(0.0f, 2.0f * kPi), span = rng.Range(1.0f, 4.0f);
        std::vector<Pt> arc;
        for (int k = 0; k <= 40; ++k) {
            float a = a0 + span * float(k) / 40.0f;
            arc.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
        }
        DrawStroke(f, Taper(arc, rng.Range(0.6f, 1.2f), rng.Range(0.3f, 0.7f), 0.4f), 0.9f);
    }
    Finish(f, 0.004f, 0.15f);
    return f;
}

Field Foxing(Rng& rng, int w, int h) {
    Field f(w, h);
    // Age spots come in clusters: a few seeds, each with satellites.
    for (int c = 0; c < 9; ++c) {
        float cx = rng.Range(0.0f, float(w)), cy = rng.Range(0.0f, float(h));
        int n = 4 + rng.Int(18);
        for (int i = 0; i < n; ++i) {
            // A deviation of 110 pixels keeps most satellites near their seed while a few stray
            // far out.
            float x = cx + rng.Normal() * 110.0f, y = cy + rng.Normal() * 110.0f;
            // About one spot in seven is doubled, up to a radius of 56.
            float r = rng.Range(3.0f, 28.0f) * (rng.Chance(0.15f) ? 2.0f : 1.0f);
            // The fill is stronger than the rim here, the reverse of a water ring, so the spot
            // reads as a blotch. The soft disc that follows puts a dense core in its middle.
            Stain(f, rng, x, y, r, 0.55f, 0.75f, 0.3f);
            DrawDisc(f, x, y, r * 0.3f, 1.0f, r * 0.4f);
        }
    }
    Field m = Warped(w, h, 500.0f, 1.6f, 5, Seed32(rng));
    Levels(m, 0.55f, 0.85f, 1.6f);
    AddInto(f, m, 0.2f);
    Specks(f, rng, 400, 0.5f, 2.0f, 0.3f, 0.7f);
    Finish(f, 0.01f, 0.15f);
    return f;
}

Field Fingerprints(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 5; ++i) {
        // One print in each quarter of the frame and one anywhere.
        float qx = i < 4 ? float(i % 2) * 0.5f : 0.0f, qy = i < 4 ? float(i / 2) * 0.5f : 0.0f;
        // The first four prints use half the frame in each direction: i = 2 starts at (0, 0.5),
        // the lower left quarter. The fifth has the whole frame.
        float span = i < 4 ? 0.5f : 1.0f;
        float cx = (qx + rng.Range(0.15f, 0.85f) * span) * float(w),
              cy = (qy + rng.Range(0.15f, 0.85f) * span) * float(h);
        float rx = rng.Range(120.0f, 190.0f), ry = rx * rng.Range(1.25f, 1.45f);
        float rot = rng.Range(-0.8f, 0.8f), c = std::cos(rot), s = std::sin(rot);
        uint32_t seed = Seed32(rng);
        float strength = rng.Range(0.6f, 1.0f);
        // The box uses ry, the longer half axis, in both directions and so holds the print at any
        // rotation. The fade below reaches zero at 1.02, less than 6 pixels beyond ry, inside the
        // margin of 10.
        int x0 = std::max(0, int(cx - ry - 10)), x1 = std::min(w - 1, int(cx + ry + 10));
        int y0 = std::max(0, int(cy - ry - 10)), y1 = std::min(h - 1, int(cy + ry + 10));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float dx = float(x) - cx, dy = float(y) - cy;
                // Turned and scaled so that the outline of the print is the unit circle.
                float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
                float r = std::sqrt(u * u + v * v);
                if (r > 1.05f)
                    continue;
                // Ridges: warped loops around a core a little below centre.
                float wu = u + 0.12f * Fbm(u * 2.0f, v * 2.0f, 3, seed);
                float wv = v + 0.12f * Fbm(u * 2.0f + 3.0f, v * 2.0f, 3, seed + 1u) + 0.25f;
                float rr = std::sqrt(wu * wu * 1.3f + wv * wv);
                // One ridge takes 2 pi / 85, about 0.074 units of rr, which puts 13 or 14 ridges
                // across one unit. The Smoothstep after it sharpens the wave into lines and gaps.
                float ridge = 0.5f + 0.5f * std::sin(rr * 85.0f);
                ridge = Smoothstep(0.35f, 0.8f, ridge);
                float breaks = Smoothstep(0.2f, 0.5f, ValueNoise(u * 14.0f, v * 14.0f, seed + 2u));
                // The reversed bounds make this fall from 1 at 0.6 of the radius to 0 at 1.02, and
                // the slow noise adds uneven pressure.
                float fade = Smoothstep(1.02f, 0.6f, r) *
                             (0.5f + 0.5f * ValueNoise(u * 3.0f, v * 3.0f, seed + 3u));
                float val = strength * ridge * breaks * fade;
                float& d = f.At(x, y);
                if (val > d)
                    d = val;
            }
        }
    }
    Specks(f, rng, 300, 0.5f, 1.5f, 0.2f, 0.6f);
    Blur(f, 0.7f);
    Finish(f, 0.01f, 0.12f);
    return f;
}

Field CanvasWeave(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    const float pitch = 9.0f;
    Field f = Evaluate(w, h, 1, [=](float x, float y) {
        float u = x / pitch, v = y / pitch;
        // iu and iv number the thread in each direction, and fu, fv are the position across it, 0
        // to 1.
        int iu = int(std::floor(u)), iv = int(std::floor(v));
        float fu = u - float(iu), fv = v - float(iv);
        // Warp and weft: which thread lies on top alternates in a checkerboard.
        bool warpOnTop = ((iu + iv) & 1) == 0;
        // The hash takes the thread's own number and a constant, so a thread keeps one brightness
        // along its whole length.
        float thick = 0.8f + 0.2f * HashUnit(iu, 0, s);
        float thickV = 0.8f + 0.2f * HashUnit(0, iv, s + 1u);
        float warp =
            std::max(0.0f, std::sin(fu * 3.14159265f)) * std::sin(fv * 3.14159265f) * thick;
        float weft =
            std::max(0.0f, std::sin(fv * 3.14159265f)) * std::sin(fu * 3.14159265f) * thickV;
        // The thread underneath is halved rather than dropped, so it still shows faintly beside
        // the one on top.
        return warpOnTop ? std::max(warp, weft * 0.5f) : std::max(weft, warp * 0.5f);
    });
    // The weave shows only where the surface is worn or highlighted.
    Field m = Warped(w, h, 420.0f, 1.7f, 5, Seed32(rng));
    Levels(m, 0.4f, 0.8f, 1.3f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.2f + 0.8f * m.v[i];
    Finish(f, 0.02f, 0.15f);
    return f;
}

Field Photocopy(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng);
    // Roller streaks: vertical bands of toner of varying density.
    Field f = Evaluate(w, h, 2, [=](float x, float y) {
        // The noise is stretched a hundred times along y, which turns it into nearly vertical
        // streaks.
        float band = 0.5f + 0.5f * Fbm(x / 40.0f, y / 4000.0f, 3, s);
        return Smoothstep(0.62f, 0.9f, band) * 0.6f;
    });
    // Toner speckle in drifting clouds.
    Field cloud = Mottle(w, h, 300.0f, 4, Seed32(rng));
    // The speckle has a field of its own so that the clouds thin out the specks without touching
    // the roller streaks.
    Field speck(w, h);
    Specks(speck, rng, 24000, 0.4f, 1.8f, 0.5f, 1.0f);
    for (size_t i = 0; i < speck.v.size(); ++i)
        speck.v[i] *= Smoothstep(0.45f, 0.7f, cloud.v[i]);
    MaxInto(f, speck, 1.0f);
    // Horizontal drum marks repeating down the page.
    float period = rng.Range(260.0f, 340.0f);
    // The period is drawn once for the page, so the marks repeat at an equal distance; the first
    // lies somewhere within the first period.
    for (float y = rng.Range(0.0f, period); y < float(h); y += period) {
        std::vector<Pt> line{{0.0f, y}, {float(w), y + rng.Normal() * 3.0f}};
        DrawStroke(f, Taper(line, rng.Range(1.0f, 3.0f), rng.Range(0.3f, 0.7f), 0.02f), 1.5f);
    }
    EdgeWear(f, 0.08f, 6.0f);
    Finish(f, 0.006f, 0.15f);
    return f;
}

Field SmokeWisps(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ws = Seed32(rng);
    Field f = Evaluate(w, h, 2, [=](float x, float y) {
        float u = x / 600.0f, v = y / 600.0f;
        // Both warps reach about 1.6 noise cells, close to 960 pixels, and pull the ridges into
        // long curls. Offset coordinates and a second seed keep them independent.
        float wx = Fbm(u, v, 5, ws) * 1.6f, wy = Fbm(u + 5.2f, v + 1.3f, 5, ws + 3u) * 1.6f;
        float r = Ridged(u + wx, v + wy, 5, s, 2.0f, 0.5f);
        return r;
    });
    // The high third argument goes with a ridge noise that is bright over wide areas, leaving its
    // crests as thin wisps.
    Levels(f, 0.45f, 1.0f, 2.6f);
    Finish(f, 0.01f, 0.15f);
    return f;
}

Field RainOnGlass(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 70; ++i) {
        // Trails run down, wandering sideways, and end in a drop.
        Pt p{rng.Range(0.0f, float(w)), rng.Range(-0.2f, 0.8f) * float(h)};
        float len = rng.Range(150.0f, 900.0f);
        std::vector<Pt> path{p};
        float x = p.x, y = p.y;
        uint32_t s = Seed32(rng);
        for (float t = 0; t < len; t += 6.0f) {
            y += 6.0f;
            // Each step goes 6 pixels down and at most about 3 sideways, so a trail leans no more
            // than roughly 27 degrees. The slow noise makes it meander instead of jitter.
            x += Fbm(t / 120.0f, 0.0f, 2, s) * 3.0f;
            path.push_back({x, y});
        }
        float width = rng.Range(1.5f, 4.5f);
        std::vector<StrokePoint> trail;
        for (size_t k = 0; k < path.size(); ++k) {
            // The shortest trail is 150 pixels, 26 points, so the divisor cannot be zero.
            float t = float(k) / float(path.size() - 1);
            // The trail grows from half to full width and from 0.35 to 0.75 in value, leading the
            // eye to the drop at its lower end.
            trail.push_back({path[k].x, path[k].y, width * (0.5f + 0.5f * t), 0.35f + 0.4f * t});
        }
        DrawStroke(f, trail, 1.2f);
        DrawDisc(f, path.back().x, path.back().y + width, width * rng.Range(1.4f, 2.2f), 1.0f,
                 1.5f);
    }
    // Beads of water: small drops, each with a bright rim and darker centre.
    for (int i = 0; i < 1500; ++i) {
        float x = rng.Range(0.0f, float(w)), y = rng.Range(0.0f, float(h));
        // The cube keeps most beads small: a draw of 0.5 gives a radius of about 1.9, and the
        // upper limit is 8.
        float r = 1.0f + 7.0f * std::pow(rng.Uniform(), 3.0f);
        DrawDisc(f, x, y, r, 0.8f, 1.0f);
        // A small full-bright disc towards the upper left serves as the highlight.
        DrawDisc(f, x - r * 0.3f, y - r * 0.3f, r * 0.3f, 1.0f, 0.8f);
    }
    Finish(f, 0.01f, 0.13f);
    return f;
}

Field SprayPaint(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 9; ++i) {
        // A tag line: a loose curve between two points inside the frame.
        auto inside = [&] {
            return Pt{rng.Range(0.1f, 0.9f) * float(w), rng.Range(0.1f, 0.9f) * float(h)};
        };
        // The two ends are drawn first and the control points after them; reordering these
        // declarations would change every tag.
        Pt a = inside(), d = inside(), b = inside(), c = inside();
        // The extra 400 pixels allow for the detour through the control points, which the straight
        // distance between the ends leaves out.
        float len = std::hypot(d.x - a.x, d.y - a.y) + 400.0f;
        auto path = Bezier(a, b, c, d, std::max(20, int(len / 10.0f)));
        float spread = rng.Range(10.0f, 34.0f);
        // The overspray: droplets around the path, denser near its line.
        for (size_t k = 0; k < path.size(); ++k) {
            int drops = 55;
            for (int j = 0; j < drops; ++j) {
                // The absolute value of a normal draw puts most droplets near the line and lets a
                // few fly far out.
                float r = std::fabs(rng.Normal()) * spread;
                float a2 = rng.Range(0.0f, 2.0f * kPi);
                DrawDisc(f, path[k].x + std::cos(a2) * r, path[k].y + std::sin(a2) * r,
                         rng.Range(0.4f, 1.6f), rng.Range(0.5f, 1.0f), 0.8f);
            }
        }
        // A drip where the paint pooled.
        if (rng.Chance(0.7f)) {
            size_t k = size_t(rng.Int(int(path.size())));
            float len = rng.Range(40.0f, 260.0f);
            // The drip falls straight down except for about a pixel of sideways play, and the disc
            // drawn afterwards closes it with a round bead.
            std::vector<Pt> drip{path[k], {path[k].x + rng.Normal(), path[k].y + len}};
            DrawStroke(f, Taper(drip, rng.Range(3.0f, 6.0f), 0.9f, 0.2f), 1.0f);
            DrawDisc(f, drip[1].x, drip[1].y, 3.5f, 1.0f, 1.0f);
        }
    }
    Specks(f, rng, 1500, 0.4f, 1.2f, 0.3f, 0.8f);
    Finish(f, 0.015f, 0.14f);
    return f;
}

Field WoodGrain(Rng& rng, int w, int h) {
    uint32_t s = Seed32(rng), ws = Seed32(rng);
    // Knots: the rings swirl around a few points.
    struct Knot {
        float x, y, r, pull;
    };
    // The knots are filled in before the bend field is evaluated, since the lambda there takes its
    // own copy of the list.
    std::vector<Knot> knots;
    for (int i = 0; i < 4; ++i)
        knots.push_back({rng.Range(0.1f, 0.9f) * float(w), rng.Range(0.1f, 0.9f) * float(h),
                         rng.Range(30.0f, 90.0f), rng.Range(4.0f, 9.0f)});
    Field bend = Evaluate(w, h, 2, [=](float x, float y) {
        float u = x / 2048.0f, v = y / 2048.0f;
        // The phase is counted in rings. The slow term shifts the lines by up to about 14 rings,
        // the fine one by about 1, and x is stretched less than the ring spacing so the lines stay
        // long.
        float phase =
            Fbm(u * 2.0f, v * 0.8f, 4, ws) * 14.0f + Fbm(u * 10.0f, v * 3.0f, 3, s) * 1.2f;
        for (const Knot& k : knots) {
            // A knot reaches three times as far along the grain as across it.
            float dx = (x - k.x) / (k.r * 3.0f), dy = (y - k.y) / k.r;
            // Each knot raises the phase by 4 to 9 rings at its centre with a smooth falloff,
            // which crowds the lines around it and closes some into loops.
            phase += k.pull * std::exp(-(dx * dx + dy * dy) * 0.5f);
        }
        return phase;
    });
    Field f = Evaluate(w, h, 1, [&](float x, float y) {
        // Growth rings seen along the plank: long lines of uneven spacing and weight.
        float ring = y / 2048.0f * 55.0f + bend.Sample(x, y);
        // The whole part numbers the ring and the fraction tells how far across it the pixel lies.
        // At 55 rings in 2048 pixels, one ring is about 37 pixels.
        float cell = std::floor(ring);
        float frac = ring - cell;
        float weight = 0.4f + 0.6f * HashUnit(int32_t(cell), 0, s);
        // The line builds up late in the ring and ends sharply where the next begins. Heavy rings
        // start it at 0.72, the lightest at 0.81, so those are thinner as well as fainter.
        float line = Smoothstep(0.72f + 0.15f * (1.0f - weight), 0.97f, frac) * weight;
        float streak = 0.5f + 0.5f * ValueNoise(x / 90.0f, y / 1.6f, s + 9u);
        float pores = Smoothstep(0.82f, 0.95f, ValueNoise(x / 12.0f, y / 1.3f, s + 11u)) * 0.45f;
        // Pores are suppressed in the first fifth of a ring and come in fully towards its end.
        return std::max(line * streak, pores * Smoothstep(0.2f, 0.8f, frac));
    });
    Field m = Mottle(w, h, 500.0f, 3, Seed32(rng));
    Levels(m, 0.3f, 0.8f);
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= 0.4f + 0.6f * m.v[i];
    Finish(f, 0.02f, 0.15f);
    return f;
}

Field Newsprint(Rng& rng, int w, int h) {
    Field f(w, h);
    // Columns of type: lines of word blocks, with a headline and a halftone picture.
    int columns = 4;
    float margin = 70.0f, gutter = 36.0f;
    // The width left after margins and gutters is shared equally: 2048 pixels give (2048 - 140 -
    // 108) / 4 = 450 for each column.
    float colW = (float(w) - 2 * margin - gutter * float(columns - 1)) / float(columns);
    for (int c = 0; c < columns; ++c) {
        float x0 = margin + float(c) * (colW + gutter);
        float y = margin + (c == 0 ? 0.0f : 0.0f);
        // The first two columns open with two rows of thick bars as a headline, 30 pixels apart,
        // and their text starts 90 pixels lower.
        if (c < 2) {
            for (float yy = y; yy < y + 60.0f; yy += 30.0f) {
                float x = x0;
                // No headline word starts in the last 40 pixels, which avoids a stub at the
                // column's edge; longer words are cut there.
                while (x < x0 + colW - 40.0f) {
                    float wl = rng.Range(30.0f, 110.0f);
                    DrawStroke(
                        f, {{x, yy, 18.0f, 0.9f}, {std::min(x + wl, x0 + colW), yy, 18.0f, 0.9f}},
                        1.0f);
                    x += wl + 14.0f;
                }
            }
            y += 90.0f;
        }
        while (y < float(h) - margin) {
            // One line in twenty is replaced by a gap that ends a paragraph. Continuing the loop
            // checks the page end again before anything is drawn.
            if (rng.Chance(0.05f)) {
                y += 40.0f;
                continue;
            }
            // A tenth of the lines are indented, and about one in eight stops short by 40 pixels
            // up to 70% of the column, like the last line of a paragraph.
            float x = x0 + (rng.Chance(0.1f) ? 24.0f : 0.0f);
            float end = x0 + colW - (rng.Chance(0.12f) ? rng.Range(40.0f, colW * 0.7f) : 0.0f);
            while (x < end) {
                float wl = rng.Range(12.0f, 60.0f);
                float x2 = std::min(x + wl, end);
                DrawStroke(f, {{x, y, 5.0f, 0.75f}, {x2, y, 5.0f, 0.75f}}, 1.0f);
                // x moves on from the clipped end of the word plus a gap of at least 5 pixels, so
                // the loop advances every time.
                x = x2 + rng.Range(5.0f, 8.0f);
            }
            y += 13.0f;
        }
    }
    // Fade: worn and partly washed-out print.
    Field m = Warped(w, h, 500.0f, 1.5f, 5, Seed32(rng));
    Levels(m, 0.35f, 0.75f);
    Field grain = WhiteNoise(w, h, Seed32(rng));
    // Multiplying keeps the blank paper dark: the fade and the grain can only weaken print that is
    // there.
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= m.v[i] * (0.6f + 0.4f * grain.v[i]);
    Blur(f, 0.8f);
    Finish(f, 0.03f, 0.15f);
    return f;
}

Field CrackedGlass(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 3; ++i) {
        Pt c{rng.Range(0.15f, 0.85f) * float(w), rng.Range(0.15f, 0.85f) * float(h)};
        int rays = 9 + rng.Int(7);
        std::vector<std::vector<Pt>> arms;
        for (int k = 0; k < rays; ++k) {
            // Arms are spread evenly and each may shift by 0.3 of its slot, so neighbours keep at
            // least 0.4 of a slot between them at the start.
            float a = 2.0f * kPi * (float(k) + rng.Range(-0.3f, 0.3f)) / float(rays);
            auto path = RandomWalk(rng, c, a, 9.0f, 30 + rng.Int(110), 0.012f);
            DrawStroke(f,
                       Taper(path, rng.Range(1.0f, 2.4f), rng.Range(0.7f, 1.0f), 0.15f, &rng, 0.3f),
                       1.0f);
            // The arms stay in order around the impact, which is what lets the next loop join arm
            // k to k + 1.
            arms.push_back(path);
        }
        // Concentric breaks joining neighbouring arms.
        for (int ring = 1; ring <= 4; ++ring) {
            for (size_t k = 0; k < arms.size(); ++k) {
                if (!rng.Chance(0.6f))
                    continue;
                auto& a = arms[k];
                // The remainder joins the last arm back to the first and closes the ring.
                auto& b = arms[(k + 1) % arms.size()];
                // Ring 1 uses points 6 to 9 and ring 4 points 24 to 27, so the bands do not
                // overlap. The test that follows skips arms too short to hold the point.
                size_t idx = size_t(ring) * 6 + size_t(rng.Int(4));
                if (idx >= a.size() || idx >= b.size())
                    continue;
                Pt p = a[idx], q = b[idx];
                // The middle is pushed away from the impact by 16% of its distance, which bows the
                // break outwards. It serves as both control points of the curve.
                Pt mid{(p.x + q.x) * 0.5f + (p.x + q.x - 2 * c.x) * 0.08f,
                       (p.y + q.y) * 0.5f + (p.y + q.y - 2 * c.y) * 0.08f};
                DrawStroke(f,
                           Taper(Bezier(p, mid, mid, q, 12), rng.Range(0.8f, 1.6f),
                                 rng.Range(0.5f, 0.9f), 0.1f),
                           1.0f);
            }
        }
        // Crushed glass at the impact.
        for (int k = 0; k < 80; ++k)
            DrawDisc(f, c.x + rng.Normal() * 10.0f, c.y + rng.Normal() * 10.0f,
                     rng.Range(0.5f, 2.5f), 1.0f, 1.0f);
    }
    Scratches(f, rng, 40, 100.0f, 600.0f, 0.6f, 1.2f, 0.3f, 0.6f);
    Finish(f, 0.006f, 0.12f);
    return f;
}

Field Sandpaper(Rng& rng, int w, int h) {
    Field m = Mottle(w, h, 200.0f, 4, Seed32(rng));
    Field f(w, h);
    Specks(f, rng, 26000, 0.4f, 2.2f, 0.3f, 1.0f);
    // The mask is applied before the fine sand is added, so the clouds thin the grains while the
    // sand covers the whole sheet.
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] *= Smoothstep(0.3f, 0.7f, m.v[i]);
    Field sand = WhiteNoise(w, h, Seed32(rng));
    Levels(sand, 0.85f, 1.0f);
    AddInto(f, sand, 0.25f);
    Finish(f, 0.01f, 0.16f);
    return f;
}

Field StainedPaper(Rng& rng, int w, int h) {
    // Blotches of damp and age over the sheet, brightest at the handled edges.
    Field f = Warped(w, h, 520.0f, 2.0f, 6, Seed32(rng), 4);
    Levels(f, 0.5f, 0.85f, 1.5f);
    for (float& v : f.v)
        v *= 0.55f;
    // A second warped layer with a period of 160 against 520 adds small blots inside and between
    // the large ones.
    Field blot = Warped(w, h, 160.0f, 1.5f, 5, Seed32(rng), 3);
    Levels(blot, 0.6f, 0.85f, 1.2f);
    AddInto(f, blot, 0.22f);
    for (int i = 0; i < 3; ++i)
        Stain(f, rng, rng.Range(0.0f, float(w)), rng.Range(0.0f, float(h)),
              rng.Range(120.0f, 300.0f), 0.35f, 0.12f, 0.25f);
    Hairs(f, rng, 600, 15.0f, 70.0f, 1.0f, 0.15f, 0.45f);
    Specks(f, rng, 700, 0.4f, 2.0f, 0.3f, 0.8f);
    // The strongest edge wear of the recipes: about 0.13 at the middle of a side and 0.45 in the
    // corners.
    EdgeWear(f, 0.45f, 3.5f);
    Finish(f, 0.01f, 0.2f);
    return f;
}

Field Chalk(Rng& rng, int w, int h) {
    // The strokes are drawn into a field of their own, which later serves as the amount of chalk
    // pressed on each pixel.
    Field strokes(w, h);
    for (int i = 0; i < 14; ++i) {
        Pt p{rng.Range(0.0f, float(w)), rng.Range(0.0f, float(h))};
        auto path = RandomWalk(rng, p, rng.Range(0.0f, 2.0f * kPi), 10.0f, 30 + rng.Int(70), 0.01f);
        DrawStroke(strokes, Taper(path, rng.Range(30.0f, 75.0f), rng.Range(0.7f, 1.0f), 0.12f),
                   6.0f);
    }
    // Chalk catches only on the raised grain of the board.
    uint32_t s = Seed32(rng);
    Field tooth = Evaluate(w, h, 1, [=](float x, float y) {
        return 0.6f * HashUnit(int32_t(x), int32_t(y), s) +
               0.4f * ValueNoise(x / 3.0f, y / 3.0f, s + 1u);
    });
    Field f(w, h);
    // More chalk lowers the threshold: full coverage catches grain from 0.35 up, half coverage
    // from 0.525. Without a stroke the product is zero.
    for (size_t i = 0; i < f.v.size(); ++i)
        f.v[i] = strokes.v[i] * Smoothstep(0.7f - 0.35f * strokes.v[i], 0.85f, tooth.v[i]);
    Field dust = Mottle(w, h, 250.0f, 4, Seed32(rng));
    Levels(dust, 0.6f, 1.0f, 2.0f);
    AddInto(f, dust, 0.1f);
    Finish(f, 0.01f, 0.15f);
    return f;
}

Field TapeResidue(Rng& rng, int w, int h) {
    Field f(w, h);
    for (int i = 0; i < 7; ++i) {
        float cx = rng.Range(0.05f, 0.95f) * float(w), cy = rng.Range(0.05f, 0.95f) * float(h);
        float len = rng.Range(220.0f, 460.0f), wid = rng.Range(70.0f, 110.0f);
        // Half of the strips lie near horizontal and half near vertical, each tilted by up to 0.7
        // radians.
        float ang = rng.Range(-0.7f, 0.7f) + (rng.Chance(0.5f) ? kPi * 0.5f : 0.0f);
        float c = std::cos(ang), s = std::sin(ang);
        uint32_t seed = Seed32(rng);
        // Half the length plus the full width holds the strip at any angle, including the few
        // pixels by which a torn end sticks out.
        float reach = len * 0.5f + wid;
        int x0 = std::max(0, int(cx - reach)), x1 = std::min(w - 1, int(cx + reach));
        int y0 = std::max(0, int(cy - reach)), y1 = std::min(h - 1, int(cy + reach));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float dx = float(x) - cx, dy = float(y) - cy;
                float u = dx * c + dy * s, v = -dx * s + dy * c;
                // Torn ends: a zigzag edge; the long sides are straight.
                float tear = 8.0f * Fbm(v / 12.0f, u > 0 ? 1.0f : 5.0f, 3, seed);
                // du and dv are distances to the ends and the long sides, positive inside. The
                // tear is added to du alone and reads a different noise row at each end, so the
                // two ends differ.
                float du = len * 0.5f + tear - std::fabs(u);
                float dv = wid * 0.5f - std::fabs(v);
                float inside = Clamp01(std::min(du, dv) + 0.5f);
                if (inside <= 0.0f)
                    continue;
                // Glue and dirt collect along the border: the term is 1 at the edge and 0.37 six
                // pixels in.
                float edge = std::exp(-std::min(du, dv) / 6.0f);
                float glue = 0.25f + 0.35f * ValueNoise(u / 25.0f, v / 25.0f, seed + 1u);
                float dirt =
                    Smoothstep(0.6f, 0.9f, ValueNoise(u / 6.0f, v / 6.0f, seed + 2u)) * 0.3f;
                float val = inside * std::min(1.0f, glue + 0.8f * edge + dirt);
                float& d = f.At(x, y);
                if (val > d)
                    d = val;
            }
        }
    }
    Specks(f, rng, 500, 0.4f, 1.8f, 0.3f, 0.8f);
    Finish(f, 0.02f, 0.15f);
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
