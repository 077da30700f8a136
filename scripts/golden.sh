#!/usr/bin/env bash
# Prints the golden render table as the renders now come out, to paste into
# tests/golden/golden_render_test.cpp after a change meant to alter renders.
# Builds the test (and the shipped resources it renders with) first.
# Usage: scripts/golden.sh   (build folder: KESTROVA_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KESTROVA_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-3}" --target tests_golden >&2
# The test fails while the table differs; the table it prints is what counts.
KESTROVA_PRINT_GOLDEN=1 KESTROVA_RESOURCES="$PWD/$build/share/kestrova" \
  "$build/tests/tests_golden" --gtest_filter='GoldenRenders.EveryLookAndRecordAtBothSizes' |
  sed -n '/BEGIN GOLDEN TABLE/,/END GOLDEN TABLE/p' || true
