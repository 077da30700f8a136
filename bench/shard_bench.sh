#!/usr/bin/env bash
# A 64-photo batch rendered two ways on 16 cores: one kestrova-cli process with
# all 16 cores, and four shard processes (--shard K/4) of 4 cores each (taskset),
# as four machines of a job engine would run it. Prints photos per second for
# both, and the load average before and after each run.
#
# Usage: bench/shard_bench.sh [BUILD_DIR]   (default build; RUNS=N timing runs, default 2;
#        SIZE=WxH of the photos, default 4000x3000, 12 megapixels)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CLI=$PWD/$BUILD/Cli/kestrova-cli
RES=$PWD/$BUILD/share/kestrova
RUNS=${RUNS:-2}
SIZE=${SIZE:-4000x3000}
[ -x "$CLI" ] || { echo "shard_bench: $CLI not built" >&2; exit 1; }
[ "$(nproc)" -ge 16 ] || { echo "shard_bench: needs 16 cores, this machine has $(nproc)" >&2; exit 1; }

source bench/workspace.sh
mkdir photos
bench_photo base.jpg "$SIZE"
for i in $(seq -w 1 64); do cp base.jpg "photos/photo$i.jpg"; done
find photos -name '*.jpg' -print0 > list

load() { cut -d' ' -f1 /proc/loadavg; }
seconds() { date +%s.%N; }
rate() { python3 -c "import sys; print(f'{64 / (float(sys.argv[2]) - float(sys.argv[1])):.2f}')" "$1" "$2"; }

echo "photos: 64 x ${SIZE}, look grunge; $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
for run in $(seq 1 "$RUNS"); do
  rm -rf out && mkdir out
  before=$(load); t0=$(seconds)
  taskset -c 0-15 "$CLI" render --look grunge --inputs-from list -0 --out-dir out >/dev/null
  t1=$(seconds)
  echo "run $run: one process, 16 cores:       $(rate "$t0" "$t1") photos/s  (load $before -> $(load))"
  [ "$(ls out | wc -l)" -eq 64 ] || { echo "shard_bench: one process wrote $(ls out | wc -l) of 64" >&2; exit 1; }

  rm -rf out && mkdir out
  before=$(load); t0=$(seconds)
  pids=()
  for k in 1 2 3 4; do
    first=$(( (k - 1) * 4 ))
    taskset -c "$first-$((first + 3))" "$CLI" render --look grunge --inputs-from list -0 \
      --shard "$k/4" --out-dir out >/dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  t1=$(seconds)
  echo "run $run: four shards x 4 cores:       $(rate "$t0" "$t1") photos/s  (load $before -> $(load))"
  [ "$(ls out | wc -l)" -eq 64 ] || { echo "shard_bench: the shards wrote $(ls out | wc -l) of 64" >&2; exit 1; }
done
