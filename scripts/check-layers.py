#!/usr/bin/env python3
"""Checks that the folders under src/ use each other only as src/dependencies.txt allows.

The table names, for every folder under src/ (a subsystem's core `notes`, its views
`notes/views`, and the shared folders), the folders it may use directly. What those may use is
allowed too, so each line lists only the nearest layers. Two rules need no line: a views
folder may use its own core and the `ui` kit, and `*` allows every folder (the shell).

The check follows every include that resolves to a file under src/, written in quotes or in
angle brackets (`#include <ui/ViewContext.h>` is ours too), transitively: a file may reach,
through any chain of includes, only files of folders its own folder may use. It reads every
`target_link_libraries` under src/ the same way, following the link closure of each target (a
target belongs to the folder of the CMakeLists.txt that adds it). And a core target (a folder
that is neither views, `ui` nor `app`) never has QtWidgets anywhere in its link closure and
never includes a QtWidgets header, except the targets named in WIDGET_TARGETS.

Also failing: a folder without a line, a line for a folder that does not exist, a name in a
line that is not a folder, and a table that lets two folders use each other.

Exits with 1 and lists every problem. `--root <folder>` checks another source tree.
"""

import argparse
import glob
import os
import re
import sys

DEFAULT_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
TABLE = "dependencies.txt"
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
WIDGET_FOLDERS = ("ui", "app")

