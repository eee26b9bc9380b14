#!/usr/bin/env bash
# The bounds on a run's work, each at three sizes: time and peak memory stay
# bounded (or grow linearly) however far the source asks for more.
#
# Usage: bench/bounds.sh [KOLMA [OTHER]]
#   KOLMA  the kolma program (default: build/kolma/kolma under the repository)
#   OTHER  another kolma to run side by side (an older build, for instance)
# Environment: RUNS (runs per program and size, default 1), LIMIT (processor
# seconds before a run is stopped, default 60), MEMORY_MB (address space of a
# run, default 4096: a build without the bounds would take all the memory),
# WORK (scratch folder, default /tmp/kolma-bounds-bench).
#
# Workloads:
#   double   a chain of one-line ?define replacements that double at every
#            level (8 * 2^LEVELS characters): LEVELS 14, 20 and 26. The line
#            limit ends it at 65,536 characters (Fatal 040). The peer m4
#            expands the same chain in full.
#   loops    three nested ?repeat(K), K^3 iterations of one line: K 100,
#            200 and 21845 (10^6, 8 * 10^6 and 10^13). The loops' own lines
#            count too (K^3 + 3K^2 + 3K lines made), so the middle size stays
#            under the default bound on lines made by loops (--limit-lines,
#            10^7, Fatal 045), which ends the last.
#   prefix   a one-line source with -l and N --file-prefix-map options in an
#            option file: N 5000, 10000 and 20000. The list file's runtime
#            option line is rewritten with every mapping; linear in N.
# Each line shows the median wall time, processor time (user + system) and
# peak resident memory, and the exit status ("limit" when the run was
# stopped at LIMIT seconds; 3 with Fatal 042 when it ran out of MEMORY_MB).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kolma=${1:-$root/build/kolma/kolma}
other=${2:-}
runs=${RUNS:-1}
limit=${LIMIT:-60}
memory=${MEMORY_MB:-4096}
work=${WORK:-/tmp/kolma-bounds-bench}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
for tool in "$kolma" ${other:+"$other"}; do
  [ -e "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
bench_require /usr/bin/time:time m4
kolma=$(cd "$(dirname "$kolma")" && pwd)/$(basename "$kolma")
[ -n "$other" ] && other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")
mkdir -p "$work"

# measure NAME COMMAND...: RUNS runs of COMMAND in $work, each stopped after
# LIMIT processor seconds or at MEMORY_MB; prints the row for NAME. A run
# that fails is measured too (the bounds end runs with a fatal message on
# purpose).
measure() {
  local name=$1 status=0 i
  shift
  rm -f "$work/$name.runs"
  for ((i = 0; i < runs; i++)); do
    status=0
    (cd "$work" && ulimit -t "$limit" && ulimit -v $((memory * 1024)) &&
      /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/$name.stderr") ||
      status=$?
    grep -q 'Command terminated by signal' "$work/time.txt" && status=limit
    tail -n 1 "$work/time.txt" >>"$work/$name.runs"
  done
  printf '%-8s %-22s %8s %8s %8s  %s\n' "$workload" "$name" "$(bench_wall "$name")" \
    "$(bench_cpu "$name")" "$(awk -v kb="$(bench_kb "$name")" 'BEGIN { printf "%.1f", kb / 1024 }')" \
    "$status"
}

# Every kolma given, side by side.
measure_kolmas() {
  local label=$1
  shift
  measure "$label" "$kolma" "$@"
  [ -z "$other" ] || measure "$label-other" "$other" "$@"
}

printf '%-8s %-22s %8s %8s %8s  %s\n' workload run seconds cpu_s peak_MB status

workload=double
for levels in 14 20 26; do
  awk -v n="$levels" 'BEGIN {
    print "?define(A0) (x+x+x+x+)"
    for (i = 1; i <= n; i++) printf "?define(A%d) (?A%d?A%d)\n", i, i - 1, i - 1
    printf "?A%d\n", n
  }' >"$work/double-$levels.mac"
  awk -v n="$levels" 'BEGIN {
    print "changequote([,])dnl"
    print "define([A0], [x+x+x+x+])dnl"
    for (i = 1; i <= n; i++) printf "define([A%d], [A%d[]A%d])dnl\n", i, i - 1, i - 1
    printf "A%d\n", n
  }' >"$work/double-$levels.m4"
  measure_kolmas "kolma-$levels" -$ "double-$levels.mac" -o out.asm
  measure "m4-$levels" m4 "double-$levels.m4"
done

workload=loops
for k in 100 200 21845; do
  printf '?repeat(%d)\n?repeat(%d)\n?repeat(%d)\n nop\n?endr\n?endr\n?endr\n' "$k" "$k" "$k" \
    >"$work/loops-$k.mac"
  measure_kolmas "kolma-$k" -$ "loops-$k.mac" -o out.asm
done

workload=prefix
printf ' nop\n' >"$work/prefix.mac"
for n in 5000 10000 20000; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "--file-prefix-map=/nowhere/dir%d=/m%d\n", i, i }' \
    >"$work/prefix-$n.opt"
  measure_kolmas "kolma-$n" -$ -l -mf out.med -f "prefix-$n.opt" prefix.mac -o out.asm
done
