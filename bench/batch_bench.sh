#!/usr/bin/env bash
# How a batch scales with the cores: 32 photos of 12 megapixels (4243 x 2829,
# a JPEG at quality 92 as cameras write) rendered with one look by one
# `kestrova-cli render` process pinned (taskset) to the first N cores, for N
# in 1, 2, 4, 8 and all. Scaling is the one-core wall time over N times the
# N-core wall time (1.0 = linear). With BASE_CLI, an older kestrova-cli runs
# the same batch right after each run of this one, in rounds that alternate
# which goes first, so both meet the same load.
#
# Each run's wall time, CPU time (user + system) and page faults come from
# wait4(); the load average is read before every run. Medians are shown.
#
# Beside it runs the codec floor's batch: the same 32 photos, each through its
# own `djpeg | cjpeg -quality 100 -sample 1x1` pipeline, at most N pipelines
# at once (xargs -P N) on the same N cores. Those processes share nothing but
# the machine, so their scaling is what the machine itself allows a batch of
# independent single-threaded jobs (its shared cache and memory bandwidth,
# other users' load, and whole photos left over when 32 is not a multiple of N).
#
# Usage: bench/batch_bench.sh [BUILD_DIR]   (default build; needs kestrova-cli
#        and the generated resources there).
#        ROUNDS=N (default 3), LOOK=name (default grunge), CORES="1 2 4 8"
#        (the list; all cores are always added), BASE_CLI=path for A/B,
#        BATCH_PHOTO=file.jpg to use a photo of your own (any size),
#        PHOTOS=N for another number of photos than 32 (a multiple of the
#        cores gives every core whole photos).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
CLI=$BUILD/Cli/kestrova-cli
RES=$BUILD/share/kestrova
[ -x "$CLI" ] || { echo "batch_bench: $CLI not built" >&2; exit 1; }
[ -f "$RES/Overlays/Overlay_13.jpg" ] || { echo "batch_bench: no generated resources in $RES" >&2; exit 1; }
if [ -n "${BASE_CLI:-}" ] && [ ! -x "$BASE_CLI" ]; then
  echo "batch_bench: BASE_CLI $BASE_CLI is not an executable" >&2
  exit 1
fi
for tool in taskset python3 djpeg cjpeg xargs; do
  command -v "$tool" >/dev/null || { echo "batch_bench: $tool missing (scripts/deps.sh bench)" >&2; exit 1; }
done

source bench/workspace.sh

if [ -n "${BATCH_PHOTO:-}" ]; then
  cp "$BATCH_PHOTO" mid.jpg
else
  bench_photo mid.jpg 4243x2829
fi
mkdir -p batch out base-out floor-out
for i in $(seq 1 "${PHOTOS:-32}"); do cp mid.jpg "batch/photo$(printf %02d "$i").jpg"; done
# A first run of each binary makes its preset store (copied once, never again).
"$CLI" render --look "${LOOK:-grunge}" --out-dir out --overwrite batch/photo01.jpg >/dev/null
[ -z "${BASE_CLI:-}" ] || "$BASE_CLI" render --look "${LOOK:-grunge}" --out-dir base-out --overwrite batch/photo01.jpg >/dev/null

python3 - "$CLI" "${BASE_CLI:-}" "${ROUNDS:-3}" "${LOOK:-grunge}" "${CORES:-1 2 4 8}" <<'EOF'
import os, statistics, subprocess, sys
import time
cli, base, rounds, look, cores_list = sys.argv[1:]
rounds = int(rounds)
cores = len(os.sched_getaffinity(0))
first = sorted(os.sched_getaffinity(0))
counts = sorted({int(n) for n in cores_list.split() if 0 < int(n) < cores} | {cores})
photos = sorted(os.path.join("batch", f) for f in os.listdir("batch"))

# The floor's pipelines, N at a time: each photo to floor-out/<name>.
FLOOR = "codec floor"
floor_job = 'djpeg "$1" | cjpeg -quality 100 -sample 1x1 > "floor-out/${1##*/}"'

def run(binary, out, n):
    pin = ["taskset", "-c", ",".join(str(c) for c in first[:n])]
    if binary == FLOOR:
        argv = pin + ["xargs", "-P", str(n), "-n", "1", "sh", "-c", floor_job, "floor"]
    else:
        argv = pin + [binary, "render", "--look", look, "--out-dir", out, "--overwrite"] + photos
    load = os.getloadavg()[0]
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.PIPE if binary == FLOOR else subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if binary == FLOOR:
        p.stdin.write("".join(f + "\n" for f in photos).encode())
        p.stdin.close()
    err = p.stderr.read()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        sys.exit(f"batch_bench: failed: {' '.join(argv)}\n{err.decode(errors='replace')}")
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_stime, ru.ru_minflt, load

builds = ([("this build", cli, "out")] + ([("before", base, "base-out")] if base else [])
          + [(FLOOR, FLOOR, "floor-out")])
results = {(name, n): [] for name, _, _ in builds for n in counts}
for r in range(rounds):
    for n in counts:
        order = builds if (r + n) % 2 == 0 else builds[::-1]
        for name, binary, out in order:
            results[(name, n)].append(run(binary, out, n))

print(f"Batch of {len(photos)} photos, {look}, taskset to the first N of {cores} cores, "
      f"medians of {rounds} rounds (the builds alternating, the codec floor's batch among them):\n")
print("| build | cores | wall (s) | CPU (s) | system (s) | page faults | photos per second "
      "| scaling vs 1 core | load before (range) |")
print("|---|---|---|---|---|---|---|---|---|")
for name, _, _ in builds:
    one = statistics.median(x[0] for x in results[(name, counts[0])]) * counts[0]
    for n in counts:
        xs = results[(name, n)]
        w = statistics.median(x[0] for x in xs)
        print(f"| {name} | {n} | {w:.2f} ({min(x[0] for x in xs):.2f}–{max(x[0] for x in xs):.2f}) "
              f"| {statistics.median(x[1] for x in xs):.1f} | {statistics.median(x[2] for x in xs):.2f} "
              f"| {statistics.median(x[3] for x in xs):.0f} | {len(photos) / w:.2f} | {one / w / n:.2f} "
              f"| {min(x[4] for x in xs):.1f}–{max(x[4] for x in xs):.1f} |")
EOF
