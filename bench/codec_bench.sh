#!/usr/bin/env bash
# Image files side by side: decoding and encoding a 6000 x 4000 photo in
# process (Google Benchmark) and with libjpeg-turbo's own tools (hyperfine).
# Usage: bench/codec_bench.sh [build folder, default build-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/${1:-build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j4 codec_bench kestrova-cli >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/codec_bench" --write-fixtures="$work"
cli="$build/Cli/kestrova-cli"

echo "nproc: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "photo: 6000 x 4000, $(stat -c %s "$work/photo.jpg") bytes of JPEG (quality 0.92, 4:2:0)"

# Whole commands. djpeg and cjpeg write to a file or to /dev/null, as named; the
# convert line is decode + encode at quality 1.0 (4:4:4) + fsync + rename.
hyperfine -N --warmup 2 --runs 10 --style basic \
  -n "djpeg (decode, islow)" "djpeg -outfile /dev/null $work/photo.jpg" \
  -n "cjpeg -quality 100 (4:2:0) to a file" "cjpeg -quality 100 -outfile $work/c420.jpg $work/photo.ppm" \
  -n "cjpeg -quality 100 -sample 1x1 (4:4:4) to a file" \
     "cjpeg -quality 100 -sample 1x1 -outfile $work/c444.jpg $work/photo.ppm" \
  -n "kestrova-cli convert photo.jpg out.jpg" "$cli convert $work/photo.jpg $work/out.jpg"

# PNG and TIFF (LZW) writes as whole commands: ours compresses pieces on every
# core, ImageMagick's convert through libpng and libtiff in one pass.
hyperfine -N --warmup 1 --runs 5 --style basic \
  -n "kestrova-cli convert photo.jpg out.png" "$cli convert $work/photo.jpg $work/out.png" \
  -n "convert photo.jpg out.png (ImageMagick)" "convert $work/photo.jpg $work/im.png" \
  -n "kestrova-cli convert photo.jpg out.tif" "$cli convert $work/photo.jpg $work/out.tif" \
  -n "convert photo.jpg -compress LZW out.tif (ImageMagick)" \
     "convert $work/photo.jpg -compress LZW $work/im.tif"

# In process: LoadImage and SaveOSImage (quality 1.0, 4:4:4, fsync), and the
# other formats for reference.
"$build/bench/codec_bench" --benchmark_counters_tabular=true
