#!/bin/sh
# cases.sh VEXDRV FILE: runs the driver once for each line of FILE (the
# line's shell words are the arguments; empty lines are skipped) and prints
# for each "> " and the line, the driver's standard output and error, and
# "status=" with its exit status.
vexdrv=$1
while IFS= read -r line; do
  [ -z "$line" ] && continue
  echo "> $line"
  eval "set -- $line"
  "$vexdrv" "$@" 2>&1 </dev/null
  echo "status=$?"
done < "$2"
