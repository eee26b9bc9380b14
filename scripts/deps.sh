#!/usr/bin/env bash
# Installs the Debian packages the build, the tests (make and ninja run kolma's
# dependency files), the fuzzer (clang with its libFuzzer runtime) and the
# format check need, when missing.
# Usage: scripts/deps.sh [--bazel]   (--bazel: also Bazel, for examples/bazel/)
set -euo pipefail
packages=(cmake ninja-build make g++ clang clang-format libclang-rt-14-dev libgtest-dev llvm-14-tools
          python3 python3-jsonschema man-db groff-base)
if [ "${1:-}" = "--bazel" ]; then
  packages+=(bazel-bootstrap)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then sudo="sudo"; else
    echo "Run as root: apt-get update && apt-get install -y ${missing[*]}" >&2; exit 1
  fi
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
