#!/usr/bin/env bash
# Installs what is missing, builds, and shows Kestrova at work: renders a sample
# photo with each of the three looks into a folder (out/ unless KESTROVA_OUT says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
out=${KESTROVA_OUT:-out}
mkdir -p "$out"
photo=samples/coffee.png
for look in pop-grunge bleach grunge; do
  build/Cli/kestrova-cli render --look "$look" --out-dir "$out" --overwrite "$photo"
done
echo "Rendered $photo with each look into $(cd "$out" && pwd)/"
