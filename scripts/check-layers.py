#!/usr/bin/env python3
"""Checks that the folders under src/ use each other only as src/dependencies.txt allows.

The table names, for every folder under src/ (a subsystem's core `notes`, its views
`notes/views`, and the shared folders), the folders it may use directly. What those may use is
allowed too, so each line lists only the nearest layers. Two rules need no line: a views
folder may use its own core and the `ui` kit, and `*` allows every folder (the shell).

Includes. Every file under src/ is read, whatever its name (a `.inc` or `.ipp` file, a header
without a suffix), except the CMake files, the table and binary files. An include is found in
every spelling the preprocessor takes: spaces or tabs or a comment around the `#` (or `%:`), a
line joined by a backslash, no space before the path, quotes or angle brackets, `include_next`
and `import`; one in a comment or a raw string is none. Any included file under src/ counts,
whatever its suffix (through a symbolic link, the file it stands for), and is followed in turn:
a file may reach, through any chain of includes, only files of folders its own folder may use.
An include whose path is a macro (`#include SOME_HEADER`) fails: nobody can follow it without
running the preprocessor.

Links. Without a build tree the check reads the links in the CMake files under src/, with the
variables set there put in and every name inside a generator expression counted; with
`--build-dir <tree>` it takes every target's link dependencies from CMake itself (the file API's
code model, written when the tree is configured), so they count whatever produced them: a
variable set anywhere, a function, an interface library. A target belongs to the folder of the
CMakeLists.txt that adds it.

Widgets. A core target (a folder that is neither views, `ui` nor `app`) never has QtWidgets
anywhere in its link closure and never includes a QtWidgets header, however it is spelt, except
the targets named in WIDGET_TARGETS.

Also failing: a folder without a line, a line for a folder that does not exist, a name in a
line that is not a folder, a table that lets two folders use each other, a file directly in
src/ (it belongs to no folder), and, with a build tree, a target under src/ that puts a folder
below src/ on its include path (includes through it would name no folder).

Exits with 1 and lists every problem. `--root <folder>` checks another source tree.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

DEFAULT_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
TABLE = "dependencies.txt"
# Files of a target that the text reading of CMakeLists.txt takes as its sources.
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".c", ".cc", ".cpp", ".cxx", ".c++",
                   ".inc", ".inl", ".ipp", ".tpp", ".tcc", ".ixx", ".cppm")
WIDGET_FOLDERS = ("ui", "app")

# Core targets allowed to use QtWidgets, with the reason.
WIDGET_TARGETS = {
    # The platform seams whose Linux implementations are Qt widgets (the file chooser is a
    # QFileDialog); they sit in a target of their own so that velmo_platform, which every core
    # links, stays free of widgets. Only views and the shell may link it.
    "velmo_platform_widgets",
}
WIDGETS_LIBRARY = "Qt6::Widgets"
# What CMake's code model shows of a target that QtWidgets reaches: Qt's widget modules define
# this for everything that links them, and put their folder on the include path.
WIDGETS_DEFINE = "QT_WIDGETS_LIB"
WIDGETS_LINKED = re.compile(r"(^|[/\s])(lib)?Qt6?Widgets\b|(^|\s)-lQt6?Widgets\b")

# QtWidgets headers as Qt installs them (<QWidget>, <qwidget.h>, <QtWidgets/QLabel>, ...); the
# list below stands in where no Qt headers are installed.
KNOWN_WIDGET_HEADERS = {
    "QAbstractButton", "QAbstractItemView", "QAbstractScrollArea", "QApplication",
    "QBoxLayout", "QCheckBox", "QComboBox", "QDialog", "QFileDialog", "QFrame", "QGridLayout",
    "QHBoxLayout", "QLabel", "QLayout", "QLineEdit", "QListView", "QMainWindow", "QMenu",
    "QMessageBox", "QPlainTextEdit", "QPushButton", "QScrollArea", "QScrollBar", "QStyle",
    "QSystemTrayIcon", "QTextEdit", "QToolButton", "QToolTip", "QVBoxLayout", "QWidget",
    "qwidget.h", "qapplication.h", "qlabel.h",
}


def is_widget_module(name):
    return name.startswith("Qt") and name.endswith("Widgets")


def widget_headers():
    """The names of Qt's widget modules' headers that no other Qt module also installs (a
    <qaction.h> there only forwards to QtGui's)."""
    modules = glob.glob("/usr/include/*/qt6/Qt*") + glob.glob("/usr/include/qt6/Qt*")
    widgets, others = set(), set()
    for directory in modules:
        if os.path.isdir(directory):
            (widgets if is_widget_module(os.path.basename(directory)) else others).update(os.listdir(directory))
    return widgets - others if widgets else set(KNOWN_WIDGET_HEADERS)


def is_widget_header(include, headers):
    first = include.split("/", 1)[0]
    return is_widget_module(first) or include in headers


def folder_of(relative_path, named=()):
    """The checked folder of a path relative to src/: 'notch/views', 'platform', ...; or a
    deeper folder the table names ('recording/capture'), the deepest that holds the path."""
    parts = relative_path.replace(os.sep, "/").split("/")
    if len(parts) < 2 or parts[0] == "..":
        return None
    for depth in range(len(parts) - 1, 1, -1):
        if "/".join(parts[:depth]) in named:
            return "/".join(parts[:depth])
    if len(parts) > 2 and parts[1] == "views":
        return parts[0] + "/views"
    return parts[0]


def is_core(folder):
    return not folder.endswith("/views") and folder not in WIDGET_FOLDERS


def read(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        return handle.read()


def is_cmake_file(name):
    return name == "CMakeLists.txt" or name.endswith(".cmake")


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
        self.root = os.path.realpath(root)
        self._all = None
        # Folders below the top level that the table names have rules of their own.
        self.named = set()

    def folder_of(self, relative_path):
        return folder_of(relative_path, self.named)

    def relative(self, path):
        return os.path.relpath(path, self.root)

    def inside(self, path):
        return path.startswith(self.root + os.sep)

    def resolve(self, include, including_file, quoted):
        """The included file relative to src/, or None when it is not one of ours. A link is
        followed to the file it stands for, which is the one whose folder counts."""
        candidates = [os.path.join(self.root, include)]
        if quoted:
            candidates.insert(0, os.path.join(os.path.dirname(including_file), include))
        for candidate in candidates:
            if os.path.isfile(candidate):
                found = os.path.realpath(candidate)
                return self.relative(found) if self.inside(found) else None
        return None

    def all_files(self):
        if self._all is None:
            self._all = []
            for directory, subdirectories, names in os.walk(self.root):
                subdirectories.sort()
                self._all += [os.path.join(directory, name) for name in sorted(names)]
        return self._all

    def files(self, suffixes):
        return [path for path in self.all_files() if path.endswith(suffixes)]

    def folders(self):
        """Every checked folder that holds a file."""
        return {folder for folder in (self.folder_of(self.relative(path)) for path in self.all_files()) if folder}


# The parts of C and C++ text that can hide or fake a directive: comments (a directive may have
# one around its `#`; a commented-out include is none) and string literals (a raw string may hold
# lines that look like directives). Numbers are matched so that a digit separator (1'000) does
# not start a character literal.
LEXEMES = re.compile(r"""
      (?P<raw>(?<![A-Za-z0-9_])(?:u8|[uUL])?R"(?P<delimiter>[^()\\\s"]{0,16})\((?:.|\n)*?\)(?P=delimiter)")
    | (?P<line_comment>//[^\n]*)
    | (?P<block_comment>/\*(?:.|\n)*?\*/)
    | (?P<string>"(?:[^"\\\n]|\\.)*")
    | (?P<character>'(?:[^'\\\n]|\\.)*')
    | (?P<number>(?<![A-Za-z0-9_.])\.?[0-9](?:[eEpP][+-]|'?[A-Za-z0-9_.])*)
""", re.VERBOSE)
DIRECTIVE = re.compile(r"^[ \t\f\v]*(?:#|%:)[ \t\f\v]*(include|include_next|import)\b[ \t\f\v]*(.*)$", re.MULTILINE)
INCLUDE_PATH = re.compile(r'"([^"\n]+)"|<([^>\n]+)>')


def blank(text):
    """The text with every character but line ends replaced by spaces."""
    return re.sub(r"[^\n]", " ", text)


def directives(text):
    """(line, path, quoted) of each include in C or C++ text; path is None for an include that
    names no path (a macro), and then `quoted` holds what it names."""
    # A backslash at the end of a line joins it with the next, before anything else; line
    # numbers are kept by moving the lost line ends behind the joined line.
    if "\\\n" in text:
        lines, joined, pending = [], "", 0
        for line in text.split("\n"):
            if line.endswith("\\"):
                joined += line[:-1]
                pending += 1
                continue
            lines.append(joined + line + "\n" * pending)
            joined, pending = "", 0
        text = "\n".join(lines + ([joined] if joined else []))

    def replace(match):
        kind = match.lastgroup
        if kind in ("string", "character", "number"):
            return match.group(0)
        if kind == "raw":
            return blank(match.group(0))
        # A comment is one space, even one over several lines (`#/*...*/include` is a directive);
        # its line ends are marked and moved behind the line it ends in, so lines keep their numbers.
        return " " + "\0" * match.group(0).count("\n")

    cleaned = LEXEMES.sub(replace, text)
    if "\0" in cleaned:
        cleaned = "\n".join(line.replace("\0", "") + "\n" * line.count("\0") for line in cleaned.split("\n"))
    for match in DIRECTIVE.finditer(cleaned):
        line = cleaned.count("\n", 0, match.start()) + 1
        rest = match.group(2).strip()
        path = INCLUDE_PATH.match(rest)
        if path:
            yield line, path.group(1) or path.group(2), path.group(1) is not None
        else:
            yield line, None, rest


def cmake_commands(text):
    """(command name in lower case, argument words, line) of each command in a CMake file."""
    text = re.sub(r"#[^\n]*", "", text)
    for match in re.finditer(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", text):
        depth, position = 1, match.end()
        while position < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[position], 0)
            position += 1
        words = re.findall(r'"[^"]*"|[^\s()]+', text[match.end():position - 1])
        yield match.group(1).lower(), [word.strip('"') for word in words], text.count("\n", 0, match.start()) + 1


LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES",
                 "debug", "optimized", "general"}


def expand(words, variables):
    """The words with the variables known here put in, split into list items as CMake does."""
    result = []
    for word in words:
        previous = None
        while previous != word:
            previous, word = word, re.sub(r"\$\{([^${}]*)\}", lambda match: variables.get(match.group(1), ""), word)
        result += [item for item in word.split(";") if item]
    return result


def link_items(words):
    """What a list of link words names; inside a generator expression, every name counts,
    whatever the condition (it may hold on another machine)."""
    items = []
    for word in words:
        if "$<" in word:
            items += re.findall(r"[A-Za-z_][A-Za-z0-9_.+-]*(?:::[A-Za-z0-9_.+-]+)*", word)
        elif word not in LINK_KEYWORDS:
            items.append(word)
    return items


class Target:
    """A target defined under src/: its folder, the file that adds it, its sources (relative to
    src/), and what it links: [(target or library, where the link is written)]."""

    def __init__(self, name, folder, defined_in, sources=()):
        self.name, self.folder, self.defined_in = name, folder, defined_in
        self.sources = list(sources)
        self.links = []
        # With CMake's code model: QtWidgets reaches this target, and the targets it links
        # (directly or through others) with where each link is written.
        self.widgets = False
        self.closure = {}


def cmake_targets(tree):
    """The targets defined under src/ and what each links, read from the CMake files: variables
    set in the file or a folder above it are put in, and a name inside a generator expression
    counts. Links CMake alone can tell (a variable set elsewhere, a function that links) need
    the links of a configured tree (--build-dir). Also the include folders below src/ they name,
    as problems."""
    targets, sources, links, scopes, problems = {}, [], [], {}, []
    for path in tree.files(("CMakeLists.txt",)):
        folder = tree.folder_of(tree.relative(path))
        if folder is None or os.path.basename(path) != "CMakeLists.txt":
            continue
        directory = os.path.dirname(path)
        above = directory
        while above != tree.root and above not in scopes:
            above = os.path.dirname(above)
        variables = dict(scopes.get(above, {}))
        # Where CMake's own path variables point when src/ sits at the top of the project.
        project = os.path.dirname(tree.root)
        variables.update({"CMAKE_CURRENT_SOURCE_DIR": directory, "CMAKE_CURRENT_LIST_DIR": directory,
                          "PROJECT_SOURCE_DIR": project, "CMAKE_SOURCE_DIR": project})
        scopes[directory] = variables
        where = "src/" + tree.relative(path)

        def listed(words):
            return [tree.relative(os.path.normpath(os.path.join(directory, word)))
                    for word in words if word.endswith(SOURCE_SUFFIXES)]

        for command, words, line in cmake_commands(read(path)):
            words = expand(words, variables)
            if not words:
                continue
            place = "%s:%d" % (where, line)
            linked = None
            if command == "set":
                values = words[1:words.index("CACHE")] if "CACHE" in words else words[1:]
                variables[words[0]] = ";".join(value for value in values if value != "PARENT_SCOPE")
            elif command == "option":
                variables[words[0]] = words[2] if len(words) > 2 else "OFF"
            elif command == "list" and len(words) > 2 and words[0] in ("APPEND", "PREPEND"):
                variables[words[1]] = ";".join(expand([variables.get(words[1], "")], {}) + words[2:])
            elif command in ("add_library", "add_executable"):
                targets[words[0]] = Target(words[0], folder, where, listed(words[1:]))
            elif command == "target_sources":
                sources.append((words[0], listed(words[1:])))
            elif command == "target_link_libraries":
                linked = [(words[0], words[1:])]
            elif command in ("target_include_directories", "include_directories"):
                for word in words:
                    path = os.path.realpath(os.path.join(directory, word))
                    if "$<" not in word and tree.inside(path) and os.path.isdir(path):
                        problems.append("%s puts src/%s on the include path, so includes through it name no "
                                        "folder: include from src/ (%s)" % (
                                            "target " + words[0] if command.startswith("target") else "the folder",
                                            tree.relative(path), place))
            elif command == "set_property" and "TARGET" in words and "PROPERTY" in words:
                names = words[words.index("TARGET") + 1:words.index("PROPERTY")]
                property_ = words[words.index("PROPERTY") + 1:]
                if property_ and property_[0] in ("LINK_LIBRARIES", "INTERFACE_LINK_LIBRARIES"):
                    linked = [(name, property_[1:]) for name in names if name != "APPEND"]
            elif command == "set_target_properties" and "PROPERTIES" in words:
                names, pairs = words[:words.index("PROPERTIES")], words[words.index("PROPERTIES") + 1:]
                for key, value in zip(pairs[::2], pairs[1::2]):
                    if key in ("LINK_LIBRARIES", "INTERFACE_LINK_LIBRARIES"):
                        linked = [(name, [value]) for name in names]
            for name, items in linked or ():
                links += [(name, item, place) for item in link_items(items)]
    for name, listed_sources in sources:
        if name in targets:
            targets[name].sources += listed_sources
    for name, item, place in links:
        if name in targets:
            targets[name].links.append((item, place))
    return targets, problems


class BuildTree:
    """CMake's own answer about a configured build tree: the code model of its file API."""

    QUERIES = ("codemodel-v2", "cmakeFiles-v1")

    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        self.api = os.path.join(self.directory, ".cmake", "api", "v1")

    def ask(self):
        """Leaves the queries for CMake's next run of this tree."""
        query = os.path.join(self.api, "query")
        os.makedirs(query, exist_ok=True)
        for name in self.QUERIES:
            path = os.path.join(query, name)
            if not os.path.exists(path):
                open(path, "w").close()

    def index(self):
        replies = sorted(glob.glob(os.path.join(self.api, "reply", "index-*.json")))
        return replies[-1] if replies else None

    def load(self, name):
        with open(os.path.join(self.api, "reply", name), encoding="utf-8") as handle:
            return json.load(handle)

    def stale(self, tree):
        """No answer yet, or a CMake file changed after CMake last wrote it."""
        index = self.index()
        if index is None:
            return True
        answered = os.stat(index).st_mtime_ns
        reply = self.load(os.path.basename(index)).get("reply", {})
        if any(name not in reply for name in self.QUERIES):
            return True
        inputs = self.load(reply["cmakeFiles-v1"]["jsonFile"])
        top = inputs["paths"]["source"]
        paths = [os.path.join(top, item["path"]) for item in inputs.get("inputs", [])
                 if not item.get("isGenerated") and not item.get("isExternal") and not item.get("isCMake")]
        paths += [path for path in tree.all_files() if is_cmake_file(os.path.basename(path))]
        return any(os.path.exists(path) and os.stat(path).st_mtime_ns > answered for path in paths)

    def refresh(self, tree):
        """Configures the tree again when its answer is missing or older than its CMake files.
        Returns an error text, or None."""
        if not os.path.isfile(os.path.join(self.directory, "CMakeCache.txt")):
            return "%s is no configured build tree: configure it first (scripts/build.sh)" % self.directory
        self.ask()
        if not self.stale(tree):
            return None
        run = subprocess.run(["cmake", self.directory], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True)
        if run.returncode != 0 or self.index() is None:
            return "configuring %s failed, so CMake's links are unknown:\n%s" % (self.directory, run.stdout)
        return None

    def targets(self, tree):
        """The targets under src/ with their link closures, as CMake computed them; problems."""
        problems = []
        reply = self.load(os.path.basename(self.index()))["reply"]
        model = self.load(reply["codemodel-v2"]["jsonFile"])
        top = os.path.realpath(model["paths"]["source"])
        if tree.root != top and not tree.root.startswith(top + os.sep):
            return {}, ["%s is a build tree of %s, not of %s" % (self.directory, top, tree.root)]
        configuration = model["configurations"][0]
        details = {entry["id"]: self.load(entry["jsonFile"]) for entry in configuration["targets"]}

        def where(detail, backtrace):
            """The file and line that made a dependency: the innermost frame under src/."""
            graph = detail.get("backtraceGraph", {})
            nodes, files, first = graph.get("nodes", []), graph.get("files", []), None
            while backtrace is not None and backtrace < len(nodes):
                node = nodes[backtrace]
                path = os.path.normpath(os.path.join(top, files[node["file"]]))
                text = "%s:%d" % (path, node.get("line", 0))
                first = first or text
                if tree.inside(path):
                    return "src/%s:%d" % (tree.relative(path), node.get("line", 0))
                backtrace = node.get("parent")
            return first

        def linked(detail, defined_in):
            """The targets a target depends on for linking, with where each is written. Build
            order alone is no use of a folder: add_dependencies (a feature that opens a module at
            run time only needs it built first) and Qt's generated-code steps."""
            result = {}
            graph = detail.get("backtraceGraph", {})
            for dependency in detail.get("dependencies", []):
                other = details.get(dependency["id"])
                if other is None or other["type"] == "UTILITY":
                    continue
                backtrace = dependency.get("backtrace")
                node = graph["nodes"][backtrace] if backtrace is not None else {}
                if "command" in node and graph["commands"][node["command"]] == "add_dependencies":
                    continue
                result[other["name"]] = where(detail, backtrace) or defined_in
            return result

        def uses_widgets(detail):
            for group in detail.get("compileGroups", []):
                if any(define["define"] == WIDGETS_DEFINE for define in group.get("defines", [])):
                    return True
                if any(os.path.basename(include["path"].rstrip("/")) == "QtWidgets"
                       for include in group.get("includes", [])):
                    return True
            fragments = detail.get("link", {}).get("commandFragments", [])
            return any(WIDGETS_LINKED.search(fragment["fragment"]) for fragment in fragments)

        targets, outside = {}, {}
        for detail in details.values():
            if detail["type"] == "UTILITY":
                continue
            source_dir = os.path.normpath(os.path.join(top, detail["paths"]["source"]))
            defined_in = os.path.join(source_dir, "CMakeLists.txt")
            folder = tree.folder_of(tree.relative(defined_in)) if tree.inside(defined_in) else None
            if folder is None:
                outside[detail["name"]] = detail
                continue
            target = Target(detail["name"], folder, "src/" + tree.relative(defined_in))
            for source in detail.get("sources", []):
                path = os.path.normpath(os.path.join(top, source["path"]))
                if tree.inside(path):
                    target.sources.append(tree.relative(path))
            target.closure = linked(detail, target.defined_in)
            target.widgets = uses_widgets(detail)
            targets[target.name] = target
            for group in detail.get("compileGroups", []):
                for include in group.get("includes", []):
                    path = os.path.realpath(include["path"])
                    if tree.inside(path):
                        problems.append(
                            "target %s puts src/%s on the include path, so includes through it name no "
                            "folder: include from src/ (%s)" % (target.name, tree.relative(path), target.defined_in))
        # Every target links its closure; the direct links are those no other linked target
        # brings along (a target that links another and is linked by it keeps both).
        def closure_of(name):
            return targets[name].closure if name in targets else {}

        for target in targets.values():
            closure = target.closure
            brought = set()
            for name in closure:
                brought |= {other for other in closure_of(name) if other != name and name not in closure_of(other)}
            target.links = [(name, place) for name, place in sorted(closure.items()) if name not in brought]
            for name in sorted(closure):
                if name in outside:
                    problems.append("target %s links %s, which is not defined under src/ (%s)" % (
                        target.name, name, closure[name]))
        return targets, problems


def includes_of(tree, headers):
    """file relative to src/ -> [(included file relative to src/, include text, line)]; file -> the
    first QtWidgets header it includes; and the includes that name no path."""
    graph, widget_includes, problems = {}, {}, []
    for path in tree.all_files():
        relative = tree.relative(path)
        name = os.path.basename(path)
        if tree.folder_of(relative) is None or is_cmake_file(name):
            continue
        if os.path.islink(path) and tree.inside(os.path.realpath(path)):
            continue  # read where it is
        with open(path, "rb") as handle:
            data = handle.read()
        if b"\0" in data:
            continue
        edges = graph.setdefault(relative, [])
        for line, include, quoted in directives(data.decode("utf-8", errors="replace")):
            if include is None:
                problems.append("src/%s:%d: `#include %s` names its file through a macro, which the layer "
                                "check cannot follow: write the path in quotes or angle brackets" % (
                                    relative, line, quoted))
                continue
            target = tree.resolve(include, path, quoted)
            if target is not None:
                edges.append((target, include, line))
            elif is_widget_header(include, headers):
                widget_includes.setdefault(relative, include)
    return graph, widget_includes, problems


def reached(graph, start):
    """Every node `start` reaches, with the chain that first reaches it."""
    chains, queue = {start: [start]}, [start]
    while queue:
        current = queue.pop(0)
        for edge in graph.get(current, ()):
            target = edge[0]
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
    """Includes the table does not allow, and core files that reach a QtWidgets header through
    any chain of includes. What a folder may use is closed under the table, so a file that
    reaches a folder it may not use always has a forbidden include on the way: each is named."""
    problems, seen = [], set()
    for relative in sorted(graph):
        source = tree.folder_of(relative)
        for target_file, include, line in graph[relative]:
            target = tree.folder_of(target_file)
            if not table.may_use(source, target):
                problems.append("includes: %s -> %s, which %s does not allow: src/%s:%d includes %s" % (
                    source, target, TABLE, relative, line, target_file))
        if not is_core(source) or owner.get(relative) in WIDGET_TARGETS:
            continue
        for target_file, chain in sorted(reached(graph, relative).items(), key=lambda item: (len(item[1]), item[0])):
            if target_file != relative and target_file in widget_includes and relative not in seen:
                seen.add(relative)
                problems.append("core file src/%s reaches the QtWidgets header <%s>: src/%s" % (
                    relative, widget_includes[target_file], " -> ".join(chain)))
    return problems


def link_problems(table, targets):
    """Links the table does not allow, each named where it is written (as with includes, a
    target that reaches a folder it may not use links one on the way), and core targets with
    QtWidgets anywhere in their link closure."""
    problems = []
    graph = {name: target.links for name, target in targets.items()}
    for name in sorted(targets):
        target = targets[name]
        for item, place in target.links:
            if item in targets and not table.may_use(target.folder, targets[item].folder):
                problems.append("links: %s -> %s, which %s does not allow: %s links %s (%s)" % (
                    target.folder, targets[item].folder, TABLE, name, item, place))
        closure = reached(graph, name)
        if not is_core(target.folder) or name in WIDGET_TARGETS:
            continue
        if WIDGETS_LIBRARY in closure:
            chain = closure[WIDGETS_LIBRARY]
        else:
            # CMake's answer: the nearest target QtWidgets reaches that links none that it reaches.
            entries = [item for item in closure if item in targets and targets[item].widgets and not any(
                other in targets and targets[other].widgets for other, _ in targets[item].links)]
            if not entries:
                continue
            chain = min((closure[item] for item in entries), key=lambda chain: (len(chain), chain)) + [WIDGETS_LIBRARY]
        problems.append("core target %s has %s in its link closure: %s (%s)" % (
            name, WIDGETS_LIBRARY, " -> ".join(chain), target.defined_in))
    return problems


def owners(targets):
    """source file relative to src/ -> the target that compiles it."""
    owner = {}
    for name in sorted(targets):
        for source in targets[name].sources:
            owner.setdefault(source, name)
    return owner


def widget_include_problems(tree, owner, widget_includes):
    problems = []
    for relative, include in sorted(widget_includes.items()):
        folder = tree.folder_of(relative)
        target = owner.get(relative)
        if is_core(folder) and target not in WIDGET_TARGETS:
            problems.append("core %s includes the QtWidgets header <%s>: src/%s" % (
                "target " + target if target else "folder " + folder, include, relative))
    return problems


def table_problems(tree, table):
    problems = []
    folders = tree.folders()
    for path in tree.all_files():
        relative = tree.relative(path)
        if os.sep not in relative and relative != TABLE:
            problems.append("src/%s belongs to no folder: move it into the folder it serves" % relative)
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


def check(root, headers=None, build_dir=None):
    """The problems of the tree at `root` (empty when it passes) and a summary line. With
    `build_dir`, the links are CMake's, from that configured tree."""
    tree = Tree(root)
    problems = []
    table = read_table(tree.root, problems)
    tree.named = {folder for folder in table.direct if "/" in folder}
    problems += table_problems(tree, table)
    graph, widget_includes, computed = includes_of(tree, widget_headers() if headers is None else headers)
    problems += computed
    if build_dir is None:
        targets, found = cmake_targets(tree)
        problems += found
        links_from = "as written in the CMake files"
    else:
        build = BuildTree(build_dir)
        error = build.refresh(tree)
        if error:
            return problems + [error], ""
        targets, found = build.targets(tree)
        problems += found
        links_from = "as CMake resolved them in %s" % build_dir
    owner = owners(targets)
    problems += include_problems(tree, table, graph, widget_includes, owner)
    problems += link_problems(table, targets)
    problems += widget_include_problems(tree, owner, widget_includes)
    summary = ("Layers: %d folders, %d files, %d targets with their links %s; every include and link "
               "is one %s allows, no widgets in a core." % (
                   len(tree.folders()), len(graph), len(targets), links_from, TABLE))
    return problems, summary


def main(arguments):
    parser = argparse.ArgumentParser(description="Checks the dependencies of the folders under src/.")
    parser.add_argument("--root", default=DEFAULT_ROOT, help="the source folder to check (default: src/)")
    parser.add_argument("--build-dir", help="a configured build tree of the sources: the links are then "
                        "CMake's own (configured again first if its CMake files changed)")
    options = parser.parse_args(arguments)
    problems, summary = check(options.root, build_dir=options.build_dir)
    if problems:
        print("Layer check failed:")
        for problem in problems:
            print("  " + problem)
        return 1
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
