#!/usr/bin/env python3
"""Random differential test of kolma --cpp-dialect against the C preprocessor.

  cpp_dialect.py [--kolma PATH] [--cpp CMD] [--count N] [--seed S] [--keep DIR]

Writes N random programs and runs each through `cpp -P -x assembler-with-cpp`
and `kolma -$ --cpp-dialect`; the outputs must be equal after normalization
(kolma's header comment lines, every blank and every empty line removed).
A program holds object-like and function-like macros that call the macros
defined before them, variadic macros in both spellings (`...` with
__VA_ARGS__ and `args...`) with zero, one and many variable arguments, the
comma elision `, ## __VA_ARGS__`, `#__VA_ARGS__`, `#` and `##` on
parameters, nested calls whose arguments are calls (so arguments must be
expanded before substitution), and #if/#elif groups with `defined NAME`,
`defined ( NAME )`, `!`, `&&` and `||`, some of them through a macro whose
replacement holds `defined`.

Programs stay where both languages agree: no macro that refers to itself,
every function-like name followed by its arguments on the same line, no
`;`, no pasting that makes an invalid token. The first program that differs
is written to --keep (default: a temporary folder) and reported; the exit
status is 1 then, 0 when all agree.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

NAMES = ["alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta"]


class Program:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.objects = []    # names of object-like macros
        self.functions = []  # (name, parameter count, variadic, pastes its first)
        self.defined = set()

    # ---- expressions that a line or an argument holds
    def atom(self, params, plain=False):
        rng = self.rng
        c = rng.random()
        if params and c < 0.35 and not plain:
            return rng.choice(params)
        if self.objects and c < 0.55 and not plain:
            return rng.choice(self.objects)
        if c < 0.75:
            return str(rng.randint(0, 99))
        return rng.choice(NAMES)

    def call(self, params, depth):
        rng = self.rng
        name, count, variadic, pastes = rng.choice(self.functions)
        fixed = count - 1 if variadic else count
        # A call of a variadic macro takes no calls among its arguments: its
        # variable arguments stand next to '##' and are not expanded before
        # substitution, and kolma does not mark the names that stay
        # unexpanded there (see the manual page) as cpp does. For the same
        # reason they hold no parameters and no object-like macros.
        depth = 3 if variadic else depth
        args = [self.expression(params, depth + 1, variadic) for _ in range(fixed)]
        if pastes:
            # The operand of '##' must paste into one valid token.
            args[0] = rng.choice(NAMES + [str(rng.randint(0, 9))])
        if variadic:
            args += [self.expression(params, depth + 1, True)
                     for _ in range(rng.choice([0, 0, 1, 2, 3]))]
        if not args and count >= 1 and not variadic:
            args = [""]
        return "%s(%s)" % (name, ", ".join(args))

    def expression(self, params, depth=0, plain=False):
        # Bodies (depth 2) hold at most one nested call and two parts, so
        # that outputs stay short however the macros combine.
        rng = self.rng
        parts = []
        for _ in range(rng.randint(1, 2 if depth >= 2 else 3)):
            if self.functions and depth < 3 and not plain and rng.random() < 0.4:
                parts.append(self.call(params, depth))
            else:
                parts.append(self.atom(params, plain))
        ops = [" + ", " - ", " * ", " | "]
        text = parts[0]
        for p in parts[1:]:
            text += rng.choice(ops) + p
        return "(" + text + ")" if len(parts) > 1 and rng.random() < 0.5 else text

    # ---- definitions
    def define_object(self):
        name = "OBJ%d" % len(self.objects)
        self.lines.append("#define %s %s" % (name, self.expression([], 2)))
        self.objects.append(name)
        self.defined.add(name)

    def define_function(self):
        rng = self.rng
        index = len(self.functions)
        count = rng.randint(1, 3)
        params = ["p%d" % i for i in range(count)]
        kind = rng.random()
        name = "FN%d" % index
        if kind < 0.25:
            # Variadic, C spelling, with the comma elision or #__VA_ARGS__.
            head = params[:-1] + ["..."]
            fixed = params[:-1]
            body = rng.choice([
                "v(%s , ## __VA_ARGS__)" % (fixed[0] if fixed else "0"),
                "w(__VA_ARGS__) #__VA_ARGS__",
                "%s + x(__VA_ARGS__)" % self.expression(fixed, 2),
            ])
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(head), body))
            self.functions.append((name, count, True, False))
        elif kind < 0.4:
            # Variadic, named spelling.
            head = params[:-1] + [params[-1] + "..."]
            body = "u(%s, ## %s)" % (params[0] if count > 1 else "1", params[-1])
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(head), body))
            self.functions.append((name, count, True, False))
        elif kind < 0.55:
            # Stringizing and pasting onto an identifier.
            body = "tag_ ## %s #%s %s" % (params[0], params[-1], self.expression(params[1:], 2))
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(params), body))
            self.functions.append((name, count, False, True))
        else:
            body = self.expression(params, 2)
            if rng.random() < 0.3 and count >= 2:
                body = "((%s) | (1 << (%s)))" % (params[0], params[1])
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(params), body))
            self.functions.append((name, count, False, False))
        self.defined.add(name)

    # ---- conditions
    def condition(self):
        rng = self.rng
        terms = []
        for _ in range(rng.randint(1, 3)):
            pool = sorted(self.defined) + ["UNDEF_A", "UNDEF_B"]
            name = rng.choice(pool)
            form = rng.choice(["defined %s", "defined(%s)", "defined ( %s )", "!defined %s",
                               "%d" % rng.randint(0, 2), "DEF_VIA_MACRO"])
            term = form % name if "%s" in form else form
            terms.append(term)
        text = terms[0]
        for t in terms[1:]:
            text += rng.choice([" && ", " || "]) + t
        return text

    def conditional(self):
        rng = self.rng
        self.lines.append("#if " + self.condition())
        self.plain_lines(rng.randint(1, 2))
        for _ in range(rng.randint(0, 2)):
            self.lines.append("#elif " + self.condition())
            self.plain_lines(1)
        if rng.random() < 0.5:
            self.lines.append("#else")
            self.plain_lines(1)
        self.lines.append("#endif")

    def plain_lines(self, n):
        for _ in range(n):
            if self.functions and self.rng.random() < 0.8:
                self.lines.append("    op " + self.call([], 0))
            else:
                self.lines.append("    op " + self.expression([]))

    def build(self):
        rng = self.rng
        self.lines.append("#define DEF_VIA_MACRO defined(OBJ0)")
        for _ in range(rng.randint(3, 8)):
            if rng.random() < 0.35:
                self.define_object()
            else:
                self.define_function()
            if self.functions and rng.random() < 0.5:
                self.plain_lines(1)
            if rng.random() < 0.3:
                self.conditional()
        if self.objects and rng.random() < 0.3:
            gone = rng.choice(self.objects)
            self.lines.append("#undef " + gone)
            self.objects.remove(gone)
            self.defined.discard(gone)
            self.conditional()
        self.plain_lines(rng.randint(2, 5))
        return "\n".join(self.lines) + "\n"


def normalize(text, kolma_output):
    lines = []
    for line in text.splitlines():
        if kolma_output and line.startswith(";"):
            continue
        line = re.sub(r"\s+", "", line)
        if line:
            lines.append(line)
    return lines


def run(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kolma", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                        "build", "kolma", "kolma"))
    parser.add_argument("--cpp", default="cpp")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", default=None)
    args = parser.parse_args(argv)
    work = args.keep or tempfile.mkdtemp(prefix="kolma-dialect-")
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "prog.S")
    out_kolma = os.path.join(work, "prog.asm")
    features = {"defined": 0, "variadic": 0, "nested": 0}
    for number in range(args.count):
        rng = random.Random(args.seed * 1000003 + number)
        text = Program(rng).build()
        features["defined"] += "defined" in text
        features["variadic"] += "..." in text
        features["nested"] += bool(re.search(r"FN\d+\([^()]*FN\d+\(", text))
        with open(source, "w") as f:
            f.write(text)
        cpp = subprocess.run(args.cpp.split() + ["-P", "-x", "assembler-with-cpp", source],
                             capture_output=True, text=True)
        if os.path.exists(out_kolma):
            os.remove(out_kolma)
        kolma = subprocess.run([args.kolma, "-$", "--cpp-dialect", source, "-o", out_kolma],
                               capture_output=True, text=True)
        if cpp.returncode != 0:
            print("program %d: cpp failed (generator fault):\n%s" % (number, cpp.stderr))
            return 1
        got = None
        if kolma.returncode == 0 and os.path.exists(out_kolma):
            with open(out_kolma) as f:
                got = normalize(f.read(), True)
        want = normalize(cpp.stdout, False)
        if got != want:
            print("program %d (seed %d) differs; kept in %s" % (number, args.seed, source))
            print(kolma.stderr, end="")
            for line in want:
                if got is None or line not in got:
                    print("cpp only:   " + line[:300])
            for line in got or []:
                if line not in want:
                    print("kolma only: " + line[:300])
            return 1
    print("%d programs equal (with defined: %d, variadic: %d, nested calls: %d)"
          % (args.count, features["defined"], features["variadic"], features["nested"]))
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
