#!/usr/bin/env bash
# The '#' preprocessing workload, measured side by side with the C preprocessor.
#
# Usage: bench/preprocess_vs_cpp.sh [KOLMA] [SIZES...]
#   KOLMA  the kolma program (default: build/kolma/kolma under the repository)
#   SIZES  lines read per workload (default: 100000 600000)
# Environment: GEN_PY (the workload generator, default bench/gen.py),
# RUNS (runs per program and size, default 3), WORK (scratch folder,
# default /tmp/kolma-pp-bench).
#
# For every size it writes the workload with `gen.py cpp N`, then runs
# `cpp -P -x assembler-with-cpp` and `kolma -$` (no list file, so one edit per
# macro call) alternately in the workload folder, and prints the median wall
# time, user CPU time and peak resident memory of each, the wall time per
# 100,000 lines (linear work keeps it flat across sizes), and whether the
# outputs normalized with `gen.py norm cpp` are equal. On a busy machine the
# user CPU time is the steadier figure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kolma=${1:-$root/build/kolma/kolma}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 600000)
gen=${GEN_PY:-$root/bench/gen.py}
runs=${RUNS:-3}
work=${WORK:-/tmp/kolma-pp-bench}

for tool in "$kolma" "$gen" /usr/bin/time; do
  [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
command -v cpp >/dev/null || { echo "missing: cpp" >&2; exit 1; }
kolma=$(cd "$(dirname "$kolma")" && pwd)/$(basename "$kolma")

# median of the numbers on standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME OUTFILE COMMAND...: one run; appends "seconds user-seconds
# kilobytes" to $work/NAME.runs
measure() {
  local name=$1 out=$2
  shift 2
  /usr/bin/time -f "%e %U %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/$name.stderr" || {
    echo "$name failed:" >&2
    cat "$work/$name.stderr" >&2
    exit 1
  }
  [ -s "$out" ] || { echo "$name wrote no output" >&2; exit 1; }
  tail -n 1 "$work/time.txt" >>"$work/$name.runs"
}

printf '%-8s %-6s %8s %8s %8s %14s %s\n' lines tool seconds user_s peak_MB s_per_100k output
for n in "${sizes[@]}"; do
  dir=$work/$n
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 "$gen" cpp "$n" "$dir" >/dev/null
  rm -f "$work"/cpp.runs "$work"/kolma.runs
  for ((i = 0; i < runs; i++)); do
    (cd "$dir/cpp" && measure cpp "$dir/out-cpp.s" \
      cpp -P -x assembler-with-cpp main.S -o "$dir/out-cpp.s")
    (cd "$dir/cpp" && measure kolma "$dir/out-kolma.s" \
      "$kolma" -$ main.S -o "$dir/out-kolma.s")
  done
  python3 "$gen" norm cpp "$dir/out-cpp.s" >"$dir/norm-cpp.txt"
  python3 "$gen" norm cpp "$dir/out-kolma.s" >"$dir/norm-kolma.txt"
  if cmp -s "$dir/norm-cpp.txt" "$dir/norm-kolma.txt"; then
    same="equal ($(wc -l <"$dir/norm-cpp.txt") lines)"
  else
    same="DIFFERENT (diff $dir/norm-cpp.txt $dir/norm-kolma.txt)"
  fi
  for tool in cpp kolma; do
    secs=$(awk '{ print $1 }' "$work/$tool.runs" | median)
    user=$(awk '{ print $2 }' "$work/$tool.runs" | median)
    kb=$(awk '{ print $3 }' "$work/$tool.runs" | median)
    per=$(awk -v s="$secs" -v n="$n" 'BEGIN { printf "%.3f", s * 100000 / n }')
    mb=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
    note=""
    [ "$tool" = kolma ] && note=$same
    printf '%-8s %-6s %8s %8s %8s %14s %s\n' "$n" "$tool" "$secs" "$user" "$mb" "$per" "$note"
  done
done
