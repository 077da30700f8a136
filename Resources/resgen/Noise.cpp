/*
 * Procedural noise built by hashing integer lattice corners, so a value depends on nothing but the
 * coordinates, the seed and the shape parameters. ValueNoise blends corner values, GradientNoise
 * blends corner slopes, and Fbm and Ridged stack octaves of the latter. Worley instead searches
 * the nine cells around the sample for the closest jittered points.
 */
#include "Noise.h"

namespace resgen {
namespace {

// The quintic has zero first and second derivatives at 0 and 1, so neighbouring cells join without
// visible creases.
inline float Fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float Grad(int32_t ix, int32_t iy, uint32_t seed, float dx, float dy) {
    // Eight directions of equal length keep the noise isotropic enough.
    static const float gx[8] = {1.0f,       -1.0f,       0.0f,       0.0f,
                                0.7071068f, -0.7071068f, 0.7071068f, -0.7071068f};
    static const float gy[8] = {0.0f,       0.0f,       1.0f,        -1.0f,
                                0.7071068f, 0.7071068f, -0.7071068f, -0.7071068f};
    uint32_t h = Hash2(ix, iy, seed) & 7u;
    return gx[h] * dx + gy[h] * dy;
}

} // namespace

float ValueNoise(float x, float y, uint32_t seed) {
    // floor rather than a cast keeps negative coordinates in the right cell: x = -0.25 gives cell
    // -1 and tx = 0.75.
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    float tx = x - fx, ty = y - fy;
    float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    float a = HashUnit(ix, iy, seed), b = HashUnit(ix + 1, iy, seed);
    float c = HashUnit(ix, iy + 1, seed), d = HashUnit(ix + 1, iy + 1, seed);
    return Lerp(Lerp(a, b, sx), Lerp(c, d, sx), sy);
}

float GradientNoise(float x, float y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    float tx = x - fx, ty = y - fy;
    float u = Fade(tx), v = Fade(ty);
    float a = Grad(ix, iy, seed, tx, ty);
    float b = Grad(ix + 1, iy, seed, tx - 1.0f, ty);
    float c = Grad(ix, iy + 1, seed, tx, ty - 1.0f);
    float d = Grad(ix + 1, iy + 1, seed, tx - 1.0f, ty - 1.0f);
    // At a cell centre four diagonal gradients can each give 0.7071, so this factor brings the
    // peak to about 1.
    return Lerp(Lerp(a, b, u), Lerp(c, d, u), v) * 1.4142135f;
}

float Fbm(float x, float y, int octaves, uint32_t seed, float lacunarity, float gain) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * GradientNoise(x, y, seed + uint32_t(o) * 1013u);
        norm += amp;
        amp *= gain;
        // A rotation between octaves hides the lattice's axes.
        float nx = x * 0.8f - y * 0.6f;
        float ny = x * 0.6f + y * 0.8f;
        x = nx * lacunarity + 17.3f;
        y = ny * lacunarity + 5.1f;
    }
    // Dividing by the summed amplitudes keeps the range for any octave count from 1 up; three
    // octaves at gain 0.5 divide by 1.75.
    return sum / norm;
}

float Ridged(float x, float y, int octaves, uint32_t seed, float lacunarity, float gain) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f, weight = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        float n = 1.0f - std::fabs(GradientNoise(x, y, seed + uint32_t(o) * 7919u));
        n = n * n * weight;
        // The next octave is damped where this one is low: noise of 0.5 gives n = 0.25 and a
        // weight of 0.5.
        weight = Clamp01(n * 2.0f);
        sum += amp * n;
        norm += amp;
        amp *= gain;
        float nx = x * 0.8f - y * 0.6f;
        float ny = x * 0.6f + y * 0.8f;
        x = nx * lacunarity + 3.7f;
        y = ny * lacunarity + 11.9f;
    }
    return sum / norm;
}

Cell Worley(float x, float y, uint32_t seed, float jitter) {
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    float best1 = 1e9f, best2 = 1e9f;
    int32_t bx = 0, by = 0;
    // Squared distances in the search; two square roots at the end.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int32_t cx = ix + dx, cy = iy + dy;
            uint32_t h = Hash2(cx, cy, seed);
            // The two hash halves place the point; with jitter up to 1 it stays inside its own
            // cell.
            float px = float(cx) + 0.5f + jitter * (float(h & 0xFFFFu) * (1.0f / 65535.0f) - 0.5f);
            float py = float(cy) + 0.5f + jitter * (float(h >> 16) * (1.0f / 65535.0f) - 0.5f);
            float ddx = px - x, ddy = py - y;
            float d = ddx * ddx + ddy * ddy;
            if (d < best1) {
                best2 = best1;
                best1 = d;
                bx = cx;
                by = cy;
            } else if (d < best2) {
                best2 = d;
            }
        }
    }
    // f2 - f1 falls to zero on cell borders. The id uses another seed so that it does not follow
    // the point's position.
    return Cell{std::sqrt(best1), std::sqrt(best2), Hash2(bx, by, seed ^ 0xA5A5A5A5u)};
}

} // namespace resgen
