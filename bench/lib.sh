# shellcheck shell=bash disable=SC2154 # `work` comes from the sourcing script
# Helpers shared by the benchmark scripts; sourced, not run. The caller sets
# `work`, its scratch folder, before it measures.

# bench_require TOOL[:PACKAGE]...: every TOOL (a command name or a path) must
# be there. Run as root where apt-get exists, the missing ones are first
# installed from their Debian packages (PACKAGE, default the TOOL's name).
bench_require() {
  local item tool missing=() packages=()
  for item in "$@"; do
    tool=${item%%:*}
    command -v "$tool" >/dev/null && continue
    missing+=("$tool")
    packages+=("${item#*:}")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing ${packages[*]}" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}"; } >&2 ||
      true
  fi
  for tool in "${missing[@]}"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

# bench_median: the median of the numbers on standard input (the lower of the
# two middle ones when their count is even)
bench_median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# bench_run NAME OUTFILE SINK COMMAND...: one run of COMMAND with its standard
# output sent to SINK; OUTFILE must be written anew and not be empty. Appends
# "wall-seconds user-seconds system-seconds peak-kilobytes" to $work/NAME.runs.
bench_run() {
  local name=$1 out=$2 sink=$3
  shift 3
  rm -f "$out"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >"$sink" 2>"$work/$name.stderr" || {
    echo "$name failed:" >&2
    cat "$work/$name.stderr" >&2
    exit 1
  }
  [ -s "$out" ] || { echo "$name wrote no output" >&2; exit 1; }
  tail -n 1 "$work/time.txt" >>"$work/$name.runs"
}

# bench_measure NAME OUTFILE COMMAND...: COMMAND writes OUTFILE itself; its
# standard output is dropped.
bench_measure() { bench_run "$1" "$2" /dev/null "${@:3}"; }

# bench_measure_stdout NAME OUTFILE COMMAND...: COMMAND's standard output is
# OUTFILE.
bench_measure_stdout() { bench_run "$1" "$2" "$2" "${@:3}"; }

# bench_wall NAME, bench_user NAME, bench_cpu NAME (user + system), bench_kb
# NAME: the medians over the runs of NAME so far
bench_wall() { awk '{ print $1 }' "$work/$1.runs" | bench_median; }
bench_user() { awk '{ print $2 }' "$work/$1.runs" | bench_median; }
bench_cpu() { awk '{ printf "%.2f\n", $2 + $3 }' "$work/$1.runs" | bench_median; }
bench_kb() { awk '{ print $4 }' "$work/$1.runs" | bench_median; }

# bench_same A B: "equal (N lines)" when files A and B are the same, else
# "differ"
bench_same() {
  if cmp -s "$1" "$2"; then
    echo "equal ($(wc -l <"$1") lines)"
  else
    echo differ
  fi
}
