#!/usr/bin/env bash
# Builds the Debian package kestrova_<version>_<arch>.deb into build/package/
# (or $KESTROVA_BUILD_DIR/package/) and checks it with lintian.
#   scripts/package.sh          build, package, lintian (fails on any lintian error)
# The package's dependencies are computed from the libraries the programs use
# (dpkg-shlibdeps, and the shlibs entries of the libraries opened when needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
BUILD_DIR=${KESTROVA_BUILD_DIR:-build}
scripts/build.sh
out=$BUILD_DIR/package
rm -f "$out"/kestrova_*.deb
if ! (cd "$BUILD_DIR" && cpack -G DEB -B "$PWD/package" >package-cpack.log 2>&1); then
  cat "$BUILD_DIR/package-cpack.log" >&2
  exit 1
fi
deb=$(ls "$out"/kestrova_*.deb)
lintian --fail-on error --allow-root "$deb"
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
