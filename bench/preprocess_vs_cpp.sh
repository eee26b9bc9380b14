#!/usr/bin/env bash
# The '#' preprocessing workload, measured side by side with the C preprocessor.
#
# Usage: bench/preprocess_vs_cpp.sh [KOLMA] [SIZES...]
#   KOLMA  the kolma program (default: build/kolma/kolma under the repository)
#   SIZES  lines read per workload (default: 100000 600000)
# Environment: GEN_PY (the workload generator, default bench/gen.py),
# RUNS (runs per program and size, default 3), WORK (scratch folder,
# default /tmp/kolma-pp-bench), KOLMA_ARGS (more kolma options, such as
# --cpp-dialect).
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
read -r -a kolma_args <<<"${KOLMA_ARGS:-}"
work=${WORK:-/tmp/kolma-pp-bench}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
for tool in "$kolma" "$gen"; do
  [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
bench_require /usr/bin/time:time cpp
kolma=$(cd "$(dirname "$kolma")" && pwd)/$(basename "$kolma")

printf '%-8s %-6s %8s %8s %8s %14s %s\n' lines tool seconds user_s peak_MB s_per_100k output
for n in "${sizes[@]}"; do
  dir=$work/$n
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 "$gen" cpp "$n" "$dir" >/dev/null
  rm -f "$work"/cpp.runs "$work"/kolma.runs
  for ((i = 0; i < runs; i++)); do
    (cd "$dir/cpp" && bench_measure cpp "$dir/out-cpp.s" \
      cpp -P -x assembler-with-cpp main.S -o "$dir/out-cpp.s")
    (cd "$dir/cpp" && bench_measure kolma "$dir/out-kolma.s" \
      "$kolma" -$ "${kolma_args[@]}" main.S -o "$dir/out-kolma.s")
  done
  python3 "$gen" norm cpp "$dir/out-cpp.s" >"$dir/norm-cpp.txt"
  python3 "$gen" norm cpp "$dir/out-kolma.s" >"$dir/norm-kolma.txt"
  if cmp -s "$dir/norm-cpp.txt" "$dir/norm-kolma.txt"; then
    same="equal ($(wc -l <"$dir/norm-cpp.txt") lines)"
  else
    same="DIFFERENT (diff $dir/norm-cpp.txt $dir/norm-kolma.txt)"
  fi
  for tool in cpp kolma; do
    secs=$(bench_wall "$tool")
    user=$(bench_user "$tool")
    kb=$(bench_kb "$tool")
    per=$(awk -v s="$secs" -v n="$n" 'BEGIN { printf "%.3f", s * 100000 / n }')
    mb=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
    note=""
    [ "$tool" = kolma ] && note=$same
    printf '%-8s %-6s %8s %8s %8s %14s %s\n' "$n" "$tool" "$secs" "$user" "$mb" "$per" "$note"
  done
done
