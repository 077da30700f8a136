#!/usr/bin/env bash
# A full-size render of a 6000 x 4000 JPEG saved as JPEG and as each other
# format the renderer writes (PNG, TIFF with LZW, WebP, AVIF), whole processes
# side by side in alternating rounds, with each command's wall and CPU time
# (user + system, from wait4) over the JPEG's of the same round, the file
# sizes, and the load before and after.
# Usage: bench/save_bench.sh [BUILD_DIR]   (default build-bench)
#        RUNS=N rounds (default 9), LOOKS="grunge pop-grunge" (default: every look),
#        FORMATS="png webp" (default: png tif webp avif),
#        BASE_CLI=path adds an older kestrova-cli's PNG and TIFF saves to every round.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build-bench}" && pwd)
CLI=$BUILD/Cli/kestrova-cli
RES=$BUILD/share/kestrova
[ -x "$CLI" ] || { echo "save_bench: $CLI not built" >&2; exit 1; }
[ -f "$RES/Overlays/Overlay_13.jpg" ] || { echo "save_bench: no generated resources in $RES" >&2; exit 1; }
source bench/workspace.sh
bench_photo big.jpg 6000x4000
"$CLI" render --look grunge -o warm.jpg --overwrite big.jpg >/dev/null
LOOKS=${LOOKS:-$("$CLI" looks --names | tr '\n' ' ')}
python3 - "$CLI" "${BASE_CLI:-}" "${RUNS:-9}" "$LOOKS" "${FORMATS:-png tif webp avif}" <<'PY'
import os, statistics, subprocess, sys, time
cli, base, runs, looks = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split()
formats = ["jpg"] + sys.argv[5].split()

def run(argv):
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        sys.exit(f"save_bench: failed: {' '.join(argv)}")
    return wall, ru.ru_utime + ru.ru_stime

binaries = [("now", cli)] + ([("before", base)] if base else [])
load_before = os.getloadavg()
for look in looks:
    cmds = []
    for tag, exe in binaries:
        for ext in formats:
            if tag != "now" and ext not in ("png", "tif"):
                continue
            cmds.append((tag, ext, [exe, "render", "--look", look, "-o", f"{tag}-{look}.{ext}", "--overwrite", "big.jpg"]))
    times = {(t, e): [] for t, e, _ in cmds}
    for r in range(runs):
        for t, e, argv in (cmds if r % 2 == 0 else cmds[::-1]):
            times[(t, e)].append(run(argv))
    jw = [x[0] for x in times[("now", "jpg")]]
    jc = [x[1] for x in times[("now", "jpg")]]
    print(f"\n{look}: JPEG save {statistics.median(jw):.3f} s wall, {statistics.median(jc):.2f} s CPU "
          f"({os.path.getsize(f'now-{look}.jpg')} bytes)")
    print("| build | format | wall (s) | CPU (s) | wall ÷ JPEG (median, range over rounds) | CPU ÷ JPEG | file (bytes) |")
    print("|---|---|---|---|---|---|---|")
    for t, e, _ in cmds:
        if e == "jpg":
            continue
        w = [x[0] for x in times[(t, e)]]
        c = [x[1] for x in times[(t, e)]]
        rw = sorted(a / b for a, b in zip(w, jw))
        rc = sorted(a / b for a, b in zip(c, jc))
        print(f"| {t} | {e} | {statistics.median(w):.3f} | {statistics.median(c):.2f} | "
              f"{statistics.median(rw):.2f} ({rw[0]:.2f}–{rw[-1]:.2f}) | {statistics.median(rc):.2f} | "
              f"{os.path.getsize(f'{t}-{look}.{e}')} |")
load_after = os.getloadavg()
print(f"\n{runs} alternating rounds, {len(os.sched_getaffinity(0))} cores; "
      f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after.")
PY
