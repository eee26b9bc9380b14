#!/usr/bin/env python3
"""kolma in a ninja build at scale: generates SOURCES firmware sources (1,000
by default) over a tree of shared headers, builds them with `ninja -j`, then
touches one file at a time and checks that ninja reruns kolma for exactly the
sources that read it, as kolma's dependency files say, and for no other.

    examples/ninja/scale.py build/kolma/kolma [--sources N] [--dir DIR]

The include tree (every header is found through -I inc, so every rule names
it as inc/...):
    src/fw_NNNN.mac  includes  common.h, group_K.h (K = NNNN % 10)
    group_K.h        includes  parity_even.h or parity_odd.h (by K)
Exit status 0 when every step rebuilt what it should; the timings are printed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def generate(root, count):
    """Writes the tree and build.ninja; returns {file: sources that read it}."""
    readers = {"inc/common.h": set(), "inc/parity_even.h": set(), "inc/parity_odd.h": set()}
    write(f"{root}/inc/common.h", "#define WORD_BYTES 2\n?set(BASE, 0x4000)\n")
    for parity in ("even", "odd"):
        write(f"{root}/inc/parity_{parity}.h", f"#define PARITY_{parity.upper()} 1\n")
    for k in range(10):
        parity = "even" if k % 2 == 0 else "odd"
        write(f"{root}/inc/group_{k}.h",
              f'#include "parity_{parity}.h"\n#define GROUP {k}\n?set(SLOT, ?BASE + {k} * 16)\n')
        readers[f"inc/group_{k}.h"] = set()
    rules = ["rule kolma",
             "  command = $$KOLMA -$$ -I inc --dependencies=$out.d -o $out $in",
             "  depfile = $out.d",
             "  deps = gcc",
             "  description = kolma $in",
             ""]
    for i in range(count):
        k = i % 10
        source = f"src/fw_{i:04d}.mac"
        output = f"out/fw_{i:04d}.asm"
        write(f"{root}/{source}",
              f'#include "common.h"\n#include "group_{k}.h"\n'
              f"; firmware unit {i}\nunit_{i}:\n"
              f"        LOADI   r1, ?SLOT + {i}\n        LOADI   r2, GROUP * WORD_BYTES\n")
        readers[source] = {output}
        for header in ("inc/common.h", f"inc/group_{k}.h",
                       f"inc/parity_{'even' if k % 2 == 0 else 'odd'}.h"):
            readers[header].add(output)
        rules.append(f"build {output}: kolma {source}")
    write(f"{root}/build.ninja", "\n".join(rules) + "\n")
    return readers


def touch_newer(path, outputs):
    """Touches path until its time is later than every output's. The file
    system stamps times from a clock that moves in ticks of milliseconds, so
    a file touched right after a build can get the time of the outputs just
    written, and ninja would rightly take those as up to date."""
    newest = max((os.stat(o).st_mtime_ns for o in outputs if os.path.exists(o)), default=0)
    for _ in range(5000):
        os.utime(path, None)
        if os.stat(path).st_mtime_ns > newest:
            return
        time.sleep(0.001)
    sys.exit(f"{path} is not newer than the outputs")


def run_ninja(root, kolma, jobs):
    """Runs ninja (the rule finds kolma in $KOLMA, so the tree does not
    depend on where kolma was built); returns (seconds, outputs rebuilt)."""
    start = time.monotonic()
    result = subprocess.run(["ninja", "-C", root, "-j", str(jobs), "-v"],
                            capture_output=True, text=True,
                            env=dict(os.environ, KOLMA=kolma))
    seconds = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"ninja failed:\n{result.stdout}{result.stderr}")
    rebuilt = set(re.findall(r"-o (out/fw_\d+\.asm)", result.stdout))
    return seconds, rebuilt


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kolma")
    parser.add_argument("--sources", type=int, default=1000)
    parser.add_argument("--dir", default="/tmp/kolma-ninja-scale")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()
    kolma = os.path.abspath(args.kolma)
    root = args.dir
    shutil.rmtree(root, ignore_errors=True)
    readers = generate(root, args.sources)
    # Sources and headers start old, so that every touch is newer than the
    # outputs.
    old = time.time() - 3600
    for folder, _, names in os.walk(root):
        for name in names:
            os.utime(os.path.join(folder, name), (old, old))

    everything = {f"out/fw_{i:04d}.asm" for i in range(args.sources)}
    steps = [("first build", None, everything), ("nothing changed", None, set())]
    for touched in ("inc/group_3.h", "inc/parity_even.h", f"src/fw_{args.sources // 2:04d}.mac",
                    "inc/common.h"):
        steps.append((f"touched {touched}", touched, readers[touched]))
    steps.append(("nothing changed", None, set()))
    failures = 0
    for label, touched, expected in steps:
        if touched:
            touch_newer(os.path.join(root, touched), [os.path.join(root, o) for o in everything])
        seconds, rebuilt = run_ninja(root, kolma, args.jobs)
        ok = rebuilt == expected
        failures += not ok
        print(f"{label:32} rebuilt {len(rebuilt):5} of {args.sources}"
              f" (expected {len(expected):5})  {seconds:6.2f} s  {'ok' if ok else 'WRONG'}")
        if not ok:
            print("  missing:", sorted(expected - rebuilt)[:5], " extra:", sorted(rebuilt - expected)[:5])
    print(f"ninja -j {args.jobs}; tree in {root}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
