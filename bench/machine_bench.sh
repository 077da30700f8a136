#!/usr/bin/env bash
# What the machine gives a batch: the same small programs on one core alone
# and then on every core at once, each pinned (taskset) to its own core.
#   - arithmetic: a loop of multiplies and shifts in registers (no memory), so
#     a slowdown on all cores is clock speed or a shared core;
#   - memory: copying one 48 MB block to another 20 times (a 12 MP photo's
#     pixels), so a slowdown on all cores is the shared cache and memory bus.
# Prints each program's time alone and the median and range with every core
# busy. A batch of photos is mostly the second kind of work between the
# decoder, the render and the encoder.
#
# Usage: bench/machine_bench.sh   (needs a C compiler and taskset)
set -euo pipefail
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cat >arith.c <<'EOF'
#include <stdint.h>
#include <stdio.h>
#include <time.h>
int main(void) {
    struct timespec a, b;
    uint64_t x = 1;
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (long i = 0; i < 400000000L; i++) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        x ^= x >> 13;
    }
    clock_gettime(CLOCK_MONOTONIC, &b);
    printf("%.3f %d\n", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, (int)(x & 1));
    return 0;
}
EOF
cat >memory.c <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
int main(void) {
    const size_t n = (size_t)48 << 20;
    char *a = malloc(n), *b = malloc(n);
    if (!a || !b)
        return 1;
    memset(a, 1, n);
    memset(b, 2, n);
    struct timespec s, e;
    clock_gettime(CLOCK_MONOTONIC, &s);
    for (int i = 0; i < 20; i++) {
        memcpy(b, a, n);
        a[i] = b[n - 1 - i];
    }
    clock_gettime(CLOCK_MONOTONIC, &e);
    printf("%.3f %d\n", (e.tv_sec - s.tv_sec) + (e.tv_nsec - s.tv_nsec) / 1e9, a[5]);
    return 0;
}
EOF
cc -O2 arith.c -o arith
cc -O2 memory.c -o memory
cores=$(nproc)
echo "nproc $cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for prog in arith memory; do
  alone=$(taskset -c 0 ./$prog | cut -d' ' -f1)
  for c in $(seq 0 $((cores - 1))); do taskset -c "$c" ./$prog >"out.$prog.$c" & done
  wait
  cut -d' ' -f1 out."$prog".* | sort -n | awk -v p="$prog" -v alone="$alone" -v n="$cores" '
    { t[NR] = $1 }
    END {
      m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%-7s alone %.3f s; on all %d cores median %.3f s (%.3f-%.3f), %.2fx alone\n",
             p, alone, n, m, t[1], t[NR], m / alone
    }'
done
