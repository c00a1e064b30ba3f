#!/usr/bin/env python3
"""Runs the module check on small trees: one that keeps the rules passes, and
each fault (a wrong include, an unused DEP, a use up or across the layers, a
cycle, a folder without a layer, an out-of-date README table) fails with its
own message. Usage: check_cases.py <check_module_includes.py>"""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]
LAYERS = ["base", "records", "storage,channel", "program"]
FOUNDATION = ["vx_errors"]

# name, folder, DEPS, description
GOOD_MAP = [
    ("vx_errors", "base/errors", [], "errors"),
    ("vx_text", "base/text", [], "text"),
    ("vx_settings", "base/settings", ["vx_text"], "settings"),
    ("vx_forms", "records/forms", [], "forms"),
    ("vx_channel", "channel", ["vx_forms", "vx_settings"], "channel"),
    ("vx_storage", "storage", ["vx_forms"], "storage"),
    ("vx_program", "program", ["vx_channel", "vx_storage"], "program"),
]
GOOD_FILES = {
    "base/errors/result.hpp": [],
    "base/text/utf8.hpp": ["base/errors/result.hpp"],
    "base/settings/env.cpp": ["base/text/utf8.hpp", "base/settings/env.hpp"],
    "base/settings/env.hpp": [],
    "records/forms/form.hpp": ["base/errors/result.hpp"],
    "channel/seal.cpp": ["records/forms/form.hpp", "base/settings/env.hpp"],
    "storage/pool.cpp": ["records/forms/form.hpp"],
    "program/run.cpp": ["channel/seal.hpp", "storage/pool.hpp", "base/errors/result.hpp"],
}


def run(modules, files, readme=None):
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, includes in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write("".join(f'#include "{i}"\n' for i in includes))
                out.write("#include <vector>\n")
        map_path = os.path.join(root, "module_map.txt")
        with open(map_path, "w", encoding="utf-8") as out:
            for name, folder, deps, text in modules:
                out.write(f"{name}\t{folder}\t{','.join(deps)}\t{text}\n")
        args = [sys.executable, CHECK, "--src", src, "--map", map_path,
                "--foundation", *FOUNDATION, "--layers", *LAYERS]
        if readme is not None:
            readme_path = os.path.join(root, "README.md")
            with open(readme_path, "w", encoding="utf-8") as out:
                out.write(readme)
            args += ["--readme", readme_path]
        done = subprocess.run(args, capture_output=True, text=True)
        return done.returncode, done.stderr


def replace(name, new_deps):
    return [(n, f, new_deps if n == name else d, t) for n, f, d, t in GOOD_MAP]


BEGIN = "<!-- module table: written from src/CMakeLists.txt -->"
END = "<!-- end of module table -->"
CASES = [
    # (what, modules, files, readme, expected text in the output or None for a pass)
    ("a tree that keeps the rules", GOOD_MAP, GOOD_FILES, None, None),
    ("an include of a module the DEPS do not name", GOOD_MAP,
     {**GOOD_FILES, "storage/pool.cpp": ["records/forms/form.hpp", "base/text/utf8.hpp"]}, None,
     'storage/pool.cpp:2: vx_storage includes "base/text/utf8.hpp" of vx_text, '
     "which its DEPS do not name"),
    ("an include reached only through a named module's DEPS", GOOD_MAP,
     {**GOOD_FILES, "channel/seal.cpp": ["records/forms/form.hpp", "base/settings/env.hpp",
                                         "base/text/utf8.hpp"]}, None,
     'vx_channel includes "base/text/utf8.hpp" of vx_text'),
    ("a DEP no source includes", replace("vx_storage", ["vx_forms", "vx_text"]), GOOD_FILES, None,
     "vx_storage: DEPS names vx_text, which no source of src/storage includes"),
    ("a foundation named in DEPS", replace("vx_storage", ["vx_forms", "vx_errors"]), GOOD_FILES,
     None, "vx_storage: vx_errors is a foundation module"),
    ("a use of a higher layer", replace("vx_forms", ["vx_channel"]),
     {**GOOD_FILES, "records/forms/form.hpp": ["channel/seal.hpp"]}, None,
     "vx_forms (src/records/forms, layer 1) uses vx_channel (src/channel, layer 2)"),
    ("a use across one layer", replace("vx_storage", ["vx_forms", "vx_channel"]),
     {**GOOD_FILES, "storage/pool.cpp": ["records/forms/form.hpp", "channel/seal.hpp"]}, None,
     "vx_storage (src/storage, layer 2) uses vx_channel (src/channel, layer 2)"),
    ("a cycle between siblings", replace("vx_text", ["vx_settings"]),
     {**GOOD_FILES, "base/text/utf8.hpp": ["base/settings/env.hpp"]}, None,
     "module cycle: vx_text -> vx_settings -> vx_text"),
    ("a folder without a layer", GOOD_MAP + [("vx_extra", "extra", [], "extra")],
     {**GOOD_FILES, "extra/x.cpp": []}, None, "vx_extra: its folder src/extra has no layer"),
    ("a README whose table is out of date", GOOD_MAP, GOOD_FILES,
     f"# x\n\n{BEGIN}\n| folder | module | holds |\n{END}\n", "the module table differs"),
]


def main():
    failed = 0
    for what, modules, files, readme, expected in CASES:
        code, out = run(modules, files, readme)
        ok = code == 0 if expected is None else (code == 1 and expected in out)
        print(f"{'ok  ' if ok else 'FAIL'} {what}")
        if not ok:
            failed += 1
            print(f"     exit {code}, output:\n{out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
