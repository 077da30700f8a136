#!/usr/bin/env bash
# Installs what is missing, builds, and shows Kestrova at work on a sample photo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
out=${KESTROVA_OUT:-out}
mkdir -p "$out"
build/Cli/kestrova-cli convert samples/rocket.jpg "$out/rocket.png"
echo "Converted samples/rocket.jpg to $out/rocket.png"
