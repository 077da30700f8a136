#!/usr/bin/env bash
# N first runs of kestrova-cli render started at once on one shared, fresh
# home (a cluster's first batch after an upgrade: every one of them finds the
# factory presets not yet copied and the version not yet stored), and then N
# more on the home they left (warm). Each run renders one small photo. Times
# the whole group from the first start to the last exit, for BASE_CLI (when
# given) and this build side by side, alternating, with the load average
# before and after each group.
#
# Usage: bench/first_run_bench.sh [BUILD_DIR]   (default build; N=runs at once,
#        default 300; RUNS=rounds, default 2; BASE_CLI=another kestrova-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CLI=$PWD/$BUILD/Cli/kestrova-cli
RES=$PWD/$BUILD/share/kestrova
N=${N:-300}
RUNS=${RUNS:-2}
[ -x "$CLI" ] || { echo "first_run_bench: $CLI not built" >&2; exit 1; }

source bench/workspace.sh
bench_photo photo.jpg 96x64

load() { cut -d' ' -f1 /proc/loadavg; }
seconds() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f} s')" "$1" "$2"; }

# group CLI HOME: N renders at once with CLI on HOME; fails unless all wrote.
group() {
  local cli=$1 home=$2 pids=() failed=0
  rm -rf out && mkdir out
  for i in $(seq 1 "$N"); do
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config KESTROVA_THREADS=1 \
      "$cli" render -o "out/$i.jpg" photo.jpg >/dev/null 2>>errors &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
  [ "$failed" -eq 0 ] && [ "$(ls out | wc -l)" -eq "$N" ] ||
    { echo "first_run_bench: $failed of $N runs failed:" >&2; head -5 errors >&2; exit 1; }
}

cand=("$CLI")
[ -n "${BASE_CLI:-}" ] && cand=("$BASE_CLI" "$CLI")
echo "$N runs at once, one 96 x 64 photo each; $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
for run in $(seq 1 "$RUNS"); do
  for cli in "${cand[@]}"; do
    name=this; [ "$cli" = "${BASE_CLI:-}" ] && name=base
    home=$WORK/home-$run-$name
    mkdir -p "$home"
    for kind in fresh warm; do
      before=$(load); t0=$(seconds)
      group "$cli" "$home"
      t1=$(seconds)
      printf 'round %s, %-4s %-5s home: %9s  (load %s -> %s)\n' "$run" "$name" "$kind" \
        "$(elapsed "$t0" "$t1")" "$before" "$(load)"
    done
  done
done
