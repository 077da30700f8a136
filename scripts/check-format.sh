#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted by the project's
# .clang-format with clang-format 14, and lists the files that are not.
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

if [ ${#unformatted[@]} -eq 0 ]; then
  echo "check-format.sh: ${#files[@]} files formatted"
  exit 0
fi
if [ $fix -eq 1 ]; then
  "$tool" --style=file -i "${unformatted[@]}"
  printf 'formatted %s\n' "${unformatted[@]}"
  exit 0
fi
echo "check-format.sh: ${#unformatted[@]} of ${#files[@]} files are not formatted" \
  "(scripts/check-format.sh --fix, or clang-format -i FILE):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
