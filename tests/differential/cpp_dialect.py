#!/usr/bin/env python3
"""Random differential test of kolma --cpp-dialect against the C preprocessor.

  cpp_dialect.py [--kolma PATH] [--cpp CMD] [--count N] [--seed S] [--keep DIR] [--list]

Writes N random programs and runs each through `cpp -P -x assembler-with-cpp`
and `kolma -$ --cpp-dialect` (with --list, kolma also writes a list file, so
that every expansion step is an edit of its text); the outputs must be equal
after normalization:
kolma's header comment lines and empty lines are removed, and each line is
compared as its sequence of tokens (names, numbers, strings with their
exact text, single punctuation characters), so the blanks between tokens do
not count but those inside strings do.

A program holds object-like and function-like macros that call the macros
defined before them, variadic macros in both spellings (`...` with
__VA_ARGS__ and `args...`) with zero, one and many variable arguments, the
comma elision `, ## __VA_ARGS__`, `#__VA_ARGS__`, `__VA_OPT__`, `#` and `##`
on parameters, nested calls whose arguments are calls (so arguments must be
expanded before substitution), arguments with blanks at their ends and calls
`( )` of blanks alone, strings made of expanded calls (through a macro that
stringizes its expanded argument), `__LINE__` and `__FILE__`, and #if/#elif
groups with `defined NAME`, `defined ( NAME )`, `!`, `&&` and `||`, some of
them through a macro whose replacement holds `defined` or is `defined`
alone.

Programs stay where both languages agree: no macro that refers to itself,
every function-like name followed by its arguments within the same
replacement or line, no `;`, no pasting that makes an invalid token, and no
call of a macro inside the arguments of its own call where the macro's
variable arguments stand next to `##` (cpp marks the name of such a call,
left unexpanded while the macro's replacement is rescanned, as never to be
expanded again; kolma does not, see the manual page). The first program that
differs is written to --keep (default: a temporary folder) and reported; the
exit status is 1 then, 0 when all agree. The counts printed at the end tell
how many programs hold each kind of construct.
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
        # (name, parameter count, variadic, pastes its first, variable
        # arguments next to '##')
        self.functions = []
        self.defined = set()
        self.features = set()
        # The function-like macros that the expansion of each macro may call.
        self.reaches = {}

    # ---- expressions that a line or an argument holds
    def allowed(self, name, banned):
        return name not in banned and not (self.reaches[name] & banned)

    def atom(self, params, banned=frozenset()):
        rng = self.rng
        c = rng.random()
        objects = [o for o in self.objects if self.allowed(o, banned)]
        if params and c < 0.35:
            return rng.choice(params)
        if objects and c < 0.55:
            return rng.choice(objects)
        if c < 0.75:
            return str(rng.randint(0, 99))
        return rng.choice(NAMES)

    def call(self, params, depth, banned=frozenset()):
        rng = self.rng
        choices = [f for f in self.functions if self.allowed(f[0], banned)]
        if not choices:
            return self.atom(params, banned)
        name, count, variadic, pastes, raw_rest = rng.choice(choices)
        fixed = count - 1 if variadic else count
        if raw_rest:
            # No call of this macro inside its own arguments (see above).
            banned = banned | {name}
        if depth >= 1:
            self.features.add("nested calls")
        args = [self.expression(params, depth + 1, banned) for _ in range(fixed)]
        if pastes:
            # The operand of '##' must paste into one valid token.
            args[0] = rng.choice(NAMES + [str(rng.randint(0, 9))])
        if variadic:
            self.features.add("variadic calls")
            args += [self.expression(params, depth + 1, banned)
                     for _ in range(rng.choice([0, 0, 1, 2, 3]))]
        if not args and count >= 1 and not variadic:
            args = [""]
        # Blanks at the ends of an argument are no part of it.
        args = [rng.choice(["", " ", "  "]) + a + rng.choice(["", " "]) if rng.random() < 0.2
                else a for a in args]
        if not args and rng.random() < 0.3:
            args = [" "]
        return "%s(%s)" % (name, ",".join(args) if rng.random() < 0.3 else ", ".join(args))

    def expression(self, params, depth=0, banned=frozenset()):
        # Bodies (depth 2) hold at most one nested call and two parts, so
        # that outputs stay short however the macros combine.
        rng = self.rng
        parts = []
        for _ in range(rng.randint(1, 2 if depth >= 2 else 3)):
            if self.functions and depth < 3 and rng.random() < 0.4:
                parts.append(self.call(params, depth, banned))
            else:
                parts.append(self.atom(params, banned))
        ops = [" + ", " - ", " * ", " | "]
        text = parts[0]
        for p in parts[1:]:
            text += rng.choice(ops) + p
        return "(" + text + ")" if len(parts) > 1 and rng.random() < 0.5 else text

    # ---- definitions
    def note_reach(self, name, body):
        reach = set()
        for used in re.findall(r"\b(?:FN|OBJ)\d+\b", body):
            if used.startswith("FN"):
                reach.add(used)
            reach |= self.reaches.get(used, set())
        self.reaches[name] = reach

    def define_object(self):
        name = "OBJ%d" % len(self.objects)
        body = self.expression([], 2)
        self.lines.append("#define %s %s" % (name, body))
        self.note_reach(name, body)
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
            # Variadic, C spelling, with the comma elision, #__VA_ARGS__ or
            # __VA_OPT__.
            head = params[:-1] + ["..."]
            fixed = params[:-1]
            first = fixed[0] if fixed else "0"
            forms = [
                ("v(%s , ## __VA_ARGS__)" % first, True),
                ("w(__VA_ARGS__) #__VA_ARGS__", False),
                ("%s + x(__VA_ARGS__)" % self.expression(fixed, 2), False),
                ("o(%s __VA_OPT__(,) __VA_ARGS__)" % first, False),
                ("[__VA_OPT__(%s + (__VA_ARGS__))]" % first, False),
            ]
            body, raw_rest = rng.choice(forms)
            if "__VA_OPT__" in body:
                self.features.add("__VA_OPT__")
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(head), body))
            self.functions.append((name, count, True, False, raw_rest))
        elif kind < 0.4:
            # Variadic, named spelling.
            head = params[:-1] + [params[-1] + "..."]
            body = "u(%s, ## %s)" % (params[0] if count > 1 else "1", params[-1])
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(head), body))
            self.functions.append((name, count, True, False, True))
        elif kind < 0.55:
            # Stringizing and pasting onto an identifier.
            body = "tag_ ## %s #%s %s" % (params[0], params[-1], self.expression(params[1:], 2))
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(params), body))
            self.functions.append((name, count, False, True, False))
        else:
            body = self.expression(params, 2)
            if rng.random() < 0.3 and count >= 2:
                body = "((%s) | (1 << (%s)))" % (params[0], params[1])
            self.lines.append("#define %s(%s) %s" % (name, ", ".join(params), body))
            self.functions.append((name, count, False, False, False))
        self.note_reach(name, self.lines[-1].split(")", 1)[1])
        self.defined.add(name)

    # ---- conditions
    def condition(self):
        rng = self.rng
        terms = []
        for _ in range(rng.randint(1, 3)):
            pool = sorted(self.defined) + ["UNDEF_A", "UNDEF_B"]
            name = rng.choice(pool)
            form = rng.choice(["defined %s", "defined(%s)", "defined ( %s )", "!defined %s",
                               "%d" % rng.randint(0, 2), "DEF_VIA_MACRO", "DEF_OP %s",
                               "DEF_OP(%s)"])
            term = form % name if "%s" in form else form
            if "DEF_" in term:
                self.features.add("defined from a macro")
            elif "defined" in term:
                self.features.add("defined")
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
        rng = self.rng
        for _ in range(n):
            c = rng.random()
            if self.functions and c < 0.15:
                # A string of the expanded call.
                self.lines.append("    op XSTR(%s)" % self.call([], 0))
                self.features.add("strings of expanded calls")
            elif self.functions and c < 0.8:
                self.lines.append("    op " + self.call([], 0))
            elif c < 0.85:
                self.lines.append("    op __LINE__, __FILE__")
            else:
                self.lines.append("    op " + self.expression([]))

    def build(self):
        rng = self.rng
        self.lines.append("#define DEF_VIA_MACRO defined(OBJ0)")
        self.lines.append("#define DEF_OP defined")
        self.lines.append("#define STR(x) #x")
        self.lines.append("#define XSTR(x) STR(x)")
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


TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|[A-Za-z_]\w*|\d\w*|\S')


def string_text(token):
    # In a string made of ", ## __VA_ARGS__", cpp writes a blank after the
    # comma when the first variable argument had one before it where it was
    # written, also in the call of an enclosing macro; kolma knows only the
    # blanks of the call it expands. So a blank after a comma inside a string
    # does not count.
    return re.sub(r", ", ",", token) if token.startswith('"') else token


def normalize(text, kolma_output):
    lines = []
    for line in text.splitlines():
        if kolma_output and line.startswith(";"):
            continue
        tokens = [string_text(token) for token in TOKEN.findall(line)]
        if tokens:
            lines.append(" ".join(tokens))
    return lines


def run(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kolma", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                        "build", "kolma", "kolma"))
    parser.add_argument("--cpp", default="cpp")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", default=None)
    parser.add_argument("--list", action="store_true",
                        help="kolma also writes a list file (each expansion step an edit)")
    args = parser.parse_args(argv)
    work = args.keep or tempfile.mkdtemp(prefix="kolma-dialect-")
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "prog.S")
    out_kolma = os.path.join(work, "prog.asm")
    kinds = ["defined", "defined from a macro", "variadic calls", "__VA_OPT__", "nested calls",
             "strings of expanded calls"]
    features = dict.fromkeys(kinds, 0)
    for number in range(args.count):
        rng = random.Random(args.seed * 1000003 + number)
        program = Program(rng)
        text = program.build()
        for kind in program.features:
            features[kind] += 1
        with open(source, "w") as f:
            f.write(text)
        cpp = subprocess.run(args.cpp.split() + ["-P", "-x", "assembler-with-cpp", source],
                             capture_output=True, text=True)
        if os.path.exists(out_kolma):
            os.remove(out_kolma)
        listing = ["-l", "-mf", os.path.join(work, "prog.med")] if args.list else []
        kolma = subprocess.run([args.kolma, "-$", "--cpp-dialect"] + listing +
                               [source, "-o", out_kolma], capture_output=True, text=True)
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
    print("%d programs equal (programs with %s)"
          % (args.count, ", ".join("%s: %d" % (kind, features[kind]) for kind in kinds)))
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
