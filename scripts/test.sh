#!/usr/bin/env bash
# Builds everything and runs every test (unit and behaviour) through CTest.
# Usage: scripts/test.sh [--sanitize]   (--sanitize: ASan+UBSan build in build-asan/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
dir="$root/build"
flags=(-DKOLMA_BUILD_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-asan"
  flags=(-DKOLMA_BUILD_TESTS=ON -DKOLMA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKOLMA_BUILD_BENCH=OFF)
fi
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
