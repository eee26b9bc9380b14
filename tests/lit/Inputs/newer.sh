#!/bin/sh
# newer.sh FILE OTHER...: touches FILE until its modification time is later
# than that of every OTHER file. A file system stamps times from a clock that
# moves in ticks of a few milliseconds, so a file touched right after a build
# can get the very time of the build's outputs, and make and ninja then take
# the outputs as up to date. Gives up after about five seconds.
file=$1
shift
tries=0
while [ "$tries" -lt 500 ]; do
  touch "$file"
  newer=yes
  for other in "$@"; do
    [ "$file" -nt "$other" ] || newer=no
  done
  [ "$newer" = yes ] && exit 0
  tries=$((tries + 1))
  sleep 0.01
done
echo "newer.sh: $file is not newer than $* after $tries tries" >&2
exit 1
