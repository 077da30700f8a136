#!/usr/bin/env bash
# SHA-256 of the command-line renderer's outputs over a fixed set of photos,
# looks, presets, formats and sizes, one "hash  name" line each, sorted. Two
# builds that render alike print the same lines; compare with diff.
#
# Usage: bench/render_hashes.sh BUILD_DIR [PHOTO...]   (default: the photos in
#        samples/; KESTROVA_RESOURCES defaults to BUILD_DIR/share/kestrova). Full-size renders of every look with its
#        default record and two factory presets as JPEG; the default record also
#        as PNG and TIFF and as --preview in each format.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
if [ $# -eq 0 ]; then
  set -- "$(cd "$(dirname "$0")/.." && pwd)"/samples/*.{jpg,png}
fi
CLI=$BUILD/Cli/kestrova-cli
export KESTROVA_RESOURCES=${KESTROVA_RESOURCES:-$BUILD/share/kestrova}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/data XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME" "$WORK/out"
presets_of() { # the first two factory presets of a look
  "$CLI" presets | awk -v look="$1" '
    /^[^ ]/ { inlook = ($1 == look) } inlook && /^  / { sub(/^ +/, ""); sub(/ +[a-z]+$/, ""); print }' | head -2
}
for photo in "$@"; do
  base=$(basename "$photo")
  for look in grunge bleach pop-grunge; do
    for fmt in jpg png tif; do
      "$CLI" render --look "$look" --format "$fmt" -o "$WORK/out/o.$fmt" --overwrite "$photo" >/dev/null
      echo "$(sha256sum < "$WORK/out/o.$fmt" | cut -c1-64)  $base $look default $fmt full"
      "$CLI" render --look "$look" --preview --format "$fmt" -o "$WORK/out/p.$fmt" --overwrite "$photo" >/dev/null
      echo "$(sha256sum < "$WORK/out/p.$fmt" | cut -c1-64)  $base $look default $fmt preview"
    done
    while IFS= read -r preset; do
      [ -n "$preset" ] || continue
      "$CLI" render --look "$look" --preset "$preset" -o "$WORK/out/o.jpg" --overwrite "$photo" >/dev/null
      echo "$(sha256sum < "$WORK/out/o.jpg" | cut -c1-64)  $base $look \"$preset\" jpg full"
    done < <(presets_of "$look")
  done
done | sort -k2
