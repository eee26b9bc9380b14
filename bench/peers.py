#!/usr/bin/env python3
"""kolma side by side with its peers on every workload and size: one table.

  peers.py KOLMA WORK [--runs N] [--sizes N,N,...] [--startup-runs N]

Run by bench/peers.sh, which builds kolma and installs the peers. For each
workload the programs run alternately (kolma, peer 1, peer 2, kolma, ...) in
the workload's folder; each run's processor time is its task-clock from
`perf stat` (counted from the program's exec on, so the start-up of a timing
program is not in it), and one more run of each under /usr/bin/time gives
its peak resident memory. The table shows the median processor times,
kolma's processor time as a ratio of each peer's (kolma/x), the processor
time per 100,000 source lines (flat when the work is linear), the peak
memory also as a multiple of the input, and whether the outputs normalized
with `gen.py norm` are equal to kolma's.

Workloads (from gen.py):
  empty      an empty source: start-up alone (kolma -$, m4 -P)
  ? N        `gen.py macro N`: kolma -$ work.q, m4 -P work.m4, nasm -E work.asm
  # N        `gen.py cpp N`: kolma -$ main.S, cpp -P, clang -E -P (both with
             -x assembler-with-cpp)
"""
import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen.py")


def run(argv, cwd, stdout_path):
    with open(stdout_path, "wb") as out:
        done = subprocess.run(argv, cwd=cwd, stdout=out, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, " ".join(argv), done.stderr.decode()))


def cpu_seconds(argv, cwd, stdout_path, log):
    """The task-clock of one run of argv, counted from its exec on."""
    run(["perf", "stat", "-x,", "-e", "task-clock", "-o", log, "--"] + argv, cwd, stdout_path)
    with open(log) as counts:
        for line in counts:
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                return float(fields[0]) / 1000
    sys.exit("no task-clock in " + log)


def peak_kb(argv, cwd, stdout_path, log):
    """The peak resident memory of one run of argv, under /usr/bin/time: a
    child of this script would start with this script's own peak."""
    run(["/usr/bin/time", "-f", "%M", "-o", log, "--"] + argv, cwd, stdout_path)
    with open(log) as report:
        return int(report.read().split()[-1])


def measure(programs, cwd, runs):
    """programs: [(name, argv, output file)]; the runs alternate between the
    programs; the median processor seconds and the peak KB of each."""
    log = os.path.join(cwd, "measure.log")
    times = {name: [] for name, _, _ in programs}
    sink = {name: output if output.endswith(".stdout") else os.devnull
            for name, _, output in programs}
    for _ in range(runs):
        for name, argv, _ in programs:
            times[name].append(cpu_seconds(argv, cwd, sink[name], log))
    return {name: (statistics.median(times[name]), peak_kb(argv, cwd, sink[name], log))
            for name, argv, _ in programs}


def normalized(flavor, path):
    return subprocess.run([sys.executable, GEN, "norm", flavor, path], check=True,
                          capture_output=True).stdout


def generate(kind, lines, folder):
    if not os.path.isdir(folder):
        subprocess.run([sys.executable, GEN, kind, str(lines), folder], check=True,
                       stdout=subprocess.DEVNULL)


def row(workload, lines, name, result, kolma, input_bytes, agree):
    seconds, kb = result
    ratio = "" if name == "kolma" else "%.2f" % (kolma[0] / seconds if seconds > 0 else 0)
    per = "" if lines == 0 else "%.3f" % (seconds * 100000 / lines)
    memory = "%.1f" % (kb / 1024)
    times_input = "" if input_bytes == 0 else "%.1fx" % (kb * 1024 / input_bytes)
    print("%-9s %8s  %-7s %10.4f %9s %10s %9s %8s  %s" % (
        workload, lines, name, seconds, ratio, per, memory, times_input, agree))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kolma")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=100)
    parser.add_argument("--sizes", default="2000,100000,600000")
    args = parser.parse_args()
    kolma = os.path.abspath(args.kolma)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    sizes = [int(size) for size in args.sizes.split(",") if size]

    print("%-9s %8s  %-7s %10s %9s %10s %9s %8s  %s" % (
        "workload", "lines", "program", "cpu_s", "kolma/x", "s/100k", "peak_MB", "/input",
        "normalized output"))

    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    for name in ("empty.s", "empty.m4"):
        open(os.path.join(empty, name), "w").close()
    result = measure([
        ("kolma", [kolma, "-$", "empty.s", "-o", "out-kolma.s"], os.path.join(empty, "out-kolma.s")),
        ("m4", ["m4", "-P", "empty.m4"], os.path.join(empty, "out-m4.stdout")),
    ], empty, args.startup_runs)
    for name in ("kolma", "m4"):
        row("empty", 0, name, result[name], result["kolma"], 0, "")

    for lines in sizes:
        folder = os.path.join(work, "macro-%d" % lines)
        generate("macro", lines, folder)
        cwd = os.path.join(folder, "macro")
        kolma_out = os.path.join(folder, "out-kolma.s")
        nasm_out = os.path.join(folder, "out-nasm.s")
        m4_out = os.path.join(folder, "out-m4.stdout")
        result = measure([
            ("kolma", [kolma, "-$", "work.q", "-o", kolma_out], kolma_out),
            ("m4", ["m4", "-P", "work.m4"], m4_out),
            ("nasm", ["nasm", "-E", "work.asm", "-o", nasm_out], nasm_out),
        ], cwd, args.runs)
        mine = normalized("q", kolma_out)
        agree = {"m4": mine == normalized("m4", m4_out),
                 "nasm": mine == normalized("nasm", nasm_out)}
        size = os.path.getsize(os.path.join(cwd, "work.q"))
        for name in ("kolma", "m4", "nasm"):
            same = "" if name == "kolma" else ("equal" if agree[name] else "DIFFERENT")
            row("?", lines, name, result[name], result["kolma"], size, same)

    for lines in sizes:
        folder = os.path.join(work, "cpp-%d" % lines)
        generate("cpp", lines, folder)
        cwd = os.path.join(folder, "cpp")
        kolma_out = os.path.join(folder, "out-kolma.s")
        cpp_out = os.path.join(folder, "out-cpp.s")
        clang_out = os.path.join(folder, "out-clang.s")
        result = measure([
            ("kolma", [kolma, "-$", "main.S", "-o", kolma_out], kolma_out),
            ("cpp", ["cpp", "-P", "-x", "assembler-with-cpp", "main.S", "-o", cpp_out], cpp_out),
            ("clang", ["clang-14", "-E", "-P", "-x", "assembler-with-cpp", "main.S", "-o",
                       clang_out], clang_out),
        ], cwd, args.runs)
        mine = normalized("cpp", kolma_out)
        agree = {"cpp": mine == normalized("cpp", cpp_out),
                 "clang": mine == normalized("cpp", clang_out)}
        size = os.path.getsize(os.path.join(cwd, "main.S"))
        for name in ("kolma", "cpp", "clang"):
            same = "" if name == "kolma" else ("equal" if agree[name] else "DIFFERENT")
            row("#", lines, name, result[name], result["kolma"], size, same)


if __name__ == "__main__":
    main()
