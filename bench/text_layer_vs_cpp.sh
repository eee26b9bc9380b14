#!/usr/bin/env bash
# Benchmarks of the source text layer, side by side in one run:
#  (a) the whole kolma run sequence on a generated plain assembly source
#      (no directives) against `cpp -P -x assembler-with-cpp` on the same
#      file: wall time, processor time (user + system) and peak resident
#      memory, medians of RUNS alternating runs; kolma's output is checked
#      to be the two header lines plus the source;
#  (b) the textWalk micro-benchmark (bench/micro_bench.cpp): a
#      TextReference walk that blanks every second line and replaces every
#      tenth line by three lines, from 4,096 to 1,048,576 lines, with the
#      fitted complexity (linear work shows O(N)).
#
# Usage: bench/text_layer_vs_cpp.sh [BUILD] [LINES]
#   BUILD  the build folder (default: build under the repository)
#   LINES  lines of the source (default 655360)
# Environment: RUNS (runs per program, default 5), WORK (scratch folder,
# default /tmp/kolma-text-bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lines=${2:-655360}
runs=${RUNS:-5}
work=${WORK:-/tmp/kolma-text-bench}
kolma=$build/kolma/kolma
walk=$build/bench/micro_bench

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
for tool in "$kolma" "$walk"; do
  [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
bench_require /usr/bin/time:time cpp bc

rm -rf "$work" && mkdir -p "$work"
cd "$work"
python3 "$root/bench/gen_plain.py" "$lines" plain.s

for ((run = 0; run < runs; run++)); do
  bench_measure kolma plain.asm "$kolma" -$ plain.s
  bench_measure cpp cpp.out cpp -P -x assembler-with-cpp plain.s -o cpp.out
done

tail -n +3 plain.asm | cmp -s - plain.s && same=yes || same=NO
printf '(a) run sequence on %d plain lines, medians of %d runs\n' "$lines" "$runs"
printf '%-6s %10s %10s %10s\n' tool wall_s cpu_s peak_MB
for name in kolma cpp; do
  wall=$(bench_wall "$name")
  cpu=$(bench_cpu "$name")
  peak=$(bench_kb "$name")
  printf '%-6s %10s %10s %10.1f\n' "$name" "$wall" "$cpu" "$(echo "$peak / 1024" | bc -l)"
  eval "${name}_wall=$wall ${name}_cpu=$cpu ${name}_peak=$peak"
done
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "met" : "NOT MET" }'; }
printf 'kolma output = header + source: %s\n' "$same"
printf 'processor time at most cpp'"'"'s: %s; wall time at most cpp'"'"'s: %s; peak memory at most cpp'"'"'s: %s\n' \
  "$(verdict "$kolma_cpu" "$cpp_cpu")" "$(verdict "$kolma_wall" "$cpp_wall")" \
  "$(verdict "$kolma_peak" "$cpp_peak")"

printf '\n(b) text store walk\n'
"$walk" --benchmark_filter=textWalk --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
