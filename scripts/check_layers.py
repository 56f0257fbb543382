#!/usr/bin/env python3
"""Checks every include against the order of the libraries: the core's units against
quillmark-core/layers.txt and the window's against apps/quillmark/layers.txt. A library may include
its own headers and those of the libraries below it that it names (directly or through them).
With --counts, also prints the window's include graph between folders: the includes that cross a
folder, the cycles and the includes that point up."""
import os
import re
import sys

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def read_layers(path):
    direct, order = {}, []
    for line in open(path, encoding="utf-8"):
        m = re.match(r"^([a-z_]+):(.*)$", line)
        if m:
            area, names = m.group(1), m.group(2).split()
            for name in names:
                if name not in direct:
                    sys.exit(f"scripts/lint: {os.path.relpath(path, top)}: {area} names {name}, "
                             "which is not listed above it")
            if area in direct:
                sys.exit(f"scripts/lint: {os.path.relpath(path, top)}: {area} is listed twice")
            direct[area] = names
            order.append(area)
    allowed = {}
    for area in order:
        seen = {area}
        for name in direct[area]:
            seen |= allowed[name]
        allowed[area] = seen
    return order, allowed


def units(root, bases):
    """(area, path relative to root) of every file under the given folders of root."""
    for base in bases:
        for folder, _, files in os.walk(os.path.join(root, base)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, os.path.join(root, base))
                if os.sep not in rel:
                    continue  # a file beside the area folders (the program's main.cpp)
                yield rel.split(os.sep)[0], path


def check_core():
    root = os.path.join(top, "quillmark-core")
    _, allowed = read_layers(os.path.join(root, "layers.txt"))
    include = re.compile(r'^\s*#\s*include\s*"quillmark/([a-z_]+)/')
    bad = 0
    for area, path in units(root, ("include/quillmark", "src")):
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
    return bad


def window_includes():
    """Every include of a window header in src: (area, file relative to src, line, header)."""
    src = os.path.join(top, "apps", "quillmark", "src")
    include = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/([A-Za-z0-9_]+\.hpp)"')
    for area, path in units(src, (".",)):
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        for number, text in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            m = include.match(text)
            if m and m.group(1) != "quillmark":
                yield area, rel, number, f"{m.group(1)}/{m.group(2)}"


def check_window(counts):
    app = os.path.join(top, "apps", "quillmark")
    order, allowed = read_layers(os.path.join(app, "layers.txt"))
    bad = 0
    src = os.path.join(app, "src")
    areas = sorted(name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name)))
    for area in areas:
        if area not in allowed:
            print(f"scripts/lint: apps/quillmark/src/{area}: folder {area} is not in apps/quillmark/layers.txt")
            bad += 1
    edges = {}
    for area, rel, number, header in window_includes():
        if area not in allowed:
            continue
        above = header.split("/")[0]
        if above != area:
            edges[(area, above)] = edges.get((area, above), 0) + 1
        if above in allowed[area]:
            continue
        print(f"scripts/lint: apps/quillmark/src/{rel}:{number}: {area} may not include {above} "
              f"(it sits above or beside {area} in apps/quillmark/layers.txt)")
        bad += 1
    if counts:
        position = {area: index for index, area in enumerate(order)}
        crossing = sum(edges.values())
        up = sum(n for (a, b), n in edges.items() if position.get(b, -1) >= position.get(a, -1))
        print(f"window folders: {len(areas)}; includes between folders: {crossing}; "
              f"pointing up: {up}; cycles: {len(cycles(edges))}")
        for cycle in cycles(edges):
            print("  folders in one cycle: " + ", ".join(cycle))
    return bad


def cycles(edges):
    """The folder groups that reach each other (strongly connected, more than one folder)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, groups, counter = {}, {}, [], set(), [], [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top_node = stack.pop()
                on.discard(top_node)
                group.append(top_node)
                if top_node == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


if __name__ == "__main__":
    failures = check_core() + check_window("--counts" in sys.argv[1:])
    sys.exit(1 if failures else 0)
