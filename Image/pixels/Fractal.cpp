// Random numbers from the kernel's entropy source. Never seeded, so two runs
// give different sequences.
#include "Imager.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

namespace {
// Reads exactly n bytes of randomness: getrandom(2) first, /dev/urandom if the
// call is unavailable. Retries short reads and interruptions.
bool ReadRandomBytes(void* out, size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(p + got, n - got, 0);
        if (r > 0) {
            got += size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        break;
    }
    if (got == n)
        return true;
    if (FILE* f = std::fopen("/dev/urandom", "rb")) {
        got += std::fread(p + got, 1, n - got, f);
        std::fclose(f);
    }
    return got == n;
}
} // namespace

uint32_t RandomUInt32() {
    uint32_t v = 0;
    if (!ReadRandomBytes(&v, sizeof v)) {
        // No entropy source at all: fall back to a per-process counter mixed
        // with its address, so callers still get varying values.
        static uint32_t state = uint32_t(reinterpret_cast<uintptr_t>(&state)) ^ 0x9E3779B9u;
        state = state * 1664525u + 1013904223u;
        v = state;
    }
    return v;
}

float RandomFloat() {
    // Modulo 65535 (not 65536): 65535 evenly spaced values, 1.0 never occurs.
    uint32_t r = RandomUInt32() % 65535u;
    return float(r) / 65535.0f;
}