# Core targets allowed to use QtWidgets, with the reason.
WIDGET_TARGETS = {
    # The platform seams whose Linux implementations are Qt widgets (the file chooser is a
    # QFileDialog); they sit in a target of their own so that velmo_platform, which every core
    # links, stays free of widgets. Only views and the shell may link it.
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
    if len(parts) > 2 and parts[1] == "views":
        return parts[0] + "/views"
    return parts[0]


def is_core(folder):
    return not folder.endswith("/views") and folder not in WIDGET_FOLDERS


def read(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        return handle.read()


class Table:
    """The folders each folder may use, as written and with what those may use."""

    def __init__(self, lines, problems):
        self.direct = {}
        for number, line in lines:
            if ":" not in line:
                problems.append("%s:%d: not 'folder: folders it may use'" % (TABLE, number))
                continue
            folder, uses = line.split(":", 1)
            folder = folder.strip()
            if folder in self.direct:
                problems.append("%s:%d: %s has a second line" % (TABLE, number, folder))
            self.direct[folder] = uses.split()
        self._closure = {}

    def everything(self, folder):
        return "*" in self.direct.get(folder, ())

    def implicit(self, folder):
        if folder.endswith("/views"):
            return [folder[: -len("/views")], "ui"]
        return []

    def allowed(self, folder, stack=()):
        """Every folder `folder` may use; raises ValueError on a cycle in the table."""
        if folder in self._closure:
            return self._closure[folder]
        if folder in stack:
            raise ValueError(" -> ".join(stack[stack.index(folder):] + (folder,)))
        result = set()
        for used in self.direct.get(folder, []) + self.implicit(folder):
            if used == "*":
                continue
            result.add(used)
            result |= self.allowed(used, stack + (folder,))
        self._closure[folder] = result
        return result

    def may_use(self, source, target):
        return source == target or self.everything(source) or target in self.allowed(source)


def read_table(root, problems):
    path = os.path.join(root, TABLE)
    if not os.path.isfile(path):
        problems.append("there is no %s in %s" % (TABLE, root))
        return Table([], problems)
    lines = []
    for number, line in enumerate(read(path).splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if line:
            lines.append((number, line))
    return Table(lines, problems)


class Tree:
    def __init__(self, root):
        self.root = os.path.normpath(root)

    def relative(self, path):
        return os.path.relpath(path, self.root)

    def resolve(self, include, including_file, quoted):
        """The included file relative to src/, or None when it is not one of ours."""
        if quoted:
            beside = os.path.normpath(os.path.join(os.path.dirname(including_file), include))
            if os.path.isfile(beside) and beside.startswith(self.root + os.sep):
                return self.relative(beside)
        from_root = os.path.normpath(os.path.join(self.root, include))
        if from_root.startswith(self.root + os.sep) and os.path.isfile(from_root):
            return self.relative(from_root)
        return None

    def files(self, suffixes):
        for directory, subdirectories, names in os.walk(self.root):
            subdirectories.sort()
            for name in sorted(names):
                if name.endswith(suffixes):
                    yield os.path.join(directory, name)

    def folders(self):
        """Every checked folder that holds a source file or a CMakeLists.txt."""
        found = set()
        for path in self.files(SOURCE_SUFFIXES + ("CMakeLists.txt",)):
            folder = folder_of(self.relative(path))
            if folder:
                found.add(folder)
        return found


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
    """The targets defined under src/ and what each links.

    Returns (target -> (folder, CMakeLists path, [source files relative to src/]),
             target -> [(linked item, CMakeLists path)])."""
    targets, links = {}, {}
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
            elif command == "target_sources" and words:
                sources = [tree.relative(os.path.normpath(os.path.join(directory, word)))
                           for word in words[1:] if word.endswith(SOURCE_SUFFIXES)]
                links.setdefault("\0sources", []).append((words[0], sources))
            elif command == "target_link_libraries" and words:
                for item in words[1:]:
                    if item not in ("PUBLIC", "PRIVATE", "INTERFACE"):
                        links.setdefault(words[0], []).append((item, path))
    for target, sources in links.pop("\0sources", []):
        if target in targets:
            targets[target][2].extend(sources)
    return targets, links


def includes_of(tree, headers):
    """file relative to src/ -> [(included file relative to src/, include text)], and
    file -> the first QtWidgets header it includes."""
    graph, widget_includes = {}, {}
    for path in tree.files(SOURCE_SUFFIXES):
        relative = tree.relative(path)
        if folder_of(relative) is None:
            continue
        edges = graph.setdefault(relative, [])
        for quoted, angled in INCLUDE.findall(read(path)):
            include = quoted or angled
            if angled and is_widget_header(include, headers):
                widget_includes.setdefault(relative, include)
            target = tree.resolve(include, path, bool(quoted))
            if target is not None:
                edges.append((target, include))
    return graph, widget_includes


def reached(graph, start):
    """Every file `start` reaches through includes, with the chain that first reaches it."""
    chains, queue = {start: [start]}, [start]
    while queue:
        current = queue.pop(0)
        for target, _ in graph.get(current, ()):
            if target not in chains:
                chains[target] = chains[current] + [target]
                queue.append(target)
    return chains


def first_forbidden(table, folders):
    """The first step of a chain of folders that the table does not allow, or None."""
    for index in range(len(folders) - 1):
        if not table.may_use(folders[index], folders[index + 1]):
            return index
    return None


def include_problems(tree, table, graph, widget_includes, owner):
    """Includes the table does not allow (reported at the step that breaks it, with the chain
    that reaches it), and core files that reach a QtWidgets header through any chain."""
    problems, seen = [], set()
    for relative in sorted(graph):
        source = folder_of(relative)
        for target_file, chain in sorted(reached(graph, relative).items()):
            folders = [folder_of(step) for step in chain]
            index = first_forbidden(table, folders)
            if index is not None:
                pair = (folders[index], folders[index + 1])
                if pair not in seen:
                    seen.add(pair)
                    problems.append("includes: %s -> %s, which %s does not allow: src/%s" % (
                        pair[0], pair[1], TABLE, " -> ".join(chain[: index + 2])))
            elif (target_file != relative and target_file in widget_includes and is_core(source)
                  and owner.get(relative) not in WIDGET_TARGETS and ("widgets", relative) not in seen):
                seen.add(("widgets", relative))
                problems.append("core file src/%s reaches the QtWidgets header <%s>: src/%s" % (
                    relative, widget_includes[target_file], " -> ".join(chain)))
    return problems


def link_closure(targets, links, target):
    """Every item in the link closure of `target`, with the chain that first reaches it."""
    chains, queue = {target: [target]}, [target]
    while queue:
        current = queue.pop(0)
        for item, _ in links.get(current, ()):
            if item not in chains:
                chains[item] = chains[current] + [item]
                if item in targets:
                    queue.append(item)
    return chains


def link_problems(tree, table, targets, links):
    """Links the table does not allow (reported at the step that breaks it), and core targets
    with QtWidgets anywhere in their link closure."""
    problems, seen = [], set()
    for target in sorted(targets):
        source = targets[target][0]
        closure = link_closure(targets, links, target)
        for item, chain in sorted(closure.items()):
            if item not in targets:
                continue
            folders = [targets[step][0] for step in chain]
            index = first_forbidden(table, folders)
            if index is not None and (folders[index], folders[index + 1]) not in seen:
                seen.add((folders[index], folders[index + 1]))
                problems.append("links: %s -> %s, which %s does not allow: %s links %s (src/%s)" % (
                    folders[index], folders[index + 1], TABLE, chain[index], chain[index + 1],
                    tree.relative(targets[chain[index]][1])))
        if WIDGETS_LIBRARY in closure and is_core(source) and target not in WIDGET_TARGETS:
            problems.append("core target %s has %s in its link closure: %s (src/%s)" % (
                target, WIDGETS_LIBRARY, " -> ".join(closure[WIDGETS_LIBRARY]), tree.relative(targets[target][1])))
    return problems


def owners(targets):
    """source file relative to src/ -> the target that compiles it."""
    owner = {}
    for target, (_, _, sources) in targets.items():
        for source in sources:
            owner.setdefault(source, target)
    return owner


def widget_include_problems(owner, widget_includes):
    problems = []
    for relative, include in sorted(widget_includes.items()):
        folder = folder_of(relative)
        target = owner.get(relative)
        if is_core(folder) and target not in WIDGET_TARGETS:
            problems.append("core %s includes the QtWidgets header <%s>: src/%s" % (
                "target " + target if target else "folder " + folder, include, relative))
    return problems


def table_problems(tree, table):
    problems = []
    folders = tree.folders()
    for folder in sorted(folders - set(table.direct)):
        problems.append("%s has no line in %s: say which folders it may use" % (folder, TABLE))
    for folder in sorted(set(table.direct) - folders):
        problems.append("%s names %s, which is no folder under src/" % (TABLE, folder))
    for folder, uses in sorted(table.direct.items()):
        for used in uses:
            if used != "*" and used not in folders:
                problems.append("%s: %s may use %s, which is no folder under src/" % (TABLE, folder, used))
        try:
            table.allowed(folder)
        except ValueError as cycle:
            problems.append("%s lets folders use each other: %s" % (TABLE, cycle))
            table._closure[folder] = set()
    return problems


def check(root, headers=None):
    """The problems of the tree at `root` (empty when it passes) and a summary line."""
    tree = Tree(root)
    problems = []
    table = read_table(tree.root, problems)
    problems += table_problems(tree, table)
    graph, widget_includes = includes_of(tree, widget_headers() if headers is None else headers)
    targets, links = cmake_targets(tree)
    owner = owners(targets)
    problems += include_problems(tree, table, graph, widget_includes, owner)
    problems += link_problems(tree, table, targets, links)
    problems += widget_include_problems(owner, widget_includes)
    summary = ("Layers: %d folders, %d targets; every include and link is one %s allows, "
               "no widgets in a core." % (len(tree.folders()), len(targets), TABLE))
    return problems, summary


def main(arguments):
    parser = argparse.ArgumentParser(description="Checks the dependencies of the folders under src/.")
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
