#!/usr/bin/env bash
# Builds the libFuzzer target with clang++ (ASan+UBSan) in build-fuzz/ and runs
# it for a bounded time over a copy of fuzz/corpus. A crash, sanitizer report,
# leak or hang makes libFuzzer exit non-zero, and so this script; the input
# that caused it is kept in build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds]   (default 60; also FUZZ_SECONDS)
# KOLMA_WERROR=ON (or OFF) in the environment sets -DKOLMA_WERROR: warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
"$root/scripts/deps.sh"
dir="$root/build-fuzz"
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLMA_FUZZ=ON -DKOLMA_BUILD_TESTS=OFF
       -DKOLMA_BUILD_BENCH=OFF)
if [ -n "${KOLMA_WERROR:-}" ]; then
  flags+=(-DKOLMA_WERROR="$KOLMA_WERROR")
fi
CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" --parallel "$(nproc)" --target kolma_fuzz

# The run adds inputs to its corpus: work on a fresh copy, never on fuzz/corpus.
corpus="$dir/corpus-run"
rm -rf "$corpus"
mkdir -p "$corpus" "$dir/artifacts"
cp "$root"/fuzz/corpus/* "$corpus/"

echo "Fuzzing kolma_fuzz for ${seconds}s"
"$dir/fuzz/kolma_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$corpus"
echo "Fuzzing found no crash in ${seconds}s"
