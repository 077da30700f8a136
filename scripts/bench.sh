#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks into build-bench/ (Release,
# -DKESTROVA_BUILD_BENCH=ON) and runs every benchmark of bench/: the Google
# Benchmark programs that exist, then the scripts bench/*.sh. Output goes to the
# terminal and to build-bench/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
BUILD_DIR=${KESTROVA_BENCH_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR"
results=$BUILD_DIR/bench-results
mkdir -p "$results"
status=0
for source in bench/*_bench.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .cpp)
  program=$BUILD_DIR/bench/$name
  echo "== $name"
  "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json | tee "$results/$name.txt" || status=1
done
for script in bench/*.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" .sh)
  echo "== $name"
  bash "$script" "$BUILD_DIR" | tee "$results/$name.md" || status=1
done
echo "Results in $results/"
exit $status
