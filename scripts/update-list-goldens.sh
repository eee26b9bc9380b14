#!/usr/bin/env bash
# Rewrites the golden list files under tests/lit/kolma/list/golden/ from
# the current build: runs the list tests with KOLMA_UPDATE_GOLDENS=1, which
# makes each comparison (tests/lit/Inputs/golden.py) write the list it got
# instead of comparing. Review the changes with `git diff` like code.
# Usage: scripts/update-list-goldens.sh [build folder, default ./build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --parallel "$(nproc)" --target kolma
KOLMA_UPDATE_GOLDENS=1 python3 /usr/lib/llvm-14/build/utils/lit/lit.py -sv \
  "$build/tests/lit/kolma/list"
git -C "$root" status --short tests/lit/kolma/list/golden
