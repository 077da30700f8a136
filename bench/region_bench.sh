#!/usr/bin/env bash
# The cost of `render --region` against the full-size render, whole commands,
# on a 6000 x 4000 JPEG, for every look: the whole render written as PNG, a
# 1000 x 700 region of its middle, and the same region at the top and at the
# bottom of the photo (a region's cost follows the rows it covers, not where
# they are). Each command runs RUNS times in rounds; medians of the wall time
# are shown, with the render stage alone as the tool's --verbose reports it
# ("rendered N ms": the region render, against a region of the whole photo).
#
# Usage: bench/region_bench.sh [BUILD_DIR]   (default build; needs kestrova-cli
#        and the generated resources there). RUNS=N (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
CLI=$BUILD/Cli/kestrova-cli
RES=$BUILD/share/kestrova
[ -x "$CLI" ] || { echo "region_bench: $CLI not built" >&2; exit 1; }
[ -d "$RES/Overlays" ] || { echo "region_bench: no generated resources in $RES" >&2; exit 1; }
source bench/workspace.sh
bench_photo big.jpg 6000x4000
"$CLI" render --look grunge -o warm.png --overwrite big.jpg >/dev/null
LOOKS=$("$CLI" looks --names | tr '\n' ' ')
python3 - "$CLI" "${RUNS:-5}" "$LOOKS" <<'PY'
import re, statistics, subprocess, sys, time
cli, runs, looks = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
cases = [("whole photo", None), ("whole photo as a region", "0,0,6000,4000"),
         ("1000 x 700, middle", "2500,1650,1000,700"), ("1000 x 700, top", "2500,0,1000,700"),
         ("1000 x 700, bottom", "2500,3300,1000,700")]
for look in looks:
    wall = {c: [] for c, _ in cases}
    stage = {c: [] for c, _ in cases}
    for _ in range(runs):
        for name, region in cases:
            argv = [cli, "render", "--look", look, "--verbose", "--overwrite", "-o", "out.png"]
            if region:
                argv += ["--region", region]
            t0 = time.perf_counter()
            p = subprocess.run(argv + ["big.jpg"], capture_output=True, text=True, check=True)
            wall[name].append((time.perf_counter() - t0) * 1000)
            m = re.search(r"rendered (\d+) ms", p.stderr)
            if m:
                stage[name].append(int(m.group(1)))
    print(f"{look}:")
    full = statistics.median(wall["whole photo"])
    full_stage = statistics.median(stage["whole photo as a region"])
    for name, _ in cases:
        w = statistics.median(wall[name])
        s = f"{statistics.median(stage[name]):6.0f} ms render ({statistics.median(stage[name]) / full_stage:4.2f})" if stage[name] else ""
        print(f"  {name:26s} {w:7.0f} ms wall ({w / full:4.2f} of the whole)  {s}")
PY
