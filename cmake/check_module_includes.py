#!/usr/bin/env python3
"""Checks that each module under src/ includes only its own headers and those
of the modules it uses (directly or through them), as src/CMakeLists.txt
names them. Prints every wrong include and exits 1 when there is one."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_map(path):
    modules = {}
    for line in open(path, encoding="utf-8"):
        parts = line.split()
        if not parts:
            continue
        name, folder = parts[0], parts[1]
        uses = parts[2].split(",") if len(parts) > 2 and parts[2] else []
        modules[name] = (folder.rstrip("/"), uses)
    return modules


def closure(modules):
    reach = {}

    def visit(name, seen):
        if name in reach:
            return reach[name]
        if name in seen:
            raise SystemExit(f"module cycle through {name}")
        seen.add(name)
        out = set()
        for dep in modules.get(name, ("", []))[1]:
            out.add(dep)
            out |= visit(dep, seen)
        reach[name] = out
        return out

    for name in modules:
        visit(name, set())
    return reach


def owner(path, folders):
    best = None
    for name, folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[1]):
                best = (name, folder)
    return best[0] if best else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    ap.add_argument("--map", required=True)
    ap.add_argument("--stamp")
    args = ap.parse_args()
    modules = read_map(args.map)
    reach = closure(modules)
    folders = [(n, f) for n, (f, _) in modules.items()]
    wrong = []
    for root, _, files in os.walk(args.src):
        for f in sorted(files):
            if not f.endswith((".cpp", ".hpp", ".h")):
                continue
            full = os.path.join(root, f)
            rel = os.path.relpath(full, args.src)
            mine = owner(rel, folders)
            if mine is None:
                continue
            for number, line in enumerate(open(full, encoding="utf-8", errors="replace"), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = owner(m.group(1), folders)
                if target is None or target == mine or target in reach[mine]:
                    continue
                wrong.append(f"{rel}:{number}: {mine} includes \"{m.group(1)}\" of {target}, "
                             f"which it does not use")
    if wrong:
        print("\n".join(wrong), file=sys.stderr)
        print(f"{len(wrong)} include(s) cross module boundaries; add the module to DEPS "
              "in src/CMakeLists.txt if the dependency is meant, or move the code.",
              file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as out:
            out.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
