#!/usr/bin/env bash
# Checks that the folders under kolma/ depend on each other only downwards:
#   - an #include of "folder/..." must be allowed by the table below (a folder
#     may always include itself);
#   - no code outside kolma/app/ includes "app/option.h" or calls options():
#     the global options are read in app/ and handed down as parameters;
#   - every folder under kolma/ is in the table (a new folder needs a row).
# Prints file:line and the offending include or call; exits 1 on any problem.
# Usage: scripts/check-layers.sh [repository root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
exec python3 - "$root" <<'PY'
import os
import re
import sys

# folder -> folders it may include besides itself; "*" is every folder.
ALLOWED = {
    "base": [],
    "text": ["base"],
    "symbols": ["text", "base"],
    "expr": ["text", "base"],
    "arch": ["symbols", "expr", "text", "base"],
    "pass": ["arch", "symbols", "expr", "text", "base"],
    "preprocess": ["pass", "arch", "symbols", "expr", "text", "base"],
    "macro": ["pass", "arch", "symbols", "expr", "text", "base"],
    "output": ["text", "base"],
    "app": ["*"],
}
TOP = "app"
OPTIONS_HEADER = "app/option.h"
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".inc", ".inl")

root = sys.argv[1]
kolma = os.path.join(root, "kolma")


def blank_comments_and_literals(text):
    """The text with comments and the contents of string and character
    literals replaced by blanks; lengths and newlines are kept, so a position
    in the result is the same position in the original."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            # A backslash at the end of a // comment line continues it.
            while end < n and end > 0 and text[end - 1] == "\\":
                nxt = text.find("\n", end + 1)
                end = n if nxt < 0 else nxt
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == '"':
            raw = re.search(r'(?:^|\W)(?:u8|u|U|L)?R$', text[max(0, i - 4):i])
            if raw:
                m = re.match(r'"([^()\\\s]{0,16})\(', text[i:])
                if m:
                    close = ")" + m.group(1) + '"'
                    end = text.find(close, i + len(m.group(0)))
                    end = n if end < 0 else end + len(close)
                    blank(i + 1, end - 1)
                    i = end
                    continue
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        elif c == "'":
            # A quote right after a digit or letter is a digit separator
            # (1'000), unless the word before it is a literal prefix.
            word = re.search(r"\w+$", text[max(0, i - 8):i])
            if word and word.group(0) not in ("u8", "u", "U", "L"):
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])')
OPTIONS_CALL = re.compile(r'(?<![\w.])(?<!->)\boptions[ \t]*\([ \t]*\)')


def folder_of(path):
    """The first folder under kolma/ that holds path, or None outside it."""
    rel = os.path.relpath(path, kolma)
    if rel.startswith(".."):
        return None
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else ""


def included_folder(source, target, quoted, folders):
    """The kolma folder an include names, or None when it names none (a
    standard or third-party header). Quoted includes are looked up beside the
    including file first, as the compiler does, then in kolma/."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(source), target))
        if os.path.isfile(beside) or target.startswith("../") or "/../" in target:
            return folder_of(beside)
    first = target.split("/", 1)
    if len(first) == 2 and (first[0] in folders or first[0] in ALLOWED):
        return first[0]
    return None


problems = []
if not os.path.isdir(kolma):
    sys.exit(f"check-layers: no kolma/ folder in {root}")

folders = sorted(
    d for d in os.listdir(kolma)
    if os.path.isdir(os.path.join(kolma, d)) and not d.startswith(".") and d != "__pycache__")
for d in folders:
    if d not in ALLOWED:
        problems.append(f"kolma/{d}/: folder is not in the layer table "
                        f"(add it to scripts/check-layers.sh)")

checked = 0
for dirpath, dirnames, filenames in os.walk(kolma):
    dirnames[:] = sorted(d for d in dirnames if not d.startswith(".") and d != "__pycache__")
    for name in sorted(filenames):
        if not name.endswith(SOURCE_SUFFIXES):
            continue
        path = os.path.join(dirpath, name)
        shown = os.path.relpath(path, root)
        folder = folder_of(path)
        if folder == "":
            problems.append(f"{shown}: source file outside any layer folder")
            continue
        checked += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        code = blank_comments_and_literals(text)
        raw_lines = text.split("\n")
        for number, line in enumerate(code.split("\n"), 1):
            raw = raw_lines[number - 1]
            m = INCLUDE.match(line)
            if m:
                opening = m.group(1)
                closing = '"' if opening == '"' else ">"
                start = m.end()
                end = raw.find(closing, start)
                if end < 0:
                    continue
                target = raw[start:end]
                spelled = f"{opening}{target}{closing}"
                if folder != TOP and os.path.normpath(target) == OPTIONS_HEADER:
                    problems.append(f"{shown}:{number}: #include {spelled}: "
                                    f"only {TOP}/ reads the global options")
                    continue
                to = included_folder(path, target, opening == '"', folders)
                if to is None or to == folder:
                    continue
                allowed = ALLOWED.get(folder)
                if allowed is None:
                    continue  # the unknown folder is reported above
                if "*" in allowed or to in allowed:
                    continue
                may = ", ".join(allowed) if allowed else "nothing"
                problems.append(f"{shown}:{number}: #include {spelled}: "
                                f"{folder}/ may include only: {may}")
                continue
            if folder != TOP:
                for call in OPTIONS_CALL.finditer(line):
                    problems.append(f"{shown}:{number}: options() call: "
                                    f"only {TOP}/ reads the global options")

if problems:
    for p in problems:
        print(p)
    print(f"check-layers: {len(problems)} problem(s) in {checked} files")
    sys.exit(1)
print(f"check-layers: {checked} files in {len(folders)} folders follow the layer table")
PY
