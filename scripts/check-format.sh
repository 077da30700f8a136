#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted by the project's
# .clang-format with clang-format 14, and every Qt Designer .ui file one
# element a line (scripts/format-ui.py), and lists the files that are not; and that
# members and methods are named as the README says (scripts/check-names.py).
# Usage: scripts/check-format.sh [--fix]   (--fix formats the listed files in place)
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

# Another major version formats some constructs differently, so only 14 is used.
tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -q 'version 14\.'; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "check-format.sh: clang-format 14 is not installed (scripts/deps.sh format)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format.sh: no C++ files found (is this a git checkout?)" >&2
  exit 2
fi

unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue # deleted in the working tree, not yet committed
  if ! "$tool" --style=file "$f" | cmp -s - "$f"; then
    unformatted+=("$f")
  fi
done

# The .ui forms, one element a line, so that a change to one widget is a
# change to its own lines.
forms=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && forms+=("$f")
done < <(git ls-files -z -- '*.ui')
unformatted_forms=()
if [ ${#forms[@]} -gt 0 ]; then
  status=0
  listed=$(scripts/format-ui.py --check "${forms[@]}" 2>&1) || status=$?
  if [ $status -eq 1 ]; then
    mapfile -t unformatted_forms < <(sed -n 's/^  //p' <<<"$listed")
  elif [ $status -ne 0 ]; then
    echo "$listed" >&2
    exit 2
  fi
fi

# The naming convention of the README's "Names" section (not mended by --fix).
names_ok=1
scripts/check-names.py >/dev/null || names_ok=0

if [ ${#unformatted[@]} -eq 0 ] && [ ${#unformatted_forms[@]} -eq 0 ]; then
  echo "check-format.sh: ${#files[@]} C++ files and ${#forms[@]} .ui files formatted"
  exit $((1 - names_ok))
fi
if [ $fix -eq 1 ]; then
  if [ ${#unformatted[@]} -gt 0 ]; then
    "$tool" --style=file -i "${unformatted[@]}"
    printf 'formatted %s\n' "${unformatted[@]}"
  fi
  if [ ${#unformatted_forms[@]} -gt 0 ]; then
    scripts/format-ui.py "${unformatted_forms[@]}"
  fi
  exit $((1 - names_ok))
fi
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format.sh: ${#unformatted[@]} of ${#files[@]} files are not formatted" \
    "(scripts/check-format.sh --fix, or clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
fi
if [ ${#unformatted_forms[@]} -gt 0 ]; then
  echo "check-format.sh: ${#unformatted_forms[@]} of ${#forms[@]} .ui files are not written" \
    "one element a line (scripts/check-format.sh --fix, or scripts/format-ui.py FILE):" >&2
  printf '  %s\n' "${unformatted_forms[@]}" >&2
fi
exit 1
