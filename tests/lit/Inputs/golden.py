#!/usr/bin/env python3
"""golden.py EXPECTED ACTUAL: compares a list file written by a test with
its golden copy, after two normalizations that keep the golden copies
independent of when and where the test ran:
  - the date on the second line of every page header (the line after
    "Page N", which reads "<date>  <file name>") becomes "<date>";
  - the test's working directory, where it appears in message positions,
    becomes "<dir>";
  - the program path that starts the runtime option line becomes
    "<kolma>".
Prints a unified diff and exits 1 when they differ. With
KOLMA_UPDATE_GOLDENS=1 in the environment it writes the normalized list
over the golden copy instead (scripts/update-list-goldens.sh does that for
every list test)."""
import difflib
import os
import re
import sys

DATE = re.compile(rb"^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}  ")
PROGRAM = re.compile(rb"^Runtime Option : \S+")


def normalize(data, directory):
    lines = data.split(b"\n")
    previous = b""
    for i, line in enumerate(lines):
        if re.match(rb"^\f?Page \d+$", previous):
            line = DATE.sub(b"<date>  ", line)
        line = PROGRAM.sub(b"Runtime Option : <kolma>", line)
        lines[i] = line.replace(directory + b"/", b"<dir>/")
        previous = lines[i]
    return b"\n".join(lines)


def main():
    expected, actual = sys.argv[1], sys.argv[2]
    with open(actual, "rb") as f:
        got = normalize(f.read(), os.getcwd().encode())
    if os.environ.get("KOLMA_UPDATE_GOLDENS") == "1":
        with open(expected, "wb") as f:
            f.write(got)
        return 0
    with open(expected, "rb") as f:
        want = f.read()
    if want == got:
        return 0
    diff = difflib.unified_diff(
        want.decode("latin-1").splitlines(True), got.decode("latin-1").splitlines(True),
        expected, actual + " (normalized)")
    sys.stdout.writelines(diff)
    return 1


sys.exit(main())
