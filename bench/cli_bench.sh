#!/usr/bin/env bash
# The command-line renderer as a user runs it, whole processes, side by side
# with its peers on the same 6000 x 4000 JPEG:
#   (a) the codec floor: djpeg | cjpeg -quality 100 -sample 1x1 (no chroma
#       subsampling, as kestrova writes at quality 1.0), and with cjpeg's
#       default 4:2:0;
#   (b) a libvips pipeline of the same shape as a look (bench/vips_pipeline.c);
#   (c) an ImageMagick command of comparable work (sepia tone, two stretched
#       textures multiplied and screened over the photo).
# The commands run in rounds, one after another within a round, so that every
# pair meets the same load; each run's wall time, CPU time (user + system of
# the process and its children) and peak resident memory are taken from
# wait4(). Medians are shown, with the load average before and after.
# Then a batch of 32 photos of 12 megapixels on 1, 2, 4, 8 and all cores
# (taskset), with its scaling against one core (bench/batch_bench.sh measures
# the batch alone, against an older build when given one).
#
# Usage: bench/cli_bench.sh [BUILD_DIR]   (default build-bench; needs kestrova-cli,
#        bench/vips_pipeline and the generated resources there).
#        RUNS=N rounds of the single-photo commands (default 7), BATCH_RUNS=N
#        (default 2); BASE_CLI=path adds an older kestrova-cli's Grunge, Bleach
#        and Pop Grunge to every round (A/B pairs); SKIP_BATCH=1 leaves out the batch.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build-bench}" && pwd)
CLI=$BUILD/Cli/kestrova-cli
VIPS=$BUILD/bench/vips_pipeline
RES=$BUILD/share/kestrova
[ -x "$CLI" ] || { echo "cli_bench: $CLI not built" >&2; exit 1; }
[ -x "$VIPS" ] || { echo "cli_bench: $VIPS not built (libvips-dev: scripts/deps.sh bench)" >&2; exit 1; }
[ -f "$RES/Overlays/Overlay_13.jpg" ] || { echo "cli_bench: no generated resources in $RES" >&2; exit 1; }
for tool in djpeg cjpeg taskset python3; do
  command -v "$tool" >/dev/null || { echo "cli_bench: $tool missing (scripts/deps.sh bench)" >&2; exit 1; }
done

source bench/workspace.sh

# A 6000 x 4000 photo with detail everywhere (an enlarged sample plus noise).
bench_photo big.jpg 6000x4000
"$IM" big.jpg -resize '4243x2829!' -quality 92 mid.jpg
mkdir -p batch out
for i in $(seq -w 1 32); do cp mid.jpg "batch/photo$i.jpg"; done
TEX1=$RES/Overlays/Overlay_13.jpg
TEX2=$RES/Overlays/Overlay_63.jpg
BORDER=$RES/Borders/Border_01.png
# The CLI runs once first so that its preset store exists (a first run copies
# the factory presets, which no later run repeats).
"$CLI" render --look grunge -o warm.jpg --overwrite big.jpg >/dev/null

# Every look the renderer has, from its own registry.
LOOKS=$("$CLI" looks --names | tr '\n' ' ')
python3 - "$CLI" "$VIPS" "$IM" "$TEX1" "$TEX2" "$BORDER" "${BASE_CLI:-}" "${RUNS:-7}" \
  "${BATCH_RUNS:-2}" "${SKIP_BATCH:-}" "$LOOKS" <<'EOF'
import os, statistics, subprocess, sys, time
cli, vips, im, tex1, tex2, border, base, runs, batch_runs, skip_batch, looks = sys.argv[1:]
runs, batch_runs = int(runs), int(batch_runs)
cores = len(os.sched_getaffinity(0))

def run(argv):
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        sys.exit(f"cli_bench: failed: {' '.join(argv)}")
    # ru_maxrss is the largest single process of the tree (KiB).
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss

sh = lambda s: ["sh", "-c", s]
commands = [
    ("floor: djpeg | cjpeg -quality 100 -sample 1x1", sh("djpeg big.jpg | cjpeg -quality 100 -sample 1x1 > f11.jpg")),
    ("floor: djpeg | cjpeg -quality 100 (4:2:0)", sh("djpeg big.jpg | cjpeg -quality 100 > f.jpg")),
    ("libvips pipeline (bench/vips_pipeline.c)", [vips, "big.jpg", "v.jpg", tex1, tex2, border]),
]
for look in looks.split():
    commands.append((f"kestrova-cli render --look {look}", [cli, "render", "--look", look, "-o", f"{look}.jpg", "--overwrite", "big.jpg"]))
    if base:
        commands.append((f"before: render --look {look}", [base, "render", "--look", look, "-o", f"b-{look}.jpg", "--overwrite", "big.jpg"]))
magick = ("ImageMagick sepia + multiply + screen",
          [im, "big.jpg", "-sepia-tone", "80%", "(", tex1, "-resize", "6000x4000!", ")", "-compose", "multiply",
           "-composite", "(", tex2, "-resize", "6000x4000!", ")", "-compose", "screen", "-composite",
           "-quality", "100", "m.jpg"])

results = {name: [] for name, _ in commands + [magick]}
load_before = os.getloadavg()
for r in range(runs):
    order = commands if r % 2 == 0 else commands[::-1]  # alternate the order too
    for name, argv in order:
        results[name].append(run(argv))
    if r < 2:  # ImageMagick takes many seconds: two rounds are enough
        results[magick[0]].append(run(magick[1]))
load_after = os.getloadavg()

def med(name, i):
    return statistics.median(x[i] for x in results[name])
floor = "floor: djpeg | cjpeg -quality 100 -sample 1x1"
vname = "libvips pipeline (bench/vips_pipeline.c)"
print(f"6000 x 4000 JPEG to JPEG, whole processes, medians of {runs} alternating rounds "
      f"(ImageMagick: 2), {cores} cores; load average {load_before[0]:.1f} before, {load_after[0]:.1f} after.\n")
print("| command | wall (s) | CPU (s) | wall vs floor | CPU vs floor | wall vs libvips | peak RSS (MB) |")
print("|---|---|---|---|---|---|---|")
for name in results:
    w, c, m = med(name, 0), med(name, 1), med(name, 2) * 1024 / 1e6
    print(f"| {name.replace('|', chr(92) + '|')} | {w:.3f} ({min(x[0] for x in results[name]):.3f}–{max(x[0] for x in results[name]):.3f}) "
          f"| {c:.2f} | {w / med(floor, 0):.2f}x | {c / med(floor, 1):.2f}x | {w / med(vname, 0):.2f}x | {m:.0f} |")

if skip_batch:
    sys.exit(0)
print("\nBatch of 32 photos of 4243 x 2829 (12 MP), Grunge, default --jobs, taskset to the first N cores:\n")
print("| cores | wall (s) | CPU (s) | photos per second | scaling vs 1 core (1.0 = linear) | load before |")
print("|---|---|---|---|---|---|")
photos = sorted(os.path.join("batch", f) for f in os.listdir("batch"))
one = None
for n in sorted({n for n in [1, 2, 4, 8] if n < cores} | {cores}):
    load = os.getloadavg()[0]
    times = [run(["taskset", "-c", f"0-{n - 1}", cli, "render", "--look", "grunge", "--out-dir", "out",
                  "--overwrite"] + photos) for _ in range(batch_runs)]
    w = statistics.median(t[0] for t in times)
    c = statistics.median(t[1] for t in times)
    one = one or w
    print(f"| {n} | {w:.2f} | {c:.1f} | {32 / w:.2f} | {one / w / n:.2f} | {load:.1f} |")
EOF
