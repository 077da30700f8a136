#!/usr/bin/env bash
# Builds the kestrova-cli image from the Containerfile with podman and renders
# a sample photo in it, as the README's run line does.
#   scripts/container.sh            build the image (tag kestrova-cli), then check it
#   scripts/container.sh run ARGS   podman run ARGS, with the settings this host needs
#   KESTROVA_IMAGE=NAME             another tag
# The Containerfile starts FROM debian:12. When no such image is in podman's
# store (nothing is pulled from a registry here), the base is made from
# Debian's archive by mmdebstrap, with this machine's apt sources, and
# imported as localhost/debian:12. Work files go to build/container/
# (or $KESTROVA_BUILD_DIR/container/).
set -euo pipefail
cd "$(dirname "$0")/.."
image=${KESTROVA_IMAGE:-kestrova-cli}
work=${KESTROVA_BUILD_DIR:-build}/container
mkdir -p "$work"
work=$(realpath "$work")
fail() { echo "container.sh: $*" >&2; exit 1; }

# Where the host's cgroups mix v1 and v2 (a hybrid layout), crun refuses to
# start a container and runc is used. The containers' open-file and process
# limits stay within this shell's own (raising them needs a privilege a
# container host may not grant), and the process limit within the kernel's
# pid_max, above which it cannot be set.
podman_args=()
if [ -d /sys/fs/cgroup/unified ] && command -v runc >/dev/null; then
  podman_args+=(--runtime runc)
fi
nproc=$(ulimit -u)
pid_max=$(cat /proc/sys/kernel/pid_max 2>/dev/null || echo "$nproc")
if [ "$nproc" = unlimited ] || [ "$nproc" -gt "$pid_max" ]; then nproc=$pid_max; fi
nofile=$(ulimit -n)
limits=(--ulimit "nofile=$nofile:$nofile" --ulimit "nproc=$nproc:$nproc")
pm() { podman "${podman_args[@]}" "$@"; }

if [ "${1:-}" = run ]; then
  shift
  exec podman "${podman_args[@]}" run "${limits[@]}" "$@"
fi
scripts/deps.sh --only container

if ! pm image exists debian:12; then
  sources=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && grep -q 'debian' "$f" && sources+=("$f")
  done
  [ ${#sources[@]} -gt 0 ] || fail "no Debian apt sources in /etc/apt to make the base image from"
  echo "container.sh: making the Debian 12 base with mmdebstrap"
  mmdebstrap --variant=apt bookworm "$work/debian-12.tar" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -20 "$work/mmdebstrap.log" >&2; fail "mmdebstrap failed (log $work/mmdebstrap.log)"; }
  pm import "$work/debian-12.tar" localhost/debian:12 >/dev/null
  rm -f "$work/debian-12.tar"
fi

echo "container.sh: building $image"
start=$(date +%s)
# The build stage and an image this build untags are left without a name;
# they are removed afterwards (only those this build left: about 2 GB a run).
unnamed() { pm images --quiet --no-trunc --filter dangling=true | sort -u; }
before=$(unnamed)
pm build --pull=never "${limits[@]}" -t "$image" -f Containerfile . >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log" >&2; fail "podman build failed (log $work/build.log)"; }
left=$(comm -13 <(echo "$before") <(unnamed))
[ -z "$left" ] || pm rmi $left >/dev/null || echo "container.sh: could not remove $left" >&2
echo "container.sh: built in $(($(date +%s) - start)) s; image $(pm image inspect "$image" --format '{{.Size}}') bytes"

# The README's run line on an ordinary folder of the caller's (as root here,
# --user; rootless podman takes --userns=keep-id instead).
photos=$work/photos
rm -rf "$photos" && mkdir -p "$photos"
cp samples/coffee.png "$photos/photo.png"
if [ "$(id -u)" -eq 0 ]; then user=(--user "$(id -u):$(id -g)"); else user=(--userns=keep-id); fi
pm run --rm "${limits[@]}" "${user[@]}" -v "$photos:/data:Z" "$image" \
  render --look grunge --out-dir /data/out /data/photo.png ||
  fail "the README's run line failed on $photos"
[ -s "$photos/out/photo-grunge.jpg" ] || fail "the container wrote no $photos/out/photo-grunge.jpg"
[ "$(stat -c %u "$photos/out/photo-grunge.jpg")" = "$(id -u)" ] ||
  fail "the output is not owned by the caller (uid $(id -u))"
echo "container.sh: rendered $photos/out/photo-grunge.jpg in the container"
