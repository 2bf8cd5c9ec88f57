#!/usr/bin/env python3
"""Checks that the folders under src/ depend on each other one way only.

The layers, lowest first:
  common -> platform, text -> store -> subsystem cores -> ui -> subsystem views -> app
A subsystem is any other folder under src/ (notes, notch, clipboard, calendar, cloud, ...);
its core is the folder itself and its views are its views/ folder. A file may include files
of its own layer or lower ones, never higher; and no two folders may include each other,
directly or through others, even within one layer.

Exits with 1 and lists every include that points upward and every cycle between folders.
"""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

FIXED_LAYERS = {"common": 0, "platform": 1, "text": 1, "store": 2, "ui": 4, "app": 6}
CORE_LAYER = 3
VIEWS_LAYER = 5
LAYER_NAMES = {0: "common", 1: "platform", 2: "store", 3: "subsystem core", 4: "ui",
               5: "subsystem views", 6: "app"}


def folder_of(relative_path):
    """The checked folder of a path relative to src/: 'notch/views', 'platform', ..."""
    parts = relative_path.replace(os.sep, "/").split("/")
    if len(parts) < 2:
        return None
    if parts[0] not in FIXED_LAYERS and len(parts) > 2 and parts[1] == "views":
        return parts[0] + "/views"
    return parts[0]


def layer_of(folder):
    if folder in FIXED_LAYERS:
        return FIXED_LAYERS[folder]
    return VIEWS_LAYER if folder.endswith("/views") else CORE_LAYER


def resolve(include, including_file):
    """The included file relative to src/, or None when it is not one of ours."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), include))
    if os.path.isfile(beside) and beside.startswith(ROOT + os.sep):
        return os.path.relpath(beside, ROOT)
    from_root = os.path.normpath(os.path.join(ROOT, include))
    if os.path.isfile(from_root):
        return os.path.relpath(from_root, ROOT)
    return None


def edges():
    """(including folder, included folder) -> the first 'file: include' that makes the edge."""
    found = {}
    for directory, _, files in os.walk(ROOT):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            source = folder_of(os.path.relpath(path, ROOT))
            if source is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
            for include in INCLUDE.findall(text):
                target_path = resolve(include, path)
                if target_path is None:
                    continue
                target = folder_of(target_path)
                if target is None or target == source:
                    continue
                found.setdefault((source, target), "src/%s: #include \"%s\"" % (
                    os.path.relpath(path, ROOT), include))
    return found


def cycles(graph):
    """The strongly connected groups of more than one folder (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for successor in sorted(graph.get(node, ())):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def main():
    found = edges()
    problems = []
    for (source, target), where in sorted(found.items()):
        if layer_of(target) > layer_of(source):
            problems.append("%s (%s) includes %s (%s), a higher layer: %s" % (
                source, LAYER_NAMES[layer_of(source)], target, LAYER_NAMES[layer_of(target)], where))
    graph = {}
    for source, target in found:
        graph.setdefault(source, set()).add(target)
    for group in cycles(graph):
        inside = [found[(s, t)] for (s, t) in sorted(found) if s in group and t in group]
        problems.append("folders include each other: %s\n    %s" % (", ".join(group), "\n    ".join(inside)))
    if problems:
        print("Layer check failed:")
        for problem in problems:
            print("  " + problem)
        return 1
    print("Layers: %d folders, every include points down, no cycles." % len(
        {folder for edge in found for folder in edge}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
