#!/usr/bin/env bash
# Installs the Debian package with apt-get into a clean Debian 12 root made by
# mmdebstrap from this machine's apt sources, and renders a photo there with
# the installed kestrova-cli. The render must be byte-identical to the build
# tree's, every library of both programs must resolve, and the files the
# package promises must be where the desktop and the shells look for them.
#
# Usage: tests/package/install_test.sh DEB BUILD_CLI
#   The root lives only inside mmdebstrap's run (its target is /dev/null);
#   the rendered photo and the logs go to the DEB's folder. The build's
#   install-test.env there names the libraries the programs open when needed
#   and the further files the package must hold.
set -euo pipefail
deb=$(realpath "$1")
cli=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(dirname "$deb")/install-test
photo=$root/samples/coffee.png
fail() { echo "install_test: $*" >&2; exit 1; }

[ -f "$(dirname "$deb")/install-test.env" ] || fail "no install-test.env beside $deb"
# shellcheck source=/dev/null
. "$(dirname "$deb")/install-test.env"
rm -rf "$work" && mkdir -p "$work/home"
# The render the build tree makes, in a home of its own (no user presets).
HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  "$cli" render --look grunge -o "$work/expected.jpg" "$photo" >/dev/null

# The apt sources this machine installs from: the root gets the same archive.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && grep -q 'debian' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "no Debian apt sources in /etc/apt"

name=$(basename "$deb")
# In the root, as root: the package's files and the programs' libraries.
cat > "$work/check.sh" <<'CHECK'
set -eu
fail() { echo "in the root: $*" >&2; exit 1; }
for f in /usr/bin/kestrova /usr/bin/kestrova-cli \
         /usr/share/applications/kestrova.desktop \
         /usr/share/metainfo/org.kestrova.Kestrova.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/kestrova.svg \
         /usr/share/icons/hicolor/48x48/apps/kestrova.png \
         /usr/share/doc/kestrova/copyright $KESTROVA_EXPECTED_FILES; do
  [ -e "$f" ] || fail "the package did not install $f"
done
for p in /usr/bin/kestrova /usr/bin/kestrova-cli; do
  if ldd "$p" | grep 'not found'; then fail "$p links a library the package does not depend on"; fi
done
# The libraries opened when first needed are not in the programs' ELF
# dependencies; the package depends on them all the same.
for so in $KESTROVA_OPENED_SONAMES; do
  ldconfig -p | grep -q "^\s*$so " || fail "$so (opened when needed) is not installed"
done
# The preset labels' font, read from its file by the window.
[ -f /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf ] ||
  fail "the preset labels' font (fonts-liberation2) is not installed"
kestrova-cli --version
CHECK

deadline=600
echo "install_test: making a Debian 12 root and installing $name (at most $deadline s)"
start=$(date +%s)
if ! timeout "$deadline" mmdebstrap --variant=apt bookworm /dev/null "${sources[@]}" \
  --customize-hook="upload '$deb' /root/$name" \
  --customize-hook="upload '$photo' /root/photo.png" \
  --customize-hook="upload '$work/check.sh' /root/check.sh" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /root && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$name'" \
  --customize-hook="chroot \"\$1\" env KESTROVA_EXPECTED_FILES='$KESTROVA_EXPECTED_FILES' KESTROVA_OPENED_SONAMES='$KESTROVA_OPENED_SONAMES' sh /root/check.sh" \
  --customize-hook="chroot \"\$1\" sh -c 'mkdir -p /tmp/home && HOME=/tmp/home kestrova-cli render --look grunge --out-dir /root/out /root/photo.png'" \
  --customize-hook="download /root/out/photo-grunge.jpg '$work/installed.jpg'" \
  >"$work/mmdebstrap.log" 2>&1; then
  tail -40 "$work/mmdebstrap.log" >&2
  fail "making the root, installing or rendering failed (log $work/mmdebstrap.log)"
fi
echo "install_test: root made, package installed and photo rendered in $(($(date +%s) - start)) s"
grep -E '^(Need to get|After this operation)' "$work/mmdebstrap.log" | tail -2 || true
cmp "$work/expected.jpg" "$work/installed.jpg" ||
  fail "the installed kestrova-cli rendered other bytes than the build's ($work/installed.jpg)"
echo "install_test: the installed package renders as the build does"
