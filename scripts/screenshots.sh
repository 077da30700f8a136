#!/usr/bin/env bash
# Starts Kestrova under a virtual X server on a sample photo and writes
# screenshots of its states (empty window, start-up, each look, the photo fitted
# and at 100 %, the split, the histogram and the clipped pixels marked, the preset
# browser with every preset pictured on the photo and with its stored thumbnails,
# each panel, a preset applied, the save dialog, the save-preset sheet, the floated panel, a
# photo with transparency, the Apply Look to Photos dialog after a batch, the help
# page) at 1366 x 768 and at 2560 x 1440
# (scale factor 2).
# Usage: scripts/screenshots.sh [PHOTO]   (default samples/coffee.png)
# Output: ${KESTROVA_OUT:-out}/screenshots/<width>x<height>/*.png
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh shots
scripts/build.sh >/dev/null

build=${KESTROVA_BUILD_DIR:-build}
photo=${1:-samples/coffee.png}
out=${KESTROVA_OUT:-out}/screenshots
app="$build/Gui/kestrova"
[ -x "$app" ] || { echo "screenshots.sh: $app was not built" >&2; exit 1; }
[ -f "$photo" ] || { echo "screenshots.sh: no photo at $photo" >&2; exit 1; }

# A home of its own: the user's presets and preferences stay untouched.
home=$(mktemp -d)
mkdir -p "$home/.local/share" "$home/.config"
trap 'rm -rf "$home"' EXIT

shoot() { # width height scale
  local dir="$out/${1}x${2}"
  rm -rf "$dir"
  mkdir -p "$dir"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home" QT_SCALE_FACTOR="$3" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${1}x${2}x24 -dpi 96" \
    "$app" --screenshots "$dir" "$photo" 2>&1 | grep -v '^kestrova: wrote' || true
  local n
  n=$(find "$dir" -name '*.png' | wc -l)
  [ "$n" -ge 16 ] || { echo "screenshots.sh: only $n screenshots in $dir" >&2; exit 1; }
  [ -f "$dir/14-help.png" ] || { echo "screenshots.sh: no help page in $dir" >&2; exit 1; }
  [ -f "$dir/05-panel-presets.png" ] ||
    { echo "screenshots.sh: no preset browser pictured on the photo in $dir" >&2; exit 1; }
  [ -f "$dir/13d-batch.png" ] || { echo "screenshots.sh: no batch dialog in $dir" >&2; exit 1; }
  echo "Wrote $n screenshots to $dir"
}

shoot 1366 768 1
shoot 2560 1440 2
