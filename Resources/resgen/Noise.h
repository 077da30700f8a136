// Deterministic random numbers and procedural noise for the resource generator.
//
// Everything here is a pure function of its arguments and a seed: no global
// state, no system randomness, so the same build writes the same bytes on any
// machine and with any number of threads.
#pragma once

#include <cmath>
#include <cstdint>

namespace resgen {

// splitmix64: a small, well-mixed sequence for drawing shapes and positions.
class Rng {
  public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float uniform() { return float(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * uniform(); }
    int Int(int n) { return int(next() % uint64_t(n)); }
    bool chance(float p) { return uniform() < p; }
    // Approximately normal (sum of four uniforms), mean 0, deviation 1.
    float normal() {
        float s = uniform() + uniform() + uniform() + uniform();
        return (s - 2.0f) * 1.7320508f;
    }
    // A derived generator for an independent sub-task.
    Rng fork() { return Rng(next()); }

  private:
    uint64_t m_state;
};

// Integer lattice hash (two coordinates and a seed) to 32 bits.
inline uint32_t Hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
// Hash to [0, 1).
inline float HashUnit(int32_t x, int32_t y, uint32_t seed) {
    return float(Hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// Smooth value noise in [0, 1], lattice spacing 1.
float ValueNoise(float x, float y, uint32_t seed);
// Gradient noise in about [-1, 1], lattice spacing 1.
float GradientNoise(float x, float y, uint32_t seed);

// Fractal sum of gradient noise, normalised to about [-1, 1].
float Fbm(float x, float y, int octaves, uint32_t seed, float lacunarity = 2.0f, float gain = 0.5f);
// Ridged fractal: sharp crests where the noise crosses zero, in [0, 1].
float Ridged(float x, float y, int octaves, uint32_t seed, float lacunarity = 2.0f,
             float gain = 0.5f);

// Cellular (Worley) noise: distances to the nearest and second-nearest feature
// point (one per unit cell, jittered), and a hash of the nearest cell.
struct Cell {
    float f1;
    float f2;
    uint32_t id;
};
Cell Worley(float x, float y, uint32_t seed, float jitter = 1.0f);

inline float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float Smoothstep(float a, float b, float v) {
    float t = Clamp01((v - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace resgen
