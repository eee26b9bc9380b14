#!/usr/bin/env bash
# What the list file costs: kolma with and without -l on the '?' workload and
# on the '#' workload, side by side.
#
# Usage: bench/list_overhead.sh [KOLMA] [SIZES...]
#   KOLMA  the kolma program (default: build/kolma/kolma under the repository)
#   SIZES  lines read per workload (default: 600000)
# Environment: GEN_PY (the workload generator, default bench/gen.py),
# RUNS (runs per program and size, default 3), WORK (scratch folder,
# default /tmp/kolma-list-bench).
#
# For every size and workload (`gen.py macro N`, `gen.py cpp N`) it runs
# `kolma -$ SOURCE -o OUT` and `kolma -$ -l -mf LIST SOURCE -o OUT`
# alternately and prints the median wall time, processor time (user +
# system) and peak resident memory of each, the ratios of processor time
# and of peak memory (with -l over without), the list's size, and whether
# the processed sources of both runs are equal (they must be: the list
# changes nothing else).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kolma=${1:-$root/build/kolma/kolma}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(600000)
gen=${GEN_PY:-$root/bench/gen.py}
runs=${RUNS:-3}
work=${WORK:-/tmp/kolma-list-bench}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
for tool in "$kolma" "$gen"; do
  [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
bench_require /usr/bin/time:time
kolma=$(cd "$(dirname "$kolma")" && pwd)/$(basename "$kolma")

printf '%-8s %-6s %-8s %8s %8s %8s %10s %10s %s\n' \
  lines work run seconds cpu_s peak_MB cpu_ratio mem_ratio notes
for n in "${sizes[@]}"; do
  for workload in macro cpp; do
    dir=$work/$n
    rm -rf "$dir"
    mkdir -p "$dir"
    python3 "$gen" "$workload" "$n" "$dir" >/dev/null
    case $workload in
    macro) src=$dir/macro/work.q label='?' ;;
    cpp) src=$dir/cpp/main.S label='#' ;;
    esac
    rm -f "$work"/plain.runs "$work"/list.runs
    for ((i = 0; i < runs; i++)); do
      (cd "$(dirname "$src")" && bench_measure plain "$dir/out-plain.s" \
        "$kolma" -$ "$(basename "$src")" -o "$dir/out-plain.s")
      (cd "$(dirname "$src")" && bench_measure list "$dir/out-list.med" \
        "$kolma" -$ -l -mf "$dir/out-list.med" "$(basename "$src")" -o "$dir/out-list.s")
    done
    same=$(bench_same "$dir/out-plain.s" "$dir/out-list.s")
    list_mb=$(awk -v b="$(wc -c <"$dir/out-list.med")" 'BEGIN { printf "%.0f", b / 1048576 }')
    plain_cpu=$(bench_cpu plain)
    list_cpu=$(bench_cpu list)
    plain_kb=$(bench_kb plain)
    list_kb=$(bench_kb list)
    for run in plain list; do
      secs=$(bench_wall "$run")
      cpu=$(bench_cpu "$run")
      mb=$(awk -v k="$(bench_kb "$run")" 'BEGIN { printf "%.0f", k / 1024 }')
      if [ "$run" = list ]; then
        ratios=$(awk -v a="$list_cpu" -v b="$plain_cpu" -v c="$list_kb" -v d="$plain_kb" \
          'BEGIN { printf "%10.2f %10.2f", a / b, c / d }')
        note="list ${list_mb} MB; outputs $same"
      else
        ratios=$(printf '%10s %10s' - -)
        note=""
      fi
      printf '%-8s %-6s %-8s %8s %8s %8s %s %s\n' "$n" "$label" "$run" "$secs" "$cpu" "$mb" \
        "$ratios" "$note"
    done
  done
done
