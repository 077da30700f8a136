#!/usr/bin/env bash
# Installs the Debian packages Kestrova needs, skipping those already present.
# Usage: scripts/deps.sh [build|bench|shots]...   (build is always included)
set -euo pipefail

# The one list of packages, by purpose.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev
  libmagickwand-6.q16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
)
# Tools the benchmarks compare against; tools the tests use to cross-check files
# and to validate the desktop entry and AppStream metainfo.
BENCH_PACKAGES=(libopencv-dev libjpeg-turbo-progs imagemagick hyperfine time)
TEST_TOOL_PACKAGES=(libjpeg-turbo-progs imagemagick libtiff-tools pngcheck desktop-file-utils
                    appstream)
SHOT_PACKAGES=(xvfb xauth x11-apps imagemagick fonts-dejavu-core xdotool)

wanted=("${BUILD_PACKAGES[@]}" "${TEST_TOOL_PACKAGES[@]}")
for group in "$@"; do
  case "$group" in
    build) ;;
    bench) wanted+=("${BENCH_PACKAGES[@]}") ;;
    shots) wanted+=("${SHOT_PACKAGES[@]}") ;;
    *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
