#!/usr/bin/env bash
# Builds one libFuzzer target with clang into build-fuzz/ (AddressSanitizer
# and UBSan, -DKESTROVA_BUILD_FUZZ=ON), writes the seed corpus and fuzzes for
# SECONDS. New inputs collect in build-fuzz/fuzz-corpus/TARGET/ (kept between
# runs); a crash, leak or failed property stops the run with a non-zero exit
# and its input in build-fuzz/fuzz-artifacts/TARGET/. So does a single
# allocation above 512 MB (the targets' pixel limit keeps pictures far below).
# The mutations are seeded (KESTROVA_FUZZ_SEED, default 1), so a run on the
# same corpus explores the same inputs again.
# Usage: scripts/fuzz.sh TARGET SECONDS   (TARGET: load-image, preset-body, set-value)
#        scripts/fuzz.sh TARGET FILE...    runs the target once on each FILE (a reproducer)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(load-image preset-body set-value)
usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS | scripts/fuzz.sh TARGET FILE..." >&2
  echo "       TARGET: ${targets[*]}" >&2
  exit 2
}
[ $# -ge 2 ] || usage
target=$1
shift
case " ${targets[*]} " in *" $target "*) ;; *) usage ;; esac

scripts/deps.sh fuzz
build=${KESTROVA_FUZZ_DIR:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKESTROVA_BUILD_FUZZ=ON -DKESTROVA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz-$target" kestrova-fuzz-seeds

fuzzer=$build/fuzz/fuzz-$target
export KESTROVA_FUZZ_RESOURCES=$PWD/$build/fuzz-resources
# One thread: a finding then reproduces from its input alone.
export KESTROVA_THREADS=1 OMP_NUM_THREADS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ $# -gt 1 ] || [ -e "$1" ]; then
  exec "$fuzzer" "$@"
fi
seconds=$1
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

seeds=$build/fuzz-seeds
scripts/fuzz-seeds.sh "$build" "$seeds" >/dev/null
corpus=$build/fuzz-corpus/$target
artifacts=$build/fuzz-artifacts/$target
mkdir -p "$corpus" "$artifacts"
echo "fuzz.sh: $target for $seconds s (corpus $corpus, seeds $seeds/$target)"
status=0
"$fuzzer" -seed="${KESTROVA_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=512 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "$seeds/$target" || status=$?
if [ $status -ne 0 ]; then
  echo "fuzz.sh: $target failed (exit $status); the input is in $artifacts/." >&2
  echo "         Rerun it with: scripts/fuzz.sh $target $artifacts/FILE" >&2
fi
exit $status
