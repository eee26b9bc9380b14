#!/bin/sh
# cases.sh PROGRAM FILE: runs PROGRAM once for each line of FILE (the line's
# shell words are the arguments; empty lines are skipped) and prints for each
# "> " and the line as written, the program's standard output and error, and
# "status=" with its exit status. Variables in a line are expanded from the
# environment, so a test can export a long name and write "$long" in a case.
program=$1
while IFS= read -r line; do
  [ -z "$line" ] && continue
  echo "> $line"
  eval "set -- $line"
  "$program" "$@" 2>&1 </dev/null
  echo "status=$?"
done < "$2"
