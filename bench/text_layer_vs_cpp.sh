#!/usr/bin/env bash
# Benchmarks of the source text layer, side by side in one run:
#  (a) the whole kolma run sequence on a generated plain assembly source
#      (no directives) against `cpp -P -x assembler-with-cpp` on the same
#      file: wall time, processor time (user + system) and peak resident
#      memory, medians of RUNS alternating runs; kolma's output is checked
#      to be the two header lines plus the source;
#  (b) text_walk_bench: a TextReference walk that blanks every second line
#      and replaces every tenth line by three lines, at N/4 and N lines.
#
# Usage: bench/text_layer_vs_cpp.sh [BUILD] [LINES]
#   BUILD  the build folder (default: build under the repository)
#   LINES  lines of the source and of the walked text (default 655360)
# Environment: RUNS (runs per program, default 5), WORK (scratch folder,
# default /tmp/kolma-text-bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lines=${2:-655360}
runs=${RUNS:-5}
work=${WORK:-/tmp/kolma-text-bench}
kolma=$build/kolma/kolma
walk=$build/bench/text_walk_bench

for tool in "$kolma" "$walk" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
command -v cpp >/dev/null || { echo "missing: cpp" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"
cd "$work"
python3 "$root/bench/gen_plain.py" "$lines" plain.s

# median of the numbers on standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME COMMAND...: one run; appends "wall cpu kilobytes" to NAME.runs
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$@" >/dev/null 2>"$name.stderr" || {
    echo "$name failed:" >&2
    cat "$name.stderr" >&2
    exit 1
  }
  tail -n 1 time.txt | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$name.runs"
}

for ((run = 0; run < runs; run++)); do
  measure kolma "$kolma" -$ plain.s
  measure cpp cpp -P -x assembler-with-cpp plain.s -o cpp.out
done

tail -n +3 plain.asm | cmp -s - plain.s && same=yes || same=NO
printf '(a) run sequence on %d plain lines, medians of %d runs\n' "$lines" "$runs"
printf '%-6s %10s %10s %10s\n' tool wall_s cpu_s peak_MB
for name in kolma cpp; do
  wall=$(cut -d' ' -f1 "$name.runs" | median)
  cpu=$(cut -d' ' -f2 "$name.runs" | median)
  peak=$(cut -d' ' -f3 "$name.runs" | median)
  printf '%-6s %10s %10s %10.1f\n' "$name" "$wall" "$cpu" "$(echo "$peak / 1024" | bc -l)"
  eval "${name}_wall=$wall ${name}_cpu=$cpu ${name}_peak=$peak"
done
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "met" : "NOT MET" }'; }
printf 'kolma output = header + source: %s\n' "$same"
printf 'processor time at most cpp'"'"'s: %s; wall time at most cpp'"'"'s: %s; peak memory at most cpp'"'"'s: %s\n' \
  "$(verdict "$kolma_cpu" "$cpp_cpu")" "$(verdict "$kolma_wall" "$cpp_wall")" \
  "$(verdict "$kolma_peak" "$cpp_peak")"

printf '\n(b) text store walk\n'
"$walk" "$lines" 3
