#!/usr/bin/env bash
# Time and peak memory of kolma over 20,000, 40,000 and 80,000 #line
# directives (each numbering the lines after it). Linear cost shows as
# times and memory that double with the count.
# Usage: bench/line_directives.sh [path/to/kolma]   (default: build/kolma/kolma)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kolma=${1:-$root/build/kolma/kolma}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-10s %10s %14s\n' directives seconds "peak KB"
for count in 20000 40000 80000; do
  awk -v n="$count" 'BEGIN { for (i = 1; i <= n; i++) printf "#line %d \"n.c\"\n", i; print "nop" }' \
    > "$work/lines.mac"
  /usr/bin/time -f '%e %M' -o "$work/time" "$kolma" -$ "$work/lines.mac" -o "$work/lines.asm"
  read -r seconds peak < "$work/time"
  printf '%-10s %10s %14s\n' "$count" "$seconds" "$peak"
done
