#!/usr/bin/env bash
# The include rule between Image/'s parts holds in this tree, and the check
# refuses each kind of include against it, naming the file and the line.
# Usage: layers_test.sh SOURCE_DIR
set -euo pipefail
src=$1
check="$src/scripts/check-layers.sh"
"$check" "$src"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "layers_test: $*" >&2; exit 1; }
# A copy of Image/ in which one file includes what it names; the check must
# then fail and print the expected line.
expect_refused() { # FILE INCLUDE EXPECTED
  rm -rf "$tree/Image" && cp -r "$src/Image" "$tree/Image"
  printf '#include %s\n' "$2" >>"$tree/Image/$1"
  local out
  if out=$("$check" "$tree" 2>&1); then fail "accepted $2 in Image/$1: $out"; fi
  grep -qF "$3" <<<"$out" || fail "refused $2 in Image/$1 without '$3': $out"
}
expect_refused system/Parallel.cpp '"Imager.h"' 'Image/system/Parallel.cpp:'
expect_refused pixels/Fractal.cpp '"ImageOps.h"' 'includes ImageOps.h: a header of Image/codecs/'
expect_refused filters/Blur.h '"CodecInternal.h"' 'Image/filters/Blur.h:'
expect_refused codecs/Metadata.cpp '"EffectOps.h"' 'includes EffectOps.h: a header of Image/filters/'
expect_refused pixels/Imager.h '<QImage>' 'includes QImage: Qt'
expect_refused codecs/ImageOps.cpp '"Platform.h"' "includes Platform.h: a header outside Image/'s parts"

# What is allowed stays allowed: a part's own headers and the parts it uses.
rm -rf "$tree/Image" && cp -r "$src/Image" "$tree/Image"
printf '#include "Parallel.h"\n#include "Imager.h"\n#include <vector>\n' >>"$tree/Image/filters/Blur.cpp"
"$check" "$tree" >/dev/null || fail "refused the includes a filter may use"
echo "layers_test: the rule holds and each wrong include is refused"
