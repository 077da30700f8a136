#!/usr/bin/env bash
# Checks the include rule between the parts of Image/: a file in Image/PART/
# includes only headers of PART and of the parts Image/CMakeLists.txt lets it
# use (kestrova_image_part(PART USES ...)), and nothing of Qt or of the other
# layers. Lists every include against the rule with the file and the line.
# Usage: scripts/check-layers.sh [ROOT]   (ROOT: the source tree, default this one)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
image="$root/Image"
rules="$image/CMakeLists.txt"
[ -f "$rules" ] || { echo "check-layers.sh: $rules not found" >&2; exit 2; }

# part -> the parts it may use, from the kestrova_image_part() lines.
declare -A uses=()
while read -r part rest; do
  uses[$part]=" $part ${rest} "
done < <(sed -n 's/^kestrova_image_part(\([a-z]*\)\( USES\)\{0,1\}\(.*\) SOURCES.*/\1 \3/p' "$rules")
[ ${#uses[@]} -gt 0 ] || { echo "check-layers.sh: no kestrova_image_part() in $rules" >&2; exit 2; }

# header name -> the part whose folder holds it.
declare -A home=()
for part in "${!uses[@]}"; do
  for header in "$image/$part"/*.h; do
    [ -e "$header" ] && home[$(basename "$header")]=$part
  done
done

faults=0
for part in "${!uses[@]}"; do
  for file in "$image/$part"/*.cpp "$image/$part"/*.h; do
    [ -e "$file" ] || continue
    while IFS=: read -r line text; do
      name=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' <<<"$text")
      [ -n "$name" ] || continue
      where=${home[$name]:-}
      if [ -n "$where" ]; then
        [[ ${uses[$part]} == *" $where "* ]] && continue
        why="a header of Image/$where/, which Image/$part/ may not use (it uses:${uses[$part]% })"
      elif [[ $text == *'"'* ]]; then
        why="a header outside Image/'s parts"
      elif [[ $name == Q* ]]; then
        why="Qt, which the image kernels do not use"
      else
        continue # a system or library header
      fi
      echo "${file#"$root"/}:$line: includes $name: $why" >&2
      faults=$((faults + 1))
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done
done
if [ $faults -gt 0 ]; then
  echo "check-layers.sh: $faults include(s) against the rule in $rules" >&2
  exit 1
fi
echo "check-layers.sh: the includes of Image/'s parts (${!uses[*]}) keep the rule"
