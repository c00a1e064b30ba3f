#!/usr/bin/env python3
"""Checks the modules of src/ against the list in src/CMakeLists.txt:
- a source includes only headers of its own module, of the modules its module
  declares in DEPS, or of the foundation modules every module may use;
- every module it declares in DEPS is included by at least one of its sources;
- every declared module lies in a lower layer, or is a sibling inside the same
  top folder, and the declarations form no cycle.
Prints every fault and exits 1 when there is one. With --readme it also
checks (or, with --write-readme, rewrites) the module table of README.md
between its markers.

The map has one module a line, fields separated by tabs:
  name, folder, the vx_ libraries of DEPS (comma-separated), description."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TABLE_BEGIN = "<!-- module table: written from src/CMakeLists.txt -->"
TABLE_END = "<!-- end of module table -->"


def read_map(path):
    modules = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip():
            continue
        parts = line.split("\t") + ["", "", ""]
        name, folder, uses, description = parts[0], parts[1], parts[2], parts[3]
        modules[name] = {
            "folder": folder.rstrip("/"),
            "uses": [u for u in uses.split(",") if u],
            "description": description,
        }
    return modules


def owner(path, modules):
    best = None
    for name, m in modules.items():
        folder = m["folder"]
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(modules[best]["folder"]):
                best = name
    return best


def top(folder):
    return folder.split("/")[0]


def layer_faults(modules, layers, allowed=()):
    """Declared modules that point sideways or up (but for the allowed
    "user>used" pairs), and cycles."""
    layer_of = {}
    for index, group in enumerate(layers):
        for folder in group.split(","):
            layer_of[folder] = index
    faults = []
    for name, m in modules.items():
        mine = top(m["folder"])
        if mine not in layer_of:
            faults.append(f"{name}: its folder src/{m['folder']} has no layer in VX_LAYERS")
            continue
        for dep in m["uses"]:
            if dep not in modules:
                continue
            theirs = top(modules[dep]["folder"])
            if theirs == mine or layer_of.get(theirs, len(layers)) < layer_of[mine]:
                continue
            if f"{name}>{dep}" in allowed:
                continue
            faults.append(f"{name} (src/{m['folder']}, layer {layer_of[mine]}) uses {dep} "
                          f"(src/{modules[dep]['folder']}, layer {layer_of.get(theirs, '?')}): "
                          "a module uses only lower layers or siblings in its own top folder")
    # Siblings may point either way, so a cycle is looked for over all of them.
    state = {}

    def visit(name, path):
        state[name] = "open"
        for dep in modules[name]["uses"]:
            if dep not in modules:
                continue
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                faults.append("module cycle: " + " -> ".join(cycle))
            elif dep not in state:
                visit(dep, path + [dep])
        state[name] = "done"

    for name in modules:
        if name not in state:
            visit(name, [name])
    return faults


def include_faults(src, modules, foundation):
    """Includes of undeclared modules, and declared modules never included."""
    faults = []
    included = {name: set() for name in modules}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if not f.endswith((".cpp", ".hpp", ".h")):
                continue
            full = os.path.join(root, f)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            mine = owner(rel, modules)
            if mine is None:
                continue
            for number, line in enumerate(open(full, encoding="utf-8", errors="replace"), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = owner(m.group(1), modules)
                if target is None or target == mine:
                    continue
                included[mine].add(target)
                if target in foundation or target in modules[mine]["uses"]:
                    continue
                faults.append(f"{rel}:{number}: {mine} includes \"{m.group(1)}\" of {target}, "
                              "which its DEPS do not name")
    for name, m in modules.items():
        for dep in m["uses"]:
            if dep in foundation:
                faults.append(f"{name}: {dep} is a foundation module, usable by every module; "
                              "drop it from DEPS")
            elif dep in modules and dep not in included[name]:
                faults.append(f"{name}: DEPS names {dep}, which no source of src/{m['folder']} "
                              "includes")
    return faults


def module_table(modules):
    lines = [TABLE_BEGIN, "| folder | module | holds |", "|---|---|---|"]
    for name, m in modules.items():
        lines.append(f"| `src/{m['folder']}` | `{name}` | {m['description']} |")
    lines.append(TABLE_END)
    return "\n".join(lines)


def readme_with_table(text, modules):
    begin, end = text.find(TABLE_BEGIN), text.find(TABLE_END)
    if begin < 0 or end < begin:
        return None
    return text[:begin] + module_table(modules) + text[end + len(TABLE_END):]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    ap.add_argument("--map", required=True)
    ap.add_argument("--foundation", nargs="*", default=[])
    ap.add_argument("--layers", nargs="*", default=[],
                    help="top folders from the bottom up; a comma joins folders of one layer")
    ap.add_argument("--allow", nargs="*", default=[],
                    help="user>used pairs that may cross the layers for now")
    ap.add_argument("--readme")
    ap.add_argument("--write-readme", action="store_true")
    ap.add_argument("--stamp")
    args = ap.parse_args()
    modules = read_map(args.map)

    if args.readme:
        text = open(args.readme, encoding="utf-8").read()
        wanted = readme_with_table(text, modules)
        if wanted is None:
            print(f"{args.readme} has no module table markers", file=sys.stderr)
            return 1
        if args.write_readme:
            if wanted != text:
                with open(args.readme, "w", encoding="utf-8") as out:
                    out.write(wanted)
            return 0
        if wanted != text:
            print(f"{args.readme}: the module table differs from src/CMakeLists.txt; "
                  "rebuild the target vx_module_table to write it", file=sys.stderr)
            return 1

    faults = layer_faults(modules, args.layers, set(args.allow)) + include_faults(args.src, modules,
                                                                 set(args.foundation))
    if faults:
        print("\n".join(faults), file=sys.stderr)
        print(f"{len(faults)} module fault(s); name in DEPS (src/CMakeLists.txt) exactly the "
              "modules a module includes, or move the code.", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as out:
            out.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
