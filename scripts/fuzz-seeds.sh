#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets into OUT/<target>/: small images
# in the encodings the loader meets (JPEG baseline, progressive, grey and CMYK;
# PNG with alpha, palette, 16 bits, grey and interlaced; TIFF with LZW, ZIP,
# grey, 16 bits and CMYK; BMP, GIF, Photoshop, WebP), drawn with ImageMagick's
# command-line tool; then kestrova-fuzz-seeds adds photos as cameras and
# editors write them (JPEG, PNG and TIFF with a wide-gamut or grey profile and
# with EXIF, IPTC and XMP; HEIC and AVIF with a profile, EXIF and XMP) and the
# text seeds of the preset-body and set-value targets, written by the looks'
# own tables.
# Usage: scripts/fuzz-seeds.sh FUZZ_BUILD_DIR OUT
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz-seeds.sh FUZZ_BUILD_DIR OUT" >&2
  exit 2
fi
build=$1
out=$2
seeds=$build/fuzz/kestrova-fuzz-seeds
[ -x "$seeds" ] || { echo "fuzz-seeds.sh: $seeds was not built" >&2; exit 1; }
im=$(command -v convert-im6.q16 || command -v convert || true)
[ -n "$im" ] || { echo "fuzz-seeds.sh: ImageMagick's convert is missing (scripts/deps.sh)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/load-image"
img=$out/load-image
colour=(-size 16x12 gradient:red-blue)
alpha=(-size 16x12 "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.25)")
"$im" "${colour[@]}" -quality 80 "$img/baseline.jpg"
"$im" "${colour[@]}" -quality 80 -interlace Plane "$img/progressive.jpg"
"$im" "${colour[@]}" -colorspace Gray "$img/grey.jpg"
"$im" "${colour[@]}" -colorspace CMYK "$img/cmyk.jpg"
"$im" "${alpha[@]}" "PNG32:$img/rgba.png"
"$im" "${colour[@]}" -colors 6 "PNG8:$img/palette.png"
"$im" "${alpha[@]}" -depth 16 "PNG64:$img/rgba16.png"
"$im" "${colour[@]}" -colorspace Gray "PNG:$img/grey.png"
"$im" "${colour[@]}" -interlace PNG "PNG24:$img/interlaced.png"
"$im" "${alpha[@]}" -compress LZW "$img/lzw.tif"
"$im" "${colour[@]}" -compress Zip "$img/zip.tif"
"$im" "${colour[@]}" -colorspace Gray -compress None "$img/grey.tif"
"$im" "${colour[@]}" -depth 16 "$img/rgb16.tif"
"$im" "${colour[@]}" -colorspace CMYK "$img/cmyk.tif"
"$im" "${alpha[@]}" "$img/rgba.bmp"
"$im" "${colour[@]}" -colors 8 "$img/palette.gif"
"$im" "${alpha[@]}" "$img/layers.psd"
if "$im" -list format 2>/dev/null | grep -q '^ *WEBP'; then
  "$im" "${colour[@]}" "$img/lossy.webp"
fi

"$seeds" "$out"
for target in load-image preset-body set-value; do
  n=$(find "$out/$target" -type f | wc -l)
  [ "$n" -gt 0 ] || { echo "fuzz-seeds.sh: no seeds for $target" >&2; exit 1; }
  echo "fuzz-seeds.sh: $n seeds in $out/$target"
done
