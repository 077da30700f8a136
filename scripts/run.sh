#!/usr/bin/env bash
# Installs what is missing, builds, and opens Kestrova on a bundled sample photo.
# Without a display it says so and renders the photo with each look instead.
# Usage: scripts/run.sh [PHOTO]   (default samples/coffee.png)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build=${KESTROVA_BUILD_DIR:-build}
photo=${1:-samples/coffee.png}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$build/Gui/kestrova" "$photo"
fi
echo "run.sh: there is no display here (DISPLAY and WAYLAND_DISPLAY are unset), so the Kestrova" >&2
echo "window cannot open. On a desktop, run: $build/Gui/kestrova $photo" >&2
echo "Screenshots of the window: scripts/screenshots.sh. Rendering the photo headless instead:" >&2
out=${KESTROVA_OUT:-out}
mkdir -p "$out"
for look in $("$build/Cli/kestrova-cli" looks --names); do
  "$build/Cli/kestrova-cli" render --look "$look" --out-dir "$out" --overwrite "$photo"
done
echo "Rendered $photo with each look into $(cd "$out" && pwd)/"
