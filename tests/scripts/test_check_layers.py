#!/usr/bin/env python3
"""The layer check on small scratch trees, and on the real one."""

import importlib.util
import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

TABLE = """\
# folder: what it may use
common:
platform: common
store: platform
media: platform
notch: store
calendar: notch
recording: media notch
studio: recording
cloud: store
publishing: recording cloud
ui: store
notch/views:
app: *
"""

# A tree whose every include and link the table allows: a store, a calendar and a notch core,
# the recording family, the notch's views, and the platform's widget seams.
HEALTHY = {
    "dependencies.txt": TABLE,
    "common/CMakeLists.txt": "add_library(velmo_common STATIC Date.cpp Date.h)\n"
                             "target_link_libraries(velmo_common PUBLIC Qt6::Core)\n",
    "common/Date.h": "#pragma once\n",
    "common/Date.cpp": '#include "Date.h"\n',
    "platform/CMakeLists.txt": "add_library(velmo_platform STATIC Clock.h)\n"
                               "target_link_libraries(velmo_platform PUBLIC velmo_common Qt6::Gui)\n"
                               "# Widgets only in the seams that need them.\n"
                               "add_library(velmo_platform_widgets STATIC linux/FileChooser.cpp linux/FileChooser.h)\n"
                               "target_link_libraries(velmo_platform_widgets PUBLIC velmo_platform Qt6::Widgets)\n",
    "platform/Clock.h": '#include "common/Date.h"\n',
    "platform/linux/FileChooser.h": "#include <QFileDialog>\n",
    "platform/linux/FileChooser.cpp": '#include "FileChooser.h"\n',
    "store/CMakeLists.txt": "add_library(velmo_store STATIC AppStore.h)\n"
                            "target_link_libraries(velmo_store PUBLIC velmo_platform)\n",
    "store/AppStore.h": '#include "platform/Clock.h"\n',
    "media/CMakeLists.txt": "add_library(velmo_media STATIC Writer.h)\n"
                            "target_link_libraries(velmo_media PUBLIC velmo_platform)\n",
    "media/Writer.h": "#include <platform/Clock.h>\n",
    "calendar/CMakeLists.txt": "add_library(velmo_calendar STATIC Reminder.h)\n"
                               "target_link_libraries(velmo_calendar\n  PUBLIC velmo_store velmo_notch # the slot\n)\n",
    "calendar/Reminder.h": '#include "notch/Slot.h"\n#include <QString>\n',
    "notch/CMakeLists.txt": "add_library(velmo_notch STATIC Slot.h)\n"
                            "target_link_libraries(velmo_notch PUBLIC velmo_store Qt6::Gui)\n"
                            "add_subdirectory(views)\n",
    "notch/Slot.h": '#include "store/AppStore.h"\n',
    "notch/views/CMakeLists.txt": "add_library(velmo_notch_views STATIC Strip.cpp)\n"
                                  "target_link_libraries(velmo_notch_views PUBLIC velmo_notch velmo_ui Qt6::Widgets)\n",
    "notch/views/Strip.cpp": '#include "notch/Slot.h"\n#include "ui/Palette.h"\n#include <QWidget>\n',
    "ui/CMakeLists.txt": "add_library(velmo_ui STATIC Palette.h)\n"
                         "target_link_libraries(velmo_ui PUBLIC velmo_store velmo_platform_widgets)\n",
    "ui/Palette.h": "#include <QWidget>\n",
    "recording/CMakeLists.txt": "add_library(velmo_recording STATIC Take.h)\n"
                                "target_link_libraries(velmo_recording PUBLIC velmo_media velmo_notch)\n",
    "recording/Take.h": '#include "media/Writer.h"\n',
    "cloud/CMakeLists.txt": "add_library(velmo_cloud STATIC Sync.h)\n"
                            "target_link_libraries(velmo_cloud PUBLIC velmo_store)\n",
    "cloud/Sync.h": "#pragma once\n",
    "studio/CMakeLists.txt": "add_library(velmo_studio STATIC Edit.h)\n"
                             "target_link_libraries(velmo_studio PUBLIC velmo_recording velmo_media)\n",
    "studio/Edit.h": '#include "recording/Take.h"\n',
    "publishing/CMakeLists.txt": "add_library(velmo_publishing STATIC Share.h)\n"
                                 "target_link_libraries(velmo_publishing PUBLIC velmo_recording velmo_cloud)\n",
    "publishing/Share.h": '#include "recording/Take.h"\n#include "cloud/Sync.h"\n',
    "app/CMakeLists.txt": "add_executable(velmo main.cpp)\n"
                          "target_link_libraries(velmo PRIVATE velmo_notch_views velmo_publishing velmo_calendar)\n",
    "app/main.cpp": '#include "notch/views/Strip.cpp"\n#include "publishing/Share.h"\n',
}


