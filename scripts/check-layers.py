#!/usr/bin/env python3
"""Checks that the folders under src/ depend on each other one way only.

The layers, lowest first:
  common -> platform, text -> store -> subsystem cores -> ui -> subsystem views -> app
A subsystem is any other folder under src/ (notes, notch, clipboard, calendar, cloud, ...);
its core is the folder itself and its views are its views/ folder. A file may include files
of its own layer or lower ones, never higher; and no two folders may include each other,
directly or through others, even within one layer.

Among the subsystem cores, the recording subsystems have a fixed direction as well:
  media <- recording <- studio,   recording + cloud <- publishing
(a folder may use those on its left, never those on its right).

CMake links count as includes do: every `target_link_libraries` in a CMakeLists.txt under
src/ is an edge from the folder that defines the target to the folder that defines each
target it links. And a core target (of common, platform, text, store or a subsystem core)
never uses QtWidgets: it neither links Qt6::Widgets nor includes a QtWidgets header, except
the targets named in WIDGET_TARGETS.

Exits with 1 and lists every include or link that points upward, every cycle between folders
and every core target that uses QtWidgets. `--root <folder>` checks another source tree.
"""

import argparse
import glob
import os
import re
import sys

DEFAULT_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

FIXED_LAYERS = {"common": 0, "platform": 1, "text": 1, "store": 2, "ui": 4, "app": 6}
CORE_LAYER = 3
VIEWS_LAYER = 5
LAYER_NAMES = {0: "common", 1: "platform", 2: "store", 3: "subsystem core", 4: "ui",
               5: "subsystem views", 6: "app"}

# Subsystem cores that must never reach the ones listed after them: the media layer serves
# recording, recording serves Studio and publishing, and the cloud serves publishing.
NEVER_REACHES = {
    "media": ("recording", "studio", "publishing"),
    "recording": ("studio", "publishing"),
    "cloud": ("publishing",),
}

# Core targets allowed to use QtWidgets, with the reason.
WIDGET_TARGETS = {
    # The platform seams whose Linux implementations are Qt widgets (the file chooser is a
    # QFileDialog); they sit in a target of their own so that velmo_platform, which every core
    # links, stays free of widgets.
    "velmo_platform_widgets",
}
WIDGETS_LIBRARY = "Qt6::Widgets"

# QtWidgets headers as Qt installs them (<QWidget>, <QtWidgets/QLabel>, ...); the list below
# stands in where no Qt headers are installed.
KNOWN_WIDGET_HEADERS = {
    "QAbstractButton", "QAbstractItemView", "QAbstractScrollArea", "QApplication",
    "QBoxLayout", "QCheckBox", "QComboBox", "QDialog", "QFileDialog", "QFrame", "QGridLayout",
    "QHBoxLayout", "QLabel", "QLayout", "QLineEdit", "QListView", "QMainWindow", "QMenu",
    "QMessageBox", "QPlainTextEdit", "QPushButton", "QScrollArea", "QScrollBar", "QStyle",
    "QSystemTrayIcon", "QTextEdit", "QToolButton", "QToolTip", "QVBoxLayout", "QWidget",
}


def widget_headers():
    for directory in glob.glob("/usr/include/*/qt6/QtWidgets") + glob.glob("/usr/include/qt6/QtWidgets"):
        names = {name for name in os.listdir(directory) if name.startswith("Q") and "." not in name}
        if names:
            return names
    return set(KNOWN_WIDGET_HEADERS)


def is_widget_header(include, headers):
    return include.startswith("QtWidgets/") or include == "QtWidgets" or include in headers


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


def is_core(folder):
    return layer_of(folder) <= CORE_LAYER


def points_up(source, target):
    """Why the edge source -> target goes the wrong way, or None."""
    if layer_of(target) > layer_of(source):
        return "%s (%s) -> %s (%s), a higher layer" % (
            source, LAYER_NAMES[layer_of(source)], target, LAYER_NAMES[layer_of(target)])
    if target in NEVER_REACHES.get(source, ()):
        return "%s -> %s, against media <- recording <- studio and recording + cloud <- publishing" % (
            source, target)
    return None


class Tree:
    def __init__(self, root):
        self.root = os.path.normpath(root)

    def relative(self, path):
        return os.path.relpath(path, self.root)

    def resolve(self, include, including_file):
        """The included file relative to src/, or None when it is not one of ours."""
        beside = os.path.normpath(os.path.join(os.path.dirname(including_file), include))
        if os.path.isfile(beside) and beside.startswith(self.root + os.sep):
            return self.relative(beside)
        from_root = os.path.normpath(os.path.join(self.root, include))
        if os.path.isfile(from_root):
            return self.relative(from_root)
        return None

    def files(self, suffixes):
        for directory, subdirectories, names in os.walk(self.root):
            subdirectories.sort()
            for name in sorted(names):
                if name.endswith(suffixes):
                    yield os.path.join(directory, name)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        return handle.read()


