#!/usr/bin/env bash
# Full-size renders of a 6000 x 4000 JPEG against the bare decode of the same
# file (`djpeg -outfile /dev/null`), whole processes side by side, and the
# spread of identical runs. Each round runs every command once, the order
# reversed every other round, so each pair meets the same load; wall time is
# taken around each process, CPU time (user + system) from wait4, and the load
# average is printed before every round. For each command: the median wall
# time and range, the median of the rounds' own ratios to the decode, and the
# slowest run divided by the median run (the spread); the peak memory is the
# median of the runs' largest resident set (wait4's ru_maxrss).
#
# Usage: bench/fullsize_bench.sh [BUILD_DIR]   (default build-bench; needs
#        kestrova-cli and the generated resources there).
#        RUNS=N rounds (default 15); BASE_CLI=path adds an older kestrova-cli
#        (the "before" rows); LOOKS="grunge pop-grunge" the looks;
#        OUT=dir where the renders are written (default the work folder, on
#        the disk that holds $TMPDIR); each render's last output is removed
#        before it runs (untimed), so no run pays for freeing the file it
#        would replace; REPLACE=1 keeps it, to be replaced. PHOTO=plain.jpg
#        the photo without its colour profile (default big.jpg, tagged with
#        the sample's Adobe RGB profile, which the renderer converts to sRGB
#        and djpeg does not).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build-bench}" && pwd)
CLI=$BUILD/Cli/kestrova-cli
RES=$BUILD/share/kestrova
[ -x "$CLI" ] || { echo "fullsize_bench: $CLI not built" >&2; exit 1; }
for tool in djpeg python3; do
  command -v "$tool" >/dev/null || { echo "fullsize_bench: $tool missing (scripts/deps.sh bench)" >&2; exit 1; }
done

source bench/workspace.sh

bench_photo big.jpg 6000x4000
"$IM" big.jpg +profile '*' -quality 92 plain.jpg
OUT=${OUT:-$WORK}
LOOKS=${LOOKS:-grunge pop-grunge}
# A first run makes the preset store, which no later run repeats.
"$CLI" render --look grunge --preview -o "$OUT/warm.jpg" --overwrite big.jpg >/dev/null

PHOTO=${PHOTO:-big.jpg} REPLACE=${REPLACE:-0} python3 - "$CLI" "${BASE_CLI:-}" "${RUNS:-15}" "$LOOKS" "$OUT" <<'PY'
import os, statistics, subprocess, sys, time
cli, base, runs, looks, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(), sys.argv[5]
photo = os.environ.get("PHOTO", "big.jpg")

replace = os.environ.get("REPLACE") == "1"

def run(argv):
    if not replace and "-o" in argv:
        try:
            os.remove(argv[argv.index("-o") + 1])
        except FileNotFoundError:
            pass
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        sys.exit(f"fullsize_bench: failed: {' '.join(argv)}\n{p.stderr.read().decode()}")
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024.0

commands = [("decode: djpeg -outfile /dev/null", ["djpeg", "-outfile", "/dev/null", photo])]
for look in looks:
    commands.append((f"kestrova-cli render --look {look}",
                     [cli, "render", "--look", look, "-o", f"{out}/{look}.jpg", "--overwrite", photo]))
    if base:
        commands.append((f"before: render --look {look}",
                         [base, "render", "--look", look, "-o", f"{out}/b-{look}.jpg", "--overwrite",
                          photo]))
walls = {name: [] for name, _ in commands}
cpus = {name: [] for name, _ in commands}
peaks = {name: [] for name, _ in commands}
ratios = {name: [] for name, _ in commands}
loads = []
for i in range(runs):
    load = os.getloadavg()
    loads.append(load[0])
    print(f"round {i + 1}: load average {' '.join(f'{x:.1f}' for x in load)}", flush=True)
    order = commands if i % 2 == 0 else commands[::-1]
    got = {}
    for name, argv in order:
        got[name] = run(argv)
        walls[name].append(got[name][0])
        cpus[name].append(got[name][1])
        peaks[name].append(got[name][2])
    floor = got[commands[0][0]][0]
    for name, _ in commands:
        ratios[name].append(got[name][0] / floor)
print(f"\n{photo}: {runs} rounds, {len(os.sched_getaffinity(0))} cores, output to {out}"
      f"{' (replacing)' if replace else ''}, "
      f"load average {min(loads):.1f}–{max(loads):.1f} (at the end "
      f"{' '.join(f'{x:.1f}' for x in os.getloadavg())})")
print("| command | wall (s), median (range) | CPU (s) | peak memory (MB) | ÷ decode, median of the rounds' ratios (range) | slowest ÷ median |")
print("|---|---|---|---|---|---|")
for name, _ in commands:
    w, r = walls[name], ratios[name]
    m = statistics.median(w)
    print(f"| {name} | {m:.3f} ({min(w):.3f}–{max(w):.3f}) | {statistics.median(cpus[name]):.2f} | "
          f"{statistics.median(peaks[name]):.0f} | "
          f"{statistics.median(r):.2f} ({min(r):.2f}–{max(r):.2f}) | {max(w) / m:.2f} |")
PY