def write_tree(root, changes):
    """The healthy tree with `changes` (a file's new text, or None to leave it out) in `root`."""
    files = dict(HEALTHY)
    files.update(changes)
    for name, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(textwrap.dedent(text))


def cloud(*lines):
    return {"cloud/CMakeLists.txt": "add_library(velmo_cloud STATIC Sync.h)\n" + "".join(lines)}


def calendar(*lines):
    return {"calendar/CMakeLists.txt": "add_library(velmo_calendar STATIC Reminder.h)\n" + "".join(lines)}


# Links however they are written; each fails both in the CMake files as read and in CMake's own
# answer from a configured tree.
LINK_CASES = [
    ("a sideways link", cloud("target_link_libraries(velmo_cloud PUBLIC velmo_store velmo_calendar)\n"),
     ("links: cloud -> calendar", "velmo_cloud links velmo_calendar (src/cloud/CMakeLists.txt:2)")),
    ("a link through a variable", cloud("set(calendar velmo_calendar)\n",
                                        "target_link_libraries(velmo_cloud PUBLIC velmo_store ${calendar})\n"),
     ("links: cloud -> calendar", "velmo_cloud links velmo_calendar (src/cloud/CMakeLists.txt:3)")),
    ("a link through a list", cloud("set(uses velmo_store velmo_calendar)\n",
                                    "target_link_libraries(velmo_cloud PRIVATE ${uses})\n"),
     ("links: cloud -> calendar", "src/cloud/CMakeLists.txt:3")),
    ("a link through a generator expression", {
        "media/CMakeLists.txt": "add_library(velmo_media STATIC Writer.h)\n"
                                "target_link_libraries(velmo_media PUBLIC velmo_platform\n"
                                "  $<BUILD_INTERFACE:velmo_recording>)\n"},
     ("links: media -> recording", "velmo_media links velmo_recording (src/media/CMakeLists.txt")),
    ("a link through a conditional expression", calendar(
        "option(WITH_PICKER \"\" ON)\n",
        "target_link_libraries(velmo_calendar PUBLIC velmo_notch $<$<BOOL:${WITH_PICKER}>:velmo_platform_widgets>)\n"),
     ("core target velmo_calendar has Qt6::Widgets in its link closure",
      "velmo_calendar -> velmo_platform_widgets -> Qt6::Widgets")),
    ("a link set as a property", cloud("set_property(TARGET velmo_cloud PROPERTY LINK_LIBRARIES velmo_calendar)\n"),
     ("links: cloud -> calendar", "src/cloud/CMakeLists.txt:2")),
    ("widgets through an interface library", {
        "notch/CMakeLists.txt": "add_library(notch_look INTERFACE)\n"
                                "target_link_libraries(notch_look INTERFACE Qt6::Widgets)\n"
                                "add_library(velmo_notch STATIC Slot.h Slot.cpp)\n"
                                "target_link_libraries(velmo_notch PUBLIC velmo_store PRIVATE notch_look)\n"
                                "add_subdirectory(views)\n",
        "notch/Slot.cpp": '#include "Slot.h"\n'},
     ("core target velmo_notch has Qt6::Widgets in its link closure", "(src/notch/CMakeLists.txt)")),
    ("widgets a static library links privately", {**calendar(
        "add_library(velmo_calendar_picker STATIC Picker.cpp)\n",
        "target_link_libraries(velmo_calendar_picker PRIVATE Qt6::Widgets)\n",
        "target_link_libraries(velmo_calendar PUBLIC velmo_notch velmo_calendar_picker)\n"),
        "calendar/Picker.cpp": "int picker;\n"},
     ("core target velmo_calendar has Qt6::Widgets in its link closure",
      "velmo_calendar -> velmo_calendar_picker -> Qt6::Widgets")),
]


# A folder below src/ on the include path: `#include "AppStore.h"` would reach the store
# without naming it.
INCLUDE_PATH_CASE = ({
    "media/CMakeLists.txt": "add_library(velmo_media STATIC Writer.h Writer.cpp)\n"
                            "target_include_directories(velmo_media PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../store)\n"
                            "target_link_libraries(velmo_media PUBLIC velmo_platform)\n",
    "media/Writer.cpp": '#include "Writer.h"\n'},
    "target velmo_media puts src/store on the include path", "(src/media/CMakeLists.txt")


