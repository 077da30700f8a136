#!/usr/bin/env bash
# Installs the Debian packages Kestrova needs, skipping those already present.
# Usage: scripts/deps.sh [--only] [build|bench|shots|ssh|engines|runtime|format|fuzz|ci|package|container]...
#   build (and the test tools) is always included unless --only is given.
#   scripts/deps.sh --check-runtime BINARY  fails, naming the package, when a
#   library BINARY links is not in RUNTIME_PACKAGES (the container image's list).
set -euo pipefail

# The one list of packages, by purpose.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev
  liblcms2-dev libexiv2-dev libheif-dev libwebp-dev
  libmagickwand-6.q16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  fonts-liberation2
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
)
# qt6-tools-dev, qt6-l10n-tools: lupdate and lrelease, which keep and compile
# the window's translations; qt6-translations-l10n: the toolkit's own texts
# (file and colour dialogs, standard buttons) in the window's language.
# fonts-liberation2: the preset labels' font, Liberation Sans (Arial's metrics),
# which the window loads from its file (Gui/widgets/LabelFont.h).
# libheif1 (pulled in by libheif-dev) carries its HEVC and AV1 encoders
# (x265, aom) as well as the decoders, built in on Debian 12 (later releases
# split them into libheif-plugin-* packages): AVIF files are written with its
# AV1 encoder, and the tests make their HEIC and AVIF fixtures with it.
# libwebp-dev: WebP files are written with libwebp and libwebpmux.
# Tools the benchmarks compare against; tools the tests use to cross-check files,
# to validate the desktop entry and AppStream metainfo, to watch the system
# calls of a write (strace), and to run the manual pages (groff) and the shell
# completions (zsh, fish; bash is there); libgs-common holds the press (CMYK)
# profile the CMYK photo tests convert through.
BENCH_PACKAGES=(libopencv-dev libvips-dev libjpeg-turbo-progs imagemagick hyperfine time)
TEST_TOOL_PACKAGES=(libjpeg-turbo-progs imagemagick libtiff-tools pngcheck desktop-file-utils
  appstream parallel python3-yaml strace libgs-common zsh fish groff-base jq)
SHOT_PACKAGES=(xvfb xauth x11-apps imagemagick fonts-dejavu-core xdotool)
# The formatters the tree is checked against (scripts/check-format.sh: clang-format
# for C++, scripts/format-ui.py for the .ui forms, universal-ctags for the names
# scripts/check-names.py reads).
FORMAT_PACKAGES=(clang-format python3 universal-ctags)
# The libFuzzer targets (scripts/fuzz.sh): clang with its sanitizer and fuzzer
# runtimes, and clang's OpenMP.
FUZZ_PACKAGES=(clang libclang-rt-14-dev libomp-14-dev)
# CI runs the window tests once more with a font configuration that holds only
# these fonts, whose Helvetica clone is what fontconfig offers for "Arial".
FONT_CHECK_PACKAGES=(fonts-urw-base35 fontconfig)
# CI runs the suite once more in a German locale (decimal comma), built from
# these sources, with the C library's messages translated.
LOCALE_CHECK_PACKAGES=(locales libc-l10n)
# scripts/batch-over-ssh.sh: the batch recipes over ssh to this machine.
SSH_PACKAGES=(openssh-server openssh-client rsync parallel python3-yaml)
# CI's engines step (tests/batch/engines_test.sh): a single-node Slurm of its
# own (slurmctld, slurmd and the client commands, authenticated by munge) and
# the ssh recipes; jq reads the JSON lines, perl (GNU parallel's own) checks
# the transfer recipe's list.
ENGINE_PACKAGES=(slurm-wlm slurm-client munge openssh-server openssh-client rsync parallel jq perl
  python3-yaml)
# scripts/package.sh and its install test: the Debian package is made by CPack
# with dpkg-shlibdeps (dpkg-dev), checked by lintian and installed into a
# Debian root made by mmdebstrap.
PACKAGE_PACKAGES=(dpkg-dev lintian mmdebstrap)
# scripts/container.sh: the image built by podman on a base made by mmdebstrap
# (runc for hosts whose cgroups crun refuses).
CONTAINER_PACKAGES=(podman mmdebstrap runc uidmap)
# What the installed kestrova-cli needs at run time (the container image).
RUNTIME_PACKAGES=(libqt6core6 libjpeg62-turbo libpng16-16 zlib1g libtiff6 libmagickwand-6.q16-6 libgomp1
  liblcms2-2 libexiv2-27 libheif1 libwebp7 libwebpmux3)

if [ "${1:-}" = "--check-runtime" ]; then
  # Every package the run-time list brings, its dependencies included.
  closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${RUNTIME_PACKAGES[@]}" | grep -v '^ ' | sort -u)
  missing=()
  for lib in $(ldd "$2" | awk '$3 ~ /^\// { print $3 }'); do
    pkg=$(dpkg -S "$(realpath "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null || true)
    pkg=${pkg%%:*}
    [ -n "$pkg" ] || continue
    grep -qx "$pkg" <<< "$closure" || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "deps.sh: RUNTIME_PACKAGES lacks ${missing[*]} (linked by $2)" >&2
    exit 1
  fi
  exit 0
fi

with_build=1
if [ "${1:-}" = "--only" ]; then with_build=0; shift; fi

wanted=()
if [ $with_build -eq 1 ]; then wanted=("${BUILD_PACKAGES[@]}" "${TEST_TOOL_PACKAGES[@]}"); fi
for group in "$@"; do
  case "$group" in
    build) [ $with_build -eq 1 ] || wanted+=("${BUILD_PACKAGES[@]}") ;;
    bench) wanted+=("${BENCH_PACKAGES[@]}") ;;
    shots) wanted+=("${SHOT_PACKAGES[@]}") ;;
    format) wanted+=("${FORMAT_PACKAGES[@]}") ;;
    fuzz) wanted+=("${FUZZ_PACKAGES[@]}") ;;
    ci) wanted+=("${FORMAT_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${FONT_CHECK_PACKAGES[@]}"
      "${LOCALE_CHECK_PACKAGES[@]}") ;;
    ssh) wanted+=("${SSH_PACKAGES[@]}") ;;
    engines) wanted+=("${ENGINE_PACKAGES[@]}") ;;
    runtime) wanted+=("${RUNTIME_PACKAGES[@]}") ;;
    package) wanted+=("${PACKAGE_PACKAGES[@]}") ;;
    container) wanted+=("${CONTAINER_PACKAGES[@]}") ;;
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
