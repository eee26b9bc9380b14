#!/usr/bin/env bash
# Builds the kolma_asm targets of this example from two checkouts in
# different folders that share one --disk_cache (the action keys a remote
# cache uses too), then checks that
#   - the second build runs no kolma action: every one is a cache hit;
#   - the processed sources (-g) and list files (-l) are byte-identical when
#     kolma really runs in both folders: a cache hit hands the second
#     checkout the first one's files, so a third build of the second
#     checkout, with its own output base and no shared cache, runs every
#     kolma action again and its outputs are compared with the first's;
#   - no output names a folder of this machine's work folder.
# Usage: examples/bazel/cache_check.sh KOLMA [WORK_FOLDER]
#   KOLMA        the kolma program to run (e.g. build/kolma/kolma)
#   WORK_FOLDER  where the checkouts, the cache and Bazel's output bases go
#                (default /tmp/kolma-bazel; emptied first)
# Needs bazel (Debian: apt-get install bazel-bootstrap; it works offline).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kolma=$(realpath "$1")
work=$(realpath -m "${2:-/tmp/kolma-bazel}")
targets=(//:uart //:timer //:boot)
outputs=(uart.asm uart.med timer.asm timer.med boot.asm)

for checkout in "$work"/one "$work"/two; do
  [ -d "$checkout" ] && (cd "$checkout" && bazel --output_user_root="$work/bazel-root" shutdown) 2>/dev/null || true
done
rm -rf "$work"
mkdir -p "$work"
# Bazel's own settings for the example: no network, nothing from the
# machine's environment in the action keys.
common=(--incompatible_strict_action_env --spawn_strategy=sandboxed,local --noshow_progress)

build() { # checkout folder, label, output root, Bazel options...
  local checkout=$1 label=$2 root=$3
  shift 3
  if [ ! -d "$checkout" ]; then
    mkdir -p "$checkout"
    cp -R "$here"/WORKSPACE "$here"/BUILD "$here"/kolma.bzl "$here"/firmware "$here"/tools "$checkout"/
    cp "$kolma" "$checkout/tools/kolma"
  fi
  (cd "$checkout" &&
    bazel --output_user_root="$root" --batch build "$@" \
      --execution_log_json_file="$work/$label.log.json" "${targets[@]}" 2> "$work/$label.bazel.txt") || {
    cat "$work/$label.bazel.txt" >&2
    exit 1
  }
}

start=$(date +%s)
build "$work/one" first "$work/bazel-root" --disk_cache="$work/cache" "${common[@]}"
middle=$(date +%s)
build "$work/two" second "$work/bazel-root" --disk_cache="$work/cache" "${common[@]}"
end=$(date +%s)
# The second checkout's outputs are now the first's, from the cache. Built
# again in its own output base without the cache, kolma runs in its folder.
build "$work/two" third "$work/bazel-root-uncached" "${common[@]}"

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
first_hits=$(count "$work/first.log.json" hits)
second_all=$(count "$work/second.log.json" all)
second_hits=$(count "$work/second.log.json" hits)
third_all=$(count "$work/third.log.json" all)
third_hits=$(count "$work/third.log.json" hits)
echo "first checkout:  $first_all kolma actions, $first_hits from the cache, $((middle - start)) s"
echo "second checkout: $second_all kolma actions, $second_hits from the cache, $((end - middle)) s"
echo "second checkout without the cache: $third_all kolma actions, $third_hits from the cache"
status=0
if [ "$first_all" -ne 3 ] || [ "$first_hits" -ne 0 ]; then
  echo "FAIL: the first build did not run its 3 kolma actions" >&2
  status=1
fi
if [ "$second_all" -ne 3 ] || [ "$second_hits" -ne 3 ]; then
  echo "FAIL: the second build ran kolma actions" >&2
  status=1
fi
if [ "$third_all" -ne 3 ] || [ "$third_hits" -ne 0 ]; then
  echo "FAIL: the build without the cache did not run its 3 kolma actions" >&2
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
# The checkouts, the output bases and their sandboxes are all in $work.
if grep -l "$work" "$work"/one/bazel-bin/*.asm "$work"/one/bazel-bin/*.med \
  "$work"/two/bazel-bin/*.asm "$work"/two/bazel-bin/*.med >&2; then
  echo "FAIL: these outputs name a folder of the build" >&2
  status=1
fi
exit $status
