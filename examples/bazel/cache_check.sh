#!/usr/bin/env bash
# Builds the kolma_asm targets of this example from two checkouts in
# different folders that share one --disk_cache (the action keys a remote
# cache uses too), then checks that
#   - the second build runs no kolma action: every one is a cache hit;
#   - the processed sources (-g) and list files (-l) of both builds are
#     byte-identical.
# Usage: examples/bazel/cache_check.sh KOLMA [WORK_FOLDER]
#   KOLMA        the kolma program to run (e.g. build/kolma/kolma)
#   WORK_FOLDER  where the checkouts, the cache and Bazel's output bases go
#                (default /tmp/kolma-bazel; emptied first)
# Needs bazel (Debian: apt-get install bazel-bootstrap; it works offline).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kolma=$(realpath "$1")
work=${2:-/tmp/kolma-bazel}
targets=(//:uart //:timer //:boot)
outputs=(uart.asm uart.med timer.asm timer.med boot.asm)

for checkout in "$work"/one "$work"/two; do
  [ -d "$checkout" ] && (cd "$checkout" && bazel --output_user_root="$work/bazel-root" shutdown) 2>/dev/null || true
done
rm -rf "$work"
mkdir -p "$work"
# Bazel's own settings for the example: no network, nothing from the
# machine's environment in the action keys.
common=(--disk_cache="$work/cache" --incompatible_strict_action_env
        --spawn_strategy=sandboxed,local --noshow_progress)

build() { # checkout folder, label
  local checkout=$1
  mkdir -p "$checkout"
  cp -R "$here"/WORKSPACE "$here"/BUILD "$here"/kolma.bzl "$here"/firmware "$here"/tools "$checkout"/
  cp "$kolma" "$checkout/tools/kolma"
  (cd "$checkout" &&
    bazel --output_user_root="$work/bazel-root" --batch build "${common[@]}" \
      --execution_log_json_file="$work/$2.log.json" "${targets[@]}" 2> "$work/$2.bazel.txt") || {
    cat "$work/$2.bazel.txt" >&2
    exit 1
  }
}

start=$(date +%s)
build "$work/one" first
middle=$(date +%s)
build "$work/two" second
end=$(date +%s)

# Every kolma action of each build, and how many were cache hits.
count() { # log, "all" or "hits"
  python3 - "$1" "$2" <<'PY'
import json, sys
text = open(sys.argv[1]).read()
decoder, at, spawns = json.JSONDecoder(), 0, []
while at < len(text):
    while at < len(text) and text[at].isspace():
        at += 1
    if at == len(text):
        break
    spawn, at = decoder.raw_decode(text, at)
    if spawn.get("mnemonic") == "Kolma":
        spawns.append(spawn)
hits = [s for s in spawns if s.get("remoteCacheHit")]
print(len(hits) if sys.argv[2] == "hits" else len(spawns))
PY
}
first_all=$(count "$work/first.log.json" all)
second_all=$(count "$work/second.log.json" all)
second_hits=$(count "$work/second.log.json" hits)
echo "first checkout:  $first_all kolma actions, $((middle - start)) s"
echo "second checkout: $second_all kolma actions, $second_hits from the cache, $((end - middle)) s"
status=0
if [ "$first_all" -ne 3 ] || [ "$second_all" -ne 3 ] || [ "$second_hits" -ne 3 ]; then
  echo "FAIL: the second build ran kolma actions" >&2
  status=1
fi
for name in "${outputs[@]}"; do
  if cmp -s "$work/one/bazel-bin/$name" "$work/two/bazel-bin/$name"; then
    echo "identical: $name"
  else
    echo "FAIL: $name differs between the checkouts" >&2
    status=1
  fi
done
for checkout in "$work"/one "$work"/two; do
  if grep -q "$checkout" "$checkout"/bazel-bin/*.asm "$checkout"/bazel-bin/*.med; then
    echo "FAIL: an output names its checkout's folder" >&2
    status=1
  fi
done
exit $status
