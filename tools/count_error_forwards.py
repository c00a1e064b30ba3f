#!/usr/bin/env python3
"""Counts hand-written error forwards in coroutines: an `if (!x)` whose
`co_return err(...)` passes on x's error (plain, logged or mapped), or that
co_returns x itself.

Usage: count_error_forwards.py [--list] [--exclude PATH ...] [ROOT ...]
ROOT defaults to src/. Prints the total and the count per file.
"""
import argparse
import pathlib
import re
import sys

TEST = re.compile(r"\bif\s*\(\s*!\s*([A-Za-z_][\w.\->]*?)(?:\.ok\(\)|\.has_value\(\))?\s*\)")


def strip_comments(text):
    # Keeps line numbers: comments become spaces, newlines stay.
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(c if c == "\n" else " " for c in text[i:j]))
            i = j
        elif text[i] == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def statement_after(text, pos):
    """The statement that starts at pos: a braced block or up to the `;`."""
    while pos < len(text) and text[pos].isspace():
        pos += 1
    if pos < len(text) and text[pos] == "{":
        depth = 0
        for j in range(pos, len(text)):
            if text[j] == "{":
                depth += 1
            elif text[j] == "}":
                depth -= 1
                if depth == 0:
                    return text[pos:j + 1]
        return text[pos:]
    j = text.find(";", pos)
    return text[pos:] if j < 0 else text[pos:j + 1]


def forwards(text):
    found = []
    for m in TEST.finditer(text):
        name = m.group(1)
        body = statement_after(text, m.end())
        whole = r"co_return\s+(?:std::move\(\s*" + re.escape(name) + r"\s*\)|" + re.escape(name) + r")\s*;"
        if re.search(whole, body):
            found.append(text.count("\n", 0, m.start()) + 1)
            continue
        if "co_return err(" not in body:
            continue
        uses_error = re.search(
            r"(?:std::move\(\s*" + re.escape(name) + r"\s*\)|\b" + re.escape(name) + r")\s*\.\s*error\(\)",
            body)
        if uses_error:
            found.append(text.count("\n", 0, m.start()) + 1)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("roots", nargs="*", default=["src"])
    ap.add_argument("--exclude", action="append", default=[],
                    help="a path prefix left out of the count (repeatable)")
    ap.add_argument("--only", action="append", default=[],
                    help="count only under these path prefixes (repeatable)")
    ap.add_argument("--list", action="store_true", help="print every forward's line")
    args = ap.parse_args()
    total = 0
    per_file = []
    for root in args.roots:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix not in (".cpp", ".hpp", ".h", ".cc", ".ipp") or not path.is_file():
                continue
            p = path.as_posix()
            if any(p.startswith(x) for x in args.exclude):
                continue
            if args.only and not any(p.startswith(x) for x in args.only):
                continue
            lines = forwards(strip_comments(path.read_text(encoding="utf-8", errors="replace")))
            if lines:
                total += len(lines)
                per_file.append((p, lines))
    for p, lines in per_file:
        print(f"{len(lines):4d} {p}" + (":" + ",".join(map(str, lines)) if args.list else ""))
    print(f"{total:4d} total")
    return 0


if __name__ == "__main__":
    sys.exit(main())