def cmake_commands(text):
    """(command name in lower case, argument words) of each command in a CMake file."""
    text = re.sub(r"#[^\n]*", "", text)
    for match in re.finditer(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", text):
        depth, position = 1, match.end()
        while position < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[position], 0)
            position += 1
        words = re.findall(r'"[^"]*"|[^\s()]+', text[match.end():position - 1])
        yield match.group(1).lower(), [word.strip('"') for word in words]


def cmake_targets(tree):
    """The targets defined under src/ and their links.

    Returns (target -> (folder, CMakeLists path, [source files relative to src/]),
             [(target, linked item, CMakeLists path)])."""
    targets, links = {}, []
    for path in tree.files(("CMakeLists.txt",)):
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        folder = folder_of(tree.relative(path))
        if folder is None:
            continue
        directory = os.path.dirname(path)
        for command, words in cmake_commands(read(path)):
            if command in ("add_library", "add_executable") and words:
                sources = [tree.relative(os.path.normpath(os.path.join(directory, word)))
                           for word in words[1:] if word.endswith(SOURCE_SUFFIXES)]
                targets[words[0]] = (folder, path, sources)
            elif command == "target_link_libraries" and words:
                for item in words[1:]:
                    if item not in ("PUBLIC", "PRIVATE", "INTERFACE"):
                        links.append((words[0], item, path))
    return targets, links


def include_edges(tree, headers):
    """(including folder, included folder) -> the first 'file: include' that makes the edge,
    and file relative to src/ -> the first QtWidgets header it includes."""
    found, widget_includes = {}, {}
    for path in tree.files(SOURCE_SUFFIXES):
        relative = tree.relative(path)
        source = folder_of(relative)
        if source is None:
            continue
        text = read(path)
        for include in SYSTEM_INCLUDE.findall(text):
            if is_widget_header(include, headers):
                widget_includes.setdefault(relative, include)
                break
        for include in INCLUDE.findall(text):
            target_path = tree.resolve(include, path)
            if target_path is None:
                continue
            target = folder_of(target_path)
            if target is None or target == source:
                continue
            found.setdefault((source, target), "src/%s: #include \"%s\"" % (relative, include))
    return found, widget_includes


def link_edges(tree, targets, links):
    """(linking folder, linked folder) -> the first 'CMakeLists: link' that makes the edge."""
    found = {}
    for target, item, path in links:
        if target not in targets or item not in targets:
            continue
        source, linked = targets[target][0], targets[item][0]
        if source != linked:
            found.setdefault((source, linked), "src/%s: %s links %s" % (tree.relative(path), target, item))
    return found


def widget_problems(tree, targets, links, widget_includes):
    problems = []
    for target, item, path in links:
        if (item == WIDGETS_LIBRARY and target in targets and is_core(targets[target][0])
                and target not in WIDGET_TARGETS):
            problems.append("core target %s links %s: src/%s" % (target, item, tree.relative(path)))
    owner = {}
    for target, (folder, _, sources) in targets.items():
        for source in sources:
            owner.setdefault(source, target)
    for relative, include in sorted(widget_includes.items()):
        folder = folder_of(relative)
        target = owner.get(relative)
        if is_core(folder) and target not in WIDGET_TARGETS:
            problems.append("core %s includes the QtWidgets header <%s>: src/%s" % (
                "target " + target if target else "folder " + folder, include, relative))
    return problems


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


def check(root, headers=None):
    """The problems of the tree at `root` (empty when it passes) and a summary line."""
    tree = Tree(root)
    includes, widget_includes = include_edges(tree, widget_headers() if headers is None else headers)
    targets, links = cmake_targets(tree)
    linked = link_edges(tree, targets, links)
    problems = []
    for kind, found in (("includes", includes), ("links", linked)):
        for (source, target), where in sorted(found.items()):
            why = points_up(source, target)
            if why:
                problems.append("%s %s: %s" % (kind, why, where))
    edges = dict(linked)
    edges.update(includes)
    graph = {}
    for source, target in edges:
        graph.setdefault(source, set()).add(target)
    for group in cycles(graph):
        inside = [edges[(s, t)] for (s, t) in sorted(edges) if s in group and t in group]
        problems.append("folders depend on each other: %s\n    %s" % (", ".join(group), "\n    ".join(inside)))
    problems += widget_problems(tree, targets, links, widget_includes)
    summary = "Layers: %d folders, %d targets; every include and link points down, no cycles, no widgets in a core." % (
        len({folder for edge in edges for folder in edge}), len(targets))
    return problems, summary


def main(arguments):
    parser = argparse.ArgumentParser(description="Checks the one-way dependencies of the folders under src/.")
    parser.add_argument("--root", default=DEFAULT_ROOT, help="the source folder to check (default: src/)")
    options = parser.parse_args(arguments)
    problems, summary = check(options.root)
    if problems:
        print("Layer check failed:")
        for problem in problems:
            print("  " + problem)
        return 1
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
