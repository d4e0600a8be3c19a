#!/usr/bin/env bash
# Formats every C++ file of the project by .clang-format; with --check it changes nothing, names
# the files that differ and fails when there are any. Build trees, node_modules and generated
# code are ignored by git, so the tracked and new files are exactly the project's own.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format-14}
case "${1:-}" in
  --check) check=1 ;;
  "") check=0 ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac
# Another clang-format version lays out some constructs differently: the style is tuned on 14.
if ! "$format" --version 2>/dev/null | grep -q 'version 14\.'; then
  echo "format.sh: clang-format 14 is needed (CLANG_FORMAT=$format)" >&2; exit 2
fi

files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P 4 "$format" -i --style=file
  exit 0
fi
differ=$(printf '%s\0' "${files[@]}" | FORMAT="$format" xargs -0 -n 1 -P 4 sh -c \
  '"$FORMAT" --style=file "$1" | cmp -s - "$1" || echo "$1"' check)
if [ -n "$differ" ]; then
  echo "$differ"
  echo "format.sh: $(echo "$differ" | wc -l) of ${#files[@]} C++ files differ from .clang-format; tools/format.sh rewrites them" >&2
  exit 1
fi
echo "format.sh: all ${#files[@]} C++ files match .clang-format"
