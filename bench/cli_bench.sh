#!/usr/bin/env bash
# The command-line renderer as a user runs it, whole process, side by side with
#   (a) the codec floor: djpeg | cjpeg -quality 100 on the same photo (also with
#       -sample 1x1, which is what kestrova writes: no chroma subsampling);
#   (b) an ImageMagick pipeline of comparable work (sepia tone, two stretched
#       textures multiplied and screened over the photo).
# Then peak memory (/usr/bin/time -v) and a batch of 32 photos of 12 megapixels
# on 1, 2, 4 and all cores (taskset).
#
# Usage: bench/cli_bench.sh [BUILD_DIR]   (default build-bench; needs kestrova-cli and
#        the generated resources there). RUNS=N sets the timing runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
CLI=$PWD/$BUILD/Cli/kestrova-cli
RES=$PWD/$BUILD/share/kestrova
RUNS=${RUNS:-5}
[ -x "$CLI" ] || { echo "cli_bench: $CLI not built" >&2; exit 1; }
[ -f "$RES/Overlays/Overlay_13.jpg" ] || { echo "cli_bench: no generated resources in $RES" >&2; exit 1; }
for tool in hyperfine djpeg cjpeg taskset python3; do
  command -v "$tool" >/dev/null || { echo "cli_bench: $tool missing (scripts/deps.sh bench)" >&2; exit 1; }
done
# ImageMagick's own convert (not any wrapper earlier on PATH).
IM=$(command -v convert-im6.q16 || echo /usr/bin/convert)
[ -x "$IM" ] || { echo "cli_bench: ImageMagick convert missing (scripts/deps.sh bench)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The renderer's preset store and settings go to a throw-away home.
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/data XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME"
export KESTROVA_RESOURCES=$RES
unset KESTROVA_THREADS
cd "$WORK"

echo "# Command-line renderer: $(nproc) cores, $(date -u +%Y-%m-%d)" >&2
# A 6000 x 4000 photo with detail everywhere (an enlarged sample plus noise).
"$IM" "$OLDPWD/samples/rocket.jpg" -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 92 big.jpg
"$IM" big.jpg -resize '4243x2829!' -quality 92 mid.jpg
mkdir -p batch out
for i in $(seq -w 1 32); do cp mid.jpg "batch/photo$i.jpg"; done
TEX1=$RES/Overlays/Overlay_13.jpg
TEX2=$RES/Overlays/Overlay_63.jpg

# Every look the renderer has, from its own registry.
mapfile -t LOOKS < <("$CLI" looks --names)
renders=()
for look in "${LOOKS[@]}"; do
  renders+=(-n "kestrova-cli render --look $look" "$CLI render --look $look -o $look.jpg --overwrite big.jpg")
done
hyperfine -N --warmup 1 --runs "$RUNS" --export-json single.json \
  -n "floor: djpeg | cjpeg -quality 100" "sh -c 'djpeg big.jpg | cjpeg -quality 100 > floor.jpg'" \
  -n "floor: djpeg | cjpeg -quality 100 -sample 1x1" "sh -c 'djpeg big.jpg | cjpeg -quality 100 -sample 1x1 > floor11.jpg'" \
  "${renders[@]}" \
  >&2
hyperfine -N --warmup 0 --runs 2 --export-json magick.json \
  -n "ImageMagick sepia + multiply + screen" \
  "$IM big.jpg -sepia-tone 80% ( $TEX1 -resize 6000x4000! ) -compose multiply -composite ( $TEX2 -resize 6000x4000! ) -compose screen -composite -quality 100 magick.jpg" \
  >&2

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
: > memory.txt
for look in "${LOOKS[@]}"; do
  echo "$look $(peak "$CLI" render --look "$look" -o m.jpg --overwrite big.jpg)" >> memory.txt
done
echo "floor $(peak sh -c 'djpeg big.jpg | cjpeg -quality 100 > f.jpg')" >> memory.txt
echo "magick $(peak "$IM" big.jpg -sepia-tone 80% \( "$TEX1" -resize '6000x4000!' \) -compose multiply -composite \( "$TEX2" -resize '6000x4000!' \) -compose screen -composite -quality 100 m2.jpg)" >> memory.txt

# Batch throughput on a growing number of cores (default --jobs).
all=$(nproc)
: > batch.txt
for cores in 1 2 4 "$all"; do
  [ "$cores" -le "$all" ] || continue
  hyperfine -N --warmup 0 --runs 2 --export-json "batch$cores.json" \
    -n "$cores" "taskset -c 0-$((cores - 1)) $CLI render --look grunge --out-dir out --overwrite $(echo batch/*.jpg)" >&2
  echo "$cores batch$cores.json" >> batch.txt
done

python3 - "$all" <<'EOF'
import json, sys
cores_all = sys.argv[1]
single = json.load(open("single.json"))["results"] + json.load(open("magick.json"))["results"]
t = {r["command"]: r for r in single}
def mean(name): return t[name]["mean"]
floor = mean("floor: djpeg | cjpeg -quality 100")
floor11 = mean("floor: djpeg | cjpeg -quality 100 -sample 1x1")
magick = mean("ImageMagick sepia + multiply + screen")
mem = dict(line.split() for line in open("memory.txt"))
rgba_mb = 6000 * 4000 * 4 / 1e6
print(f"6000 x 4000 JPEG to JPEG, whole process, mean of runs ({cores_all} cores):\n")
print("| command | time (s) | vs floor | vs floor 1x1 | ImageMagick / this | peak RSS (MB) | peak / RGBA size |")
print("|---|---|---|---|---|---|---|")
for r in single:
    name = r["command"]; m = r["mean"]
    key = {"floor: djpeg | cjpeg -quality 100": "floor",
           "ImageMagick sepia + multiply + screen": "magick"}.get(name)
    if name.startswith("kestrova-cli render --look "):
        key = name[len("kestrova-cli render --look "):]
    rss = int(mem[key]) * 1024 / 1e6 if key in mem else None  # time -v reports KiB; MB = 10^6 bytes
    label = name.replace("|", "\\|")
    print(f"| {label} | {m:.3f} ± {r['stddev'] or 0:.3f} | {m / floor:.2f}x | {m / floor11:.2f}x | "
          f"{magick / m:.1f}x | {f'{rss:.0f}' if rss else '-'} | {f'{rss / rgba_mb:.2f}' if rss else '-'} |")
print("\nBatch of 32 photos of 4243 x 2829 (12 MP), Grunge, default --jobs:\n")
print("| cores (taskset) | time (s) | photos per second |")
print("|---|---|---|")
for line in open("batch.txt"):
    cores, path = line.split()
    r = json.load(open(path))["results"][0]
    print(f"| {cores} | {r['mean']:.2f} | {32 / r['mean']:.2f} |")
EOF
