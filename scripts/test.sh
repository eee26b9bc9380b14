#!/usr/bin/env bash
# Builds everything and runs every test (unit and behaviour) through CTest.
# Usage: scripts/test.sh [--sanitize]   (--sanitize: ASan+UBSan build in build-asan/)
# KOLMA_WERROR=ON (or OFF) in the environment sets -DKOLMA_WERROR: warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
dir="$root/build"
# Everything (an earlier scripts/example.sh leaves the folder set up without
# the tests and benchmarks), without debug information: the same code,
# compiled faster.
flags=(-DKOLMA_BUILD_TESTS=ON -DKOLMA_BUILD_BENCH=ON -DKOLMA_DEBUG_INFO=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-asan"
  flags=(-DKOLMA_BUILD_TESTS=ON -DKOLMA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKOLMA_BUILD_BENCH=OFF)
fi
if [ -n "${KOLMA_WERROR:-}" ]; then
  flags+=(-DKOLMA_WERROR="$KOLMA_WERROR")
fi
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
jobs=$(nproc)
cmake --build "$dir" --parallel "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
