#!/usr/bin/env bash
# The '?' macro workload, measured side by side with GNU m4 and NASM.
#
# Usage: bench/macro_vs_peers.sh [KOLMA] [SIZES...]
#   KOLMA  the kolma program (default: build/kolma/kolma under the repository)
#   SIZES  lines of the '?' source per workload (default: 100000 600000)
# Environment: GEN_PY (the workload generator, default bench/gen.py),
# RUNS (runs per program and size, default 3), WORK (scratch folder,
# default /tmp/kolma-macro-bench).
#
# For every size it writes the workload with `gen.py macro N`: one program as
# work.q in the '?' syntax, work.m4 and work.asm. It then runs `kolma -$
# work.q` (no list file; -o, since kolma's default output name work.asm is
# NASM's input), `m4 -P work.m4` and `nasm -E work.asm` alternately in the
# workload folder, and prints the median wall time, processor time (user +
# system) and peak resident memory of each, the wall time per 100,000 lines of
# the '?' source (linear work keeps it flat across sizes), and whether the
# outputs normalized with `gen.py norm` are equal, pairwise. On a busy machine
# the processor time is the steadier figure. m4 and nasm are installed from
# Debian's packages when missing and the script runs as root.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kolma=${1:-$root/build/kolma/kolma}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 600000)
gen=${GEN_PY:-$root/bench/gen.py}
runs=${RUNS:-3}
work=${WORK:-/tmp/kolma-macro-bench}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
for tool in "$kolma" "$gen"; do
  [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
bench_require /usr/bin/time:time m4 nasm
kolma=$(cd "$(dirname "$kolma")" && pwd)/$(basename "$kolma")

tools=(kolma m4 nasm)
printf '%-8s %-6s %8s %8s %8s %14s\n' lines tool seconds cpu_s peak_MB s_per_100k
for n in "${sizes[@]}"; do
  dir=$work/$n
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 "$gen" macro "$n" "$dir" >/dev/null
  for tool in "${tools[@]}"; do
    rm -f "$work/$tool.runs"
  done
  for ((i = 0; i < runs; i++)); do
    (cd "$dir/macro" && bench_measure kolma "$dir/out-kolma.s" \
      "$kolma" -$ work.q -o "$dir/out-kolma.s")
    (cd "$dir/macro" && bench_measure_stdout m4 "$dir/out-m4.s" \
      m4 -P work.m4)
    (cd "$dir/macro" && bench_measure nasm "$dir/out-nasm.s" \
      nasm -E work.asm -o "$dir/out-nasm.s")
  done
  python3 "$gen" norm q "$dir/out-kolma.s" >"$dir/norm-kolma.txt"
  python3 "$gen" norm m4 "$dir/out-m4.s" >"$dir/norm-m4.txt"
  python3 "$gen" norm nasm "$dir/out-nasm.s" >"$dir/norm-nasm.txt"
  for tool in "${tools[@]}"; do
    secs=$(bench_wall "$tool")
    cpu=$(bench_cpu "$tool")
    kb=$(bench_kb "$tool")
    per=$(awk -v s="$secs" -v n="$n" 'BEGIN { printf "%.3f", s * 100000 / n }')
    mb=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
    printf '%-8s %-6s %8s %8s %8s %14s\n' "$n" "$tool" "$secs" "$cpu" "$mb" "$per"
  done
  printf '%-8s normalized outputs: kolma vs m4 %s, kolma vs nasm %s, m4 vs nasm %s (in %s)\n' \
    "$n" "$(bench_same "$dir/norm-kolma.txt" "$dir/norm-m4.txt")" \
    "$(bench_same "$dir/norm-kolma.txt" "$dir/norm-nasm.txt")" \
    "$(bench_same "$dir/norm-m4.txt" "$dir/norm-nasm.txt")" "$dir"
done