class ProblemAssertions:
    """What a check of a scratch tree changed by `changes` must report; `check` is the class's own."""

    def assertFails(self, changes, *words):
        problems = self.check(changes)
        self.assertTrue(any(all(word in problem for word in words) for problem in problems),
                        "expected a problem naming %s, got %s" % (words, problems))

    def assertEachFails(self, cases):
        for name, changes, words in cases:
            with self.subTest(name):
                self.assertFails(changes, *words)


class LayerCheckTest(ProblemAssertions, unittest.TestCase):
    def check(self, changes):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, changes)
            problems, _ = check_layers.check(root, headers=check_layers.KNOWN_WIDGET_HEADERS)
        return problems

    def test_a_healthy_tree_passes(self):
        self.assertEqual(self.check({}), [])

    def test_escapes_fail(self):
        cases = [
            ("media including the store", {"media/Writer.h": '#include "store/AppStore.h"\n'},
             ("includes: media -> store", "src/media/Writer.h:1 includes store/AppStore.h")),
            ("a core linking the widget seams", {
                "calendar/CMakeLists.txt": "add_library(velmo_calendar STATIC Reminder.h)\n"
                                           "target_link_libraries(velmo_calendar PUBLIC velmo_notch velmo_platform_widgets)\n"},
             ("core target velmo_calendar has Qt6::Widgets in its link closure",
              "velmo_calendar -> velmo_platform_widgets -> Qt6::Widgets")),
            ("an upward include in angle brackets", {"store/AppStore.h": "#include <ui/Palette.h>\n"},
             ("includes: store -> ui",)),
            ("a sideways include the table does not allow", {"cloud/Sync.h": '#include "calendar/Reminder.h"\n'},
             ("includes: cloud -> calendar",)),
            ("a sideways link the table does not allow", {
                "cloud/CMakeLists.txt": "add_library(velmo_cloud STATIC Sync.h)\n"
                                        "target_link_libraries(velmo_cloud PUBLIC velmo_store velmo_calendar)\n"},
             ("links: cloud -> calendar", "velmo_cloud links velmo_calendar")),
            ("an include reached through an allowed header", {
                "notch/Slot.h": '#include "store/AppStore.h"\n#include "calendar/Reminder.h"\n'},
             ("includes: notch -> calendar",)),
        ]
        self.assertEachFails(cases)

    def test_the_recording_family_keeps_its_direction(self):
        cases = [
            ("recording including studio", {"recording/Take.h": '#include "studio/Edit.h"\n'},
             ("includes: recording -> studio",)),
            ("media linking recording", {"media/CMakeLists.txt": "add_library(velmo_media STATIC Writer.h)\n"
                                                                 "target_link_libraries(velmo_media PUBLIC velmo_recording)\n"},
             ("links: media -> recording",)),
            ("cloud including publishing", {"cloud/Sync.h": '#include "publishing/Share.h"\n'},
             ("includes: cloud -> publishing",)),
            ("recording reaching the cloud", {"recording/Take.h": '#include "cloud/Sync.h"\n'},
             ("includes: recording -> cloud",)),
        ]
        self.assertEachFails(cases)

    def test_widgets_in_a_core_fail(self):
        cases = [
            ("a core linking Qt6::Widgets", {
                "notch/CMakeLists.txt": "add_library(velmo_notch STATIC Slot.h)\n"
                                        "target_link_libraries(velmo_notch PUBLIC velmo_store\n  Qt6::Widgets)\n"
                                        "add_subdirectory(views)\n"},
             ("core target velmo_notch has Qt6::Widgets",)),
            ("a core including a widget", {"calendar/Reminder.h": "#include <QLabel>\n"},
             ("core target velmo_calendar includes the QtWidgets header <QLabel>",)),
            ("a core including by module path", {"store/AppStore.h": "#include <QtWidgets/QApplication>\n"},
             ("velmo_store includes", "QtWidgets/QApplication")),
            ("a platform file outside the widget seams", {"platform/Clock.h": "#include <QWidget>\n"},
             ("core target velmo_platform includes",)),
            ("a core header reaching the widget seams' header", {
                "platform/Clock.h": '#include "common/Date.h"\n#include "linux/FileChooser.h"\n'},
             ("core file src/platform/Clock.h reaches the QtWidgets header <QFileDialog>",)),
        ]
        self.assertEachFails(cases)

    def test_the_table_must_be_whole_and_one_way(self):
        cases = [
            ("a folder without a line", {"guide/Steps.h": "#pragma once\n"},
             ("guide has no line in dependencies.txt",)),
            ("a line for no folder", {"dependencies.txt": TABLE + "oauth: store\n"},
             ("names oauth, which is no folder",)),
            ("two folders that may use each other", {"dependencies.txt": TABLE.replace("store: platform", "store: platform notch")},
             ("lets folders use each other",)),
            ("no table", {"dependencies.txt": None}, ("there is no dependencies.txt",)),
        ]
        self.assertEachFails(cases)

    def test_includes_fail_however_they_are_spelt(self):
        cases = [
            ("no space before the path", {"media/Writer.h": '#include"store/AppStore.h"\n'},
             ("includes: media -> store", "src/media/Writer.h:1 includes store/AppStore.h")),
            ("a tab after the hash and none before the brackets", {"media/Writer.h": '  #\tinclude<store/AppStore.h>\n'},
             ("includes: media -> store",)),
            ("a comment between the hash and the word", {"store/AppStore.h": "#/* the kit */include <ui/Palette.h>\n"},
             ("includes: store -> ui",)),
            ("a comment over two lines inside the directive", {"store/AppStore.h": "/* one */\n#/* the\nkit */include <ui/Palette.h>\n"},
             ("includes: store -> ui", "src/store/AppStore.h:2 includes")),
            ("a line joined by a backslash", {"cloud/Sync.h": '#pragma once\n#include \\\n"calendar/Reminder.h"\n'},
             ("includes: cloud -> calendar", "src/cloud/Sync.h:2 includes")),
            ("a quoted Qt widget header", {"calendar/Reminder.h": '#include "QtWidgets/QWidget"\n'},
             ("core target velmo_calendar includes the QtWidgets header <QtWidgets/QWidget>: src/calendar/Reminder.h",)),
            ("a widget header by its lower-case file", {"notch/Slot.h": '#include "store/AppStore.h"\n#include <qwidget.h>\n'},
             ("core target velmo_notch includes the QtWidgets header <qwidget.h>",)),
            ("an included .inc file", {"media/Writer.h": '#include "Tables.inc"\n',
                                       "media/Tables.inc": '#include "store/AppStore.h"\n'},
             ("includes: media -> store", "src/media/Tables.inc:1 includes store/AppStore.h")),
            ("an included .ipp file", {"cloud/Sync.h": '#include "Sync.ipp"\n',
                                       "cloud/Sync.ipp": '#include <calendar/Reminder.h>\n'},
             ("includes: cloud -> calendar", "src/cloud/Sync.ipp:1 includes calendar/Reminder.h")),
            ("a header without a suffix", {"recording/Take.h": '#include "Studio"\n',
                                           "recording/Studio": '#include "studio/Edit.h"\n'},
             ("includes: recording -> studio", "src/recording/Studio:1 includes studio/Edit.h")),
            ("include_next", {"media/Writer.h": "#include_next <store/AppStore.h>\n"},
             ("includes: media -> store",)),
            ("the digraph for the hash", {"media/Writer.h": '%:include "store/AppStore.h"\n'},
             ("includes: media -> store",)),
        ]
        self.assertEachFails(cases)

    def test_an_include_through_a_macro_fails(self):
        cases = [
            ("a macro", {"media/Writer.h": '#define STORE "store/AppStore.h"\n#include STORE\n'},
             ("src/media/Writer.h:2: `#include STORE` names its file through a macro",)),
            ("a function-like macro", {"cloud/Sync.h": "#pragma once\n\n#  include HEADER(calendar, Reminder)\n"},
             ("src/cloud/Sync.h:3: `#include HEADER(calendar, Reminder)`",)),
        ]
        self.assertEachFails(cases)

    def test_what_only_looks_like_an_include_passes(self):
        self.assertEqual(self.check({
            "media/Writer.h": '#include <platform/Clock.h>\n'
                              '// #include "store/AppStore.h"\n'
                              '/* an older version had\n#include "store/AppStore.h"\n*/\n',
            "media/Writer.cpp": 'const char* sample = R"code(\n#include "store/AppStore.h"\n)code";\n'
                                "int large = 1'000; // #include <QWidget>\n"
                                "char hash = '#'; const char* text = \"#include <QWidget>\";\n",
        }), [])

    def test_a_folder_the_table_names_below_another_keeps_its_own_line(self):
        table = TABLE.replace("recording: media notch", "recording: media notch recording/capture\nrecording/capture: media")
        nested = {"dependencies.txt": table, "recording/capture/Cursor.h": "#include <media/Writer.h>\n",
                  "recording/Take.h": '#include "media/Writer.h"\n#include "capture/Cursor.h"\n'}
        self.assertEqual(self.check(nested), [])
        self.assertFails(dict(nested, **{"recording/capture/Cursor.h": '#include "notch/Slot.h"\n'}),
                         "includes: recording/capture -> notch", "src/recording/capture/Cursor.h:1")

    def test_an_include_through_a_symbolic_link_counts_where_the_file_is(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"media/Writer.h": '#include "Store.h"\n'})
            os.symlink(os.path.join("..", "store", "AppStore.h"), os.path.join(root, "media", "Store.h"))
            problems, _ = check_layers.check(root, headers=check_layers.KNOWN_WIDGET_HEADERS)
        self.assertTrue(any("includes: media -> store" in problem for problem in problems), problems)

    def test_a_folder_below_src_on_the_include_path_fails(self):
        self.assertFails(*INCLUDE_PATH_CASE)

    def test_files_outside_every_folder_fail(self):
        self.assertFails({"Config.h": "#pragma once\n"}, "src/Config.h belongs to no folder")

    def test_links_fail_whatever_writes_them(self):
        self.assertEachFails(LINK_CASES)

    def test_the_real_tree_passes(self):
        problems, _ = check_layers.check(check_layers.DEFAULT_ROOT)
        self.assertEqual(problems, [])


