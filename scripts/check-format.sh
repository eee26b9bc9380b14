#!/usr/bin/env bash
# Fails when a tracked C++ file under kolma/, vexdrv/, tests/, bench/ or fuzz/
# is not formatted as .clang-format says (clang-format 14; changes nothing).
# Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
version=$("$format" --version)
case "$version" in
  *"version 14."*) ;;
  *) echo "check-format: needs clang-format 14, found: $version" >&2; exit 2 ;;
esac
mapfile -t files < <(git ls-files -- 'kolma/*.cpp' 'kolma/*.h' 'vexdrv/*.cpp' 'vexdrv/*.h' \
  'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no files found" >&2
  exit 2
fi
bad=()
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: ${#bad[@]} of ${#files[@]} files are not formatted:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
