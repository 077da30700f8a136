#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (in parallel on every
# core, or on CTEST_PARALLEL_LEVEL jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "${KESTROVA_BUILD_DIR:-build}" --output-on-failure -j "$jobs" --timeout 600
