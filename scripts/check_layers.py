#!/usr/bin/env python3
"""Checks every include of a core unit against quillmark-core/layers.txt: an area may include
its own headers and those of the areas below it that it names (directly or through them)."""
import os
import re
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "quillmark-core")
direct = {}
order = []
for line in open(os.path.join(root, "layers.txt"), encoding="utf-8"):
    m = re.match(r"^([a-z_]+):(.*)$", line)
    if m:
        area, names = m.group(1), m.group(2).split()
        for name in names:
            if name not in direct:
                sys.exit(f"scripts/lint: layers.txt: {area} names {name}, which is not listed above it")
        direct[area] = names
        order.append(area)

allowed = {}
for area in order:
    seen = {area}
    for name in direct[area]:
        seen |= allowed[name]
    allowed[area] = seen

include = re.compile(r'^\s*#\s*include\s*"quillmark/([a-z_]+)/')
bad = 0
for base in ("include/quillmark", "src"):
    for folder, _, files in os.walk(os.path.join(root, base)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            area = os.path.relpath(path, os.path.join(root, base)).split(os.sep)[0]
            if area not in allowed:
                print(f"scripts/lint: {os.path.relpath(path, root)}: area {area} is not in layers.txt")
                bad += 1
                continue
            for number, text in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                m = include.match(text)
                if m and m.group(1) not in allowed[area]:
                    print(f"scripts/lint: quillmark-core/{os.path.relpath(path, root)}:{number}: "
                          f"{area} may not include {m.group(1)} (it sits above or beside {area} in layers.txt)")
                    bad += 1
sys.exit(1 if bad else 0)
