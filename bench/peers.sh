#!/usr/bin/env bash
# The whole comparison with the peers in one table, from a clean build:
# an empty source (start-up), the '?' workload against `m4 -P` and
# `nasm -E`, and the '#' workload against `cpp -P` and `clang -E -P`, at
# every size; processor time (median of alternating runs), kolma's ratio to
# each peer, time per 100,000 lines, peak memory (also as a multiple of the
# input) and whether the normalized outputs agree. See bench/peers.py.
#
# Usage: bench/peers.sh [BUILD] [SIZES]
#   BUILD  the Release build folder, configured and built anew here
#          (default: build-release under the repository)
#   SIZES  comma-separated line counts (default 2000,100000,600000)
# Environment: RUNS (runs per program and workload, default 5),
# STARTUP_RUNS (runs on the empty source, default 100), WORK (scratch
# folder, default /tmp/kolma-peers-bench; workloads already there are
# reused). Run as root, it installs missing peers from Debian's packages.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
sizes=${2:-2000,100000,600000}
work=${WORK:-/tmp/kolma-peers-bench}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_require cmake ninja:ninja-build m4 nasm cpp clang-14:clang-14 python3 perf:linux-perf \
  /usr/bin/time:time

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLMA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kolma --clean-first >/dev/null

echo "kolma $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC')," \
  "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/peers.py" "$build/kolma/kolma" "$work" --runs "${RUNS:-5}" \
  --startup-runs "${STARTUP_RUNS:-100}" --sizes "$sizes"
