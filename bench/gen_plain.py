#!/usr/bin/env python3
"""Writes a plain assembly source: no directives, no macro calls, no trigger
characters, nothing that either kolma or the C preprocessor would change.

  gen_plain.py LINES FILE [--seed S]

The lines mix instructions with register and immediate operands, labels,
comment lines, end comments and empty lines, like hand-written code.
"""
import argparse
import random

OPS = ["mov", "add", "sub", "ld", "st", "jmp", "call", "cmp", "and", "or", "xor",
       "shl", "nop", "ret", "push", "pop"]
REGS = ["r%d" % i for i in range(16)] + ["sp", "fp"]


def line(rng, k):
    r = rng.random()
    if r < 0.05:
        return ""
    if r < 0.10:
        return "label_%d:" % k
    if r < 0.15:
        return "; comment line %d about the code below" % k
    op = rng.choice(OPS)
    a, b = rng.choice(REGS), rng.choice(REGS)
    if rng.random() < 0.6:
        s = "\t%s\t%s, %s" % (op, a, b)
    else:
        s = "\t%s\t%s, #%d" % (op, a, rng.randint(0, 4095))
    if rng.random() < 0.3:
        s += "\t; note %d" % rng.randint(0, 99)
    return s


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lines", type=int)
    parser.add_argument("file")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.file, "w", newline="\n") as out:
        for k in range(args.lines):
            out.write(line(rng, k) + "\n")


if __name__ == "__main__":
    main()
