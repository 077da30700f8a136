# Sourced by the command-line benchmarks, from the checkout's top folder, once
# RES names the generated resources. Sets IM (ImageMagick's own convert, not
# any wrapper earlier on PATH) and SRC (the checkout), makes WORK (removed on
# exit) with a throw-away home for the renderer's preset store and settings,
# and changes into it.
IM=$(command -v convert-im6.q16 || echo /usr/bin/convert)
SRC=$PWD
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/data XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME"
export KESTROVA_RESOURCES=$RES
unset KESTROVA_THREADS
cd "$WORK"

# bench_photo OUT WIDTHxHEIGHT: the sample photo enlarged to that size with
# grain, so every part of it has detail, as a JPEG at quality 92.
bench_photo() {
  [ -x "$IM" ] || { echo "$(basename "$0"): ImageMagick convert missing (scripts/deps.sh bench)" >&2; exit 1; }
  "$IM" "$SRC/samples/rocket.jpg" -resize "$2!" -attenuate 0.4 +noise Gaussian -quality 92 "$1"
}
