#!/usr/bin/env bash
# Builds the image with scripts/container.sh (which renders a photo in it on an
# ordinary folder, as the README's run line does), then checks that the
# container's render is byte-identical to the build tree's, and that a folder
# the container's user cannot write is a failed run naming the folder and the
# reason, not a wrong command line (exit 2).
#
# Usage: tests/package/container_test.sh BUILD_CLI   (KESTROVA_BUILD_DIR as for container.sh)
set -euo pipefail
cli=$(realpath "$1")
cd "$(dirname "$0")/../.."
fail() { echo "container_test: $*" >&2; exit 1; }
image=${KESTROVA_IMAGE:-kestrova-cli}
work=$(realpath "${KESTROVA_BUILD_DIR:-build}")/container

scripts/container.sh

rm -rf "$work/home" "$work/expected.jpg" && mkdir -p "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  "$cli" render --look grunge -o "$work/expected.jpg" samples/coffee.png >/dev/null
cmp "$work/expected.jpg" "$work/photos/out/photo-grunge.jpg" ||
  fail "the container rendered other bytes than the build tree"

# A folder of root's, mode 755, run as the image's own user (10001): the
# output folder cannot be made there.
locked=$work/locked
rm -rf "$locked" && mkdir -p "$locked" && chmod 755 "$locked"
cp samples/coffee.png "$locked/photo.png"
[ "$(id -u)" -eq 0 ] || fail "the unwritable-folder case needs root (the folder must not be the image user's)"
set +e
scripts/container.sh run --rm -v "$locked:/data:Z" "$image" \
  render --look grunge --out-dir /data/out /data/photo.png >"$work/locked.out" 2>"$work/locked.err"
status=$?
set -e
cat "$work/locked.err" >&2
[ "$status" -ne 0 ] || fail "a run into a folder it cannot write succeeded"
[ "$status" -ne 2 ] || fail "a folder the container cannot write was reported as a wrong command line (exit 2)"
grep -q '/data/out' "$work/locked.err" || fail "the message does not name the folder /data/out"
grep -qi 'permission denied' "$work/locked.err" || fail "the message does not give the reason"
[ ! -e "$locked/out" ] || fail "a folder was made where the run failed"
echo "container_test: the image renders as the build does; an unwritable folder fails with exit $status and its reason"
