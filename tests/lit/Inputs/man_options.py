"""man_options.py MANPAGE < HELP: checks that every option that --help lists
(the first word of each "  -..." line, up to a '<' or a '=') is the tag of
an entry of the manual page (a line after .TP, or after .TQ, which adds a
tag to the entry). Prints "missing NAME" for
each one that is not, then "options: N" with the number --help listed."""
import re
import sys

OPTION = re.compile(r"(?:\\-)+[A-Za-z$][A-Za-z0-9$]*(?:\\-[A-Za-z0-9]+)*")


def tagged(page):
    names = set()
    lines = page.splitlines()
    for before, line in zip(lines, lines[1:]):
        if before.strip() in (".TP", ".TQ") and line.startswith(".B"):
            for found in OPTION.findall(line):
                names.add(found.replace("\\-", "-"))
    return names


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        names = tagged(f.read())
    listed = []
    for line in sys.stdin:
        match = re.match(r"^  (-[^ <=]+)", line)
        if match:
            listed.append(match.group(1))
    for name in listed:
        if name not in names:
            print("missing " + name)
    print("options: %d" % len(listed))


if __name__ == "__main__":
    main()
