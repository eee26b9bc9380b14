#!/usr/bin/env bash
# Many macro calls on one line: the cost must grow with the line's length,
# not with its square.
#
# Usage: bench/calls_per_line.sh [KOLMA] [CALLS...]
#   KOLMA  the kolma program (default: build/kolma/kolma under the repository)
#   CALLS  calls on the one line (default: 8000 16000 32000)
# Environment: RUNS (runs per case, default 1), LIMIT (seconds of processor
# time a run may take before it is stopped, default 60), WORK (scratch
# folder, default /tmp/kolma-calls-bench).
#
# For every count it writes two sources: `#define A B` then one line of N
# `A ` (the '#' pass), and `?define(A) (B)` then one line of N `?A` (the '?'
# pass; no blanks between, so that 32,000 references stay within the
# line-length limit). Each is run with `kolma -$`, without and with `-l`, and the script
# prints the median wall time, processor time (user + system) and peak
# resident memory, and the processor time per 1,000 calls: linear work keeps
# that last figure flat as N doubles. A run stopped at LIMIT shows as
# "limit", a run that fails as "failed" (its messages are in WORK).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kolma=${1:-$root/build/kolma/kolma}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(8000 16000 32000)
runs=${RUNS:-1}
limit=${LIMIT:-60}
work=${WORK:-/tmp/kolma-calls-bench}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
[ -e "$kolma" ] || { echo "missing: $kolma" >&2; exit 1; }
bench_require /usr/bin/time:time
kolma=$(cd "$(dirname "$kolma")" && pwd)/$(basename "$kolma")
rm -rf "$work"
mkdir -p "$work"

# write_sources N: hash-N.s and query-N.mac in $work.
write_sources() {
  local n=$1
  {
    printf '#define A B\n'
    for ((i = 0; i < n; i++)); do printf 'A '; done
    printf '\n'
  } >"$work/hash-$n.s"
  {
    printf '?define(A) (B)\n'
    for ((i = 0; i < n; i++)); do printf '?A'; done
    printf '\n'
  } >"$work/query-$n.mac"
}

printf '%-7s %-5s %-4s %8s %8s %8s %14s\n' calls pass list seconds cpu_s peak_MB cpu_per_1000
for n in "${counts[@]}"; do
  write_sources "$n"
  for pass in hash query; do
    source_file=$work/$pass-$n.s
    [ "$pass" = query ] && source_file=$work/$pass-$n.mac
    for list in no yes; do
      name=$pass-$n-$list
      flags=(-$)
      [ "$list" = yes ] && flags+=(-l)
      rm -f "$work/$name.runs"
      stopped=no
      for ((i = 0; i < runs; i++)); do
        rm -f "$work/out.s"
        status=0
        (cd "$work" && ulimit -t "$limit" && /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
          "$kolma" "${flags[@]}" "$source_file" -o "$work/out.s" >/dev/null 2>"$work/$name.stderr") ||
          status=$?
        if [ "$status" != 0 ]; then
          stopped=failed
          grep -q 'Command terminated by signal' "$work/time.txt" && stopped=limit
          break
        fi
        tail -n 1 "$work/time.txt" >>"$work/$name.runs"
      done
      label=${pass/hash/#}
      label=${label/query/?}
      if [ "$stopped" != no ]; then
        printf '%-7s %-5s %-4s %8s %8s %8s %14s\n' "$n" "$label" "$list" "$stopped" - - -
        continue
      fi
      secs=$(bench_wall "$name")
      cpu=$(bench_cpu "$name")
      mb=$(awk -v k="$(bench_kb "$name")" 'BEGIN { printf "%.0f", k / 1024 }')
      per=$(awk -v c="$cpu" -v n="$n" 'BEGIN { printf "%.4f", c * 1000 / n }')
      printf '%-7s %-5s %-4s %8s %8s %8s %14s\n' "$n" "$label" "$list" "$secs" "$cpu" "$mb" "$per"
    done
  done
done
