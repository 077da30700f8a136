#!/usr/bin/env bash
# SHA-256 of the command-line renderer's outputs over a fixed set of photos,
# looks, presets, formats and sizes, one "hash  name" line each, sorted. Two
# builds that render alike print the same lines; compare with diff.
#
# Usage: bench/render_hashes.sh BUILD_DIR [PHOTO...]   (default: the photos in
#        samples/, and copies of samples/rocket.jpg turned on its side by its
#        EXIF orientation, tagged with a wide-gamut colour profile, and both;
#        KESTROVA_RESOURCES defaults to BUILD_DIR/share/kestrova). Full-size renders of every look with its
#        default record and two factory presets as JPEG; the default record also
#        as PNG and TIFF and as --preview in each format.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ $# -eq 0 ]; then
  SAMPLES="$(cd "$(dirname "$0")/.." && pwd)"/samples
  # The same bytes every run: segments added right after the start of image.
  python3 - "$SAMPLES/rocket.jpg" "$WORK" <<'PY'
import struct, sys
def s15(v): return struct.pack('>i', int(round(v * 65536)))
def xyz(x, y, z): return b'XYZ ' + bytes(4) + s15(x) + s15(y) + s15(z)
def curv(g): return b'curv' + bytes(4) + struct.pack('>IH', 1, int(g * 256)) + bytes(2)
def desc(t):
    t = t.encode() + b'\0'
    return b'desc' + bytes(4) + struct.pack('>I', len(t)) + t + bytes(12 + 67)
tags = [(b'desc', desc('Wide test space')), (b'wtpt', xyz(0.9642, 1.0, 0.8249)),
        (b'rXYZ', xyz(0.6097, 0.3111, 0.0195)), (b'gXYZ', xyz(0.2053, 0.6257, 0.0609)),
        (b'bXYZ', xyz(0.1492, 0.0632, 0.7446)), (b'rTRC', curv(2.2)), (b'gTRC', curv(2.2)),
        (b'bTRC', curv(2.2))]
offset, table, data = 128 + 4 + 12 * len(tags), b'', b''
for sig, body in tags:
    body += bytes(-len(body) % 4)
    table += sig + struct.pack('>II', offset + len(data), len(body))
    data += body
header = (struct.pack('>I', offset + len(data)) + b'none' + bytes([2, 0x10, 0, 0]) +
          b'mntrRGB XYZ ' + bytes(12) + b'acsp' + bytes(28) + s15(0.9642) + s15(1.0) +
          s15(0.8249) + bytes(48))
icc = header + struct.pack('>I', len(tags)) + table + data
def segment(marker, payload): return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload
def exif(orientation):
    tiff = b'II*\0' + struct.pack('<IHHHIHHI', 8, 1, 0x0112, 3, 1, orientation, 0, 0)
    return segment(0xE1, b'Exif\0\0' + tiff)
profile = segment(0xE2, b'ICC_PROFILE\0\x01\x01' + icc)
photo = open(sys.argv[1], 'rb').read()
# The same photo without its own profile segments: a second profile of the
# same sequence number would make the decoder read neither.
untagged, at = bytearray(photo[:2]), 2
while photo[at] == 0xFF and photo[at + 1] != 0xDA:
    length = photo[at + 2] << 8 | photo[at + 3]
    if not (photo[at + 1] == 0xE2 and photo[at + 4:at + 16] == b'ICC_PROFILE\0'):
        untagged += photo[at:at + 2 + length]
    at += 2 + length
untagged += photo[at:]
for name, base, extra in (('rotated', photo, exif(6)), ('tagged', untagged, profile),
                          ('rotated-tagged', untagged, exif(8) + profile)):
    open(f'{sys.argv[2]}/rocket-{name}.jpg', 'wb').write(base[:2] + extra + base[2:])
PY
  set -- "$SAMPLES"/*.{jpg,png} "$WORK"/rocket-*.jpg
fi
CLI=$BUILD/Cli/kestrova-cli
export KESTROVA_RESOURCES=${KESTROVA_RESOURCES:-$BUILD/share/kestrova}
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/data XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME" "$WORK/out"
presets_of() { # the first two factory presets of a look
  "$CLI" presets | awk -v look="$1" '
    /^[^ ]/ { inlook = ($1 == look) } inlook && /^  / { sub(/^ +/, ""); sub(/ +[a-z]+$/, ""); print }' | head -2
}
for photo in "$@"; do
  base=$(basename "$photo")
  for look in $("$CLI" looks --names); do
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
