#!/usr/bin/env bash
# `kestrova-cli render --preview` of a 6000 x 4000 JPEG against the bare decode
# of the same file (`djpeg -outfile /dev/null`), whole processes side by side.
# Each round runs every command once, the order reversed every other round, so
# each pair meets the same load; wall time is taken around each process (run
# under /usr/bin/time -v, which gives its peak resident memory), and the load average is printed before every round.
# Medians are shown, with each command's median ratio to the decode.
#
# Usage: bench/preview_bench.sh [BUILD_DIR]   (default build-bench; needs
#        kestrova-cli and the generated resources there).
#        RUNS=N rounds (default 11); BASE_CLI=path adds an older kestrova-cli
#        (the "before" rows); LOOK=name the look (default grunge);
#        PHOTO=plain.jpg the photo without its colour profile (default big.jpg,
#        tagged with the sample's Adobe RGB profile).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build-bench}" && pwd)
CLI=$BUILD/Cli/kestrova-cli
RES=$BUILD/share/kestrova
[ -x "$CLI" ] || { echo "preview_bench: $CLI not built" >&2; exit 1; }
for tool in djpeg python3; do
  command -v "$tool" >/dev/null || { echo "preview_bench: $tool missing (scripts/deps.sh bench)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "preview_bench: /usr/bin/time missing (package time)" >&2; exit 1; }

source bench/workspace.sh

bench_photo big.jpg 6000x4000
# The same photo without its colour profile (the sample's Adobe RGB, which the
# renderer converts to sRGB as it decodes and djpeg does not).
"$IM" big.jpg +profile '*' -quality 92 plain.jpg
LOOK=${LOOK:-grunge}
# A first run makes the preset store, which no later run repeats.
"$CLI" render --look "$LOOK" --preview -o warm.jpg --overwrite big.jpg >/dev/null

PHOTO=${PHOTO:-big.jpg} python3 - "$CLI" "${BASE_CLI:-}" "${RUNS:-11}" "$LOOK" <<'PY'
import os, re, statistics, subprocess, sys, time
cli, base, runs, look = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def run(argv):
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit(f"preview_bench: failed: {' '.join(argv)}\n{p.stderr}")
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr).group(1))
    return wall, rss / 1024

photo = os.environ.get("PHOTO", "big.jpg")
commands = [("decode: djpeg -outfile /dev/null", ["djpeg", "-outfile", "/dev/null", photo]),
            (f"kestrova-cli render --look {look} --preview",
             [cli, "render", "--look", look, "--preview", "-o", "p.jpg", "--overwrite", photo])]
if base:
    commands.append((f"before: render --look {look} --preview",
                     [base, "render", "--look", look, "--preview", "-o", "b.jpg", "--overwrite",
                      photo]))
walls = {name: [] for name, _ in commands}
rsss = {name: [] for name, _ in commands}
ratios = {name: [] for name, _ in commands}
for i in range(runs):
    print(f"round {i + 1}: load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}",
          flush=True)
    order = commands if i % 2 == 0 else commands[::-1]
    got = {}
    for name, argv in order:
        got[name] = run(argv)
        walls[name].append(got[name][0])
        rsss[name].append(got[name][1])
    floor = got[commands[0][0]][0]
    for name, _ in commands:
        ratios[name].append(got[name][0] / floor)
print(f"\n{photo}: {runs} rounds, {len(os.sched_getaffinity(0))} cores, "
      f"load average at the end {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
print("| command | wall (s), median (range) | ÷ decode, median of the rounds' ratios (range) | peak RSS (MB) |")
print("|---|---|---|---|")
for name, _ in commands:
    w, r = walls[name], ratios[name]
    print(f"| {name} | {statistics.median(w):.3f} ({min(w):.3f}–{max(w):.3f}) | "
          f"{statistics.median(r):.2f} ({min(r):.2f}–{max(r):.2f}) | "
          f"{statistics.median(rsss[name]):.0f} |")
PY
