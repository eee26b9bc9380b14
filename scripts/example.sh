#!/usr/bin/env bash
# Builds kolma and runs it on the bundled example, then shows the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# A new build folder is set up for kolma alone; an existing one keeps its
# settings (after scripts/test.sh it still builds the tests and benchmarks).
if [ -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
else
  cmake -S "$root" -B "$root/build" -G Ninja -DKOLMA_BUILD_TESTS=OFF -DKOLMA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$root/build" --parallel "$(nproc)" --target kolma
out=$(mktemp -d)
cp "$root/examples/blink.mac" "$out/"
cd "$out"
set +e
"$root/build/kolma/kolma" -T 460 blink.mac
status=$?
set -e
echo "--- kolma exit status: $status; blink.asm:"
cat blink.asm
rm -rf "$out"
exit "$status"