# Around the scratch src/: stand-ins for Qt's targets (CMake shows of them what they give their
# users: Qt's widget modules define QT_WIDGETS_LIB), and the folders added as Velmo adds them.
SCRATCH_PROJECT = """\
cmake_minimum_required(VERSION 3.25)
project(scratch CXX)
foreach(module Core Gui Widgets)
  string(TOUPPER ${module} upper)
  add_library(Qt6::${module} INTERFACE IMPORTED)
  set_target_properties(Qt6::${module} PROPERTIES INTERFACE_COMPILE_DEFINITIONS QT_${upper}_LIB)
endforeach()
file(GLOB folders src/*/CMakeLists.txt)
foreach(file ${folders})
  get_filename_component(folder ${file} DIRECTORY)
  add_subdirectory(${folder})
endforeach()
# Most scratch libraries list headers alone: link them as C++.
function(link_as_cxx directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  endforeach()
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    link_as_cxx(${folder})
  endforeach()
endfunction()
cmake_language(DEFER CALL link_as_cxx ${CMAKE_SOURCE_DIR})
"""


class LinksAsCMakeSeesThemTest(ProblemAssertions, unittest.TestCase):
    """The links of a configured scratch project, which CMake resolves: variables and generator
    expressions included. One build tree serves every case; the check configures it again when
    its CMake files changed."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.source = os.path.join(cls.scratch, "project")
        cls.build = os.path.join(cls.scratch, "build")
        write_tree(os.path.join(cls.source, "src"), {})
        with open(os.path.join(cls.source, "CMakeLists.txt"), "w", encoding="utf-8") as handle:
            handle.write(SCRATCH_PROJECT)
        # Configured without asking CMake anything: the check asks and configures again itself.
        subprocess.run(["cmake", "-S", cls.source, "-B", cls.build, "-G", "Ninja"], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def check(self, changes):
        root = os.path.join(self.source, "src")
        shutil.rmtree(root)
        write_tree(root, changes)
        problems, _ = check_layers.check(root, headers=check_layers.KNOWN_WIDGET_HEADERS, build_dir=self.build)
        return problems

    def test_a_healthy_tree_passes(self):
        self.assertEqual(self.check({}), [])

    def test_links_fail_whatever_writes_them(self):
        self.assertEachFails(LINK_CASES)

    def test_a_folder_below_src_on_the_include_path_fails(self):
        self.assertFails(*INCLUDE_PATH_CASE)

    def test_a_build_tree_of_nothing_or_of_other_sources_fails(self):
        with tempfile.TemporaryDirectory() as empty:
            write_tree(empty, {})
            problems, _ = check_layers.check(os.path.join(self.source, "src"), build_dir=empty)
            self.assertTrue(any("is no configured build tree" in problem for problem in problems), problems)
            self.check({})
            problems, _ = check_layers.check(empty, headers=check_layers.KNOWN_WIDGET_HEADERS, build_dir=self.build)
            self.assertTrue(any("is a build tree of" in problem for problem in problems), problems)


if __name__ == "__main__":
    unittest.main()
