#!/usr/bin/env python3
"""The layer check on small scratch trees, and on the real one."""

import importlib.util
import os
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# A tree whose every include and link points down: a store, a calendar and a notch core, the
# notch's views, and the platform's widget seams.
HEALTHY = {
    "common/CMakeLists.txt": "add_library(velmo_common STATIC Date.cpp Date.h)\n"
                             "target_link_libraries(velmo_common PUBLIC Qt6::Core)\n",
    "common/Date.h": "#pragma once\n",
    "platform/CMakeLists.txt": "add_library(velmo_platform STATIC Clock.h)\n"
                               "target_link_libraries(velmo_platform PUBLIC velmo_common Qt6::Gui)\n"
                               "# Widgets only in the seams that need them.\n"
                               "add_library(velmo_platform_widgets STATIC linux/FileChooser.cpp)\n"
                               "target_link_libraries(velmo_platform_widgets PUBLIC velmo_platform Qt6::Widgets)\n",
    "platform/Clock.h": '#include "common/Date.h"\n',
    "platform/linux/FileChooser.cpp": "#include <QFileDialog>\n",
    "store/CMakeLists.txt": "add_library(velmo_store STATIC AppStore.h)\n"
                            "target_link_libraries(velmo_store PUBLIC velmo_platform)\n",
    "store/AppStore.h": '#include "platform/Clock.h"\n',
    "calendar/CMakeLists.txt": "add_library(velmo_calendar STATIC Reminder.h)\n"
                               "target_link_libraries(velmo_calendar\n  PUBLIC velmo_store velmo_notch # the slot\n)\n",
    "calendar/Reminder.h": '#include "notch/Slot.h"\n#include <QString>\n',
    "notch/CMakeLists.txt": "add_library(velmo_notch STATIC Slot.h)\n"
                            "target_link_libraries(velmo_notch PUBLIC velmo_store Qt6::Gui)\n"
                            "add_subdirectory(views)\n",
    "notch/Slot.h": '#include "store/AppStore.h"\n',
    "notch/views/CMakeLists.txt": "add_library(velmo_notch_views STATIC Strip.cpp)\n"
                                  "target_link_libraries(velmo_notch_views PUBLIC velmo_notch Qt6::Widgets)\n",
    "notch/views/Strip.cpp": '#include "notch/Slot.h"\n#include <QWidget>\n',
}


class LayerCheckTest(unittest.TestCase):
    def check(self, changes):
        files = dict(HEALTHY)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as handle:
                    handle.write(textwrap.dedent(text))
            problems, _ = check_layers.check(root, headers=check_layers.KNOWN_WIDGET_HEADERS)
        return problems

    def assertFails(self, changes, *words):
        problems = self.check(changes)
        self.assertTrue(any(all(word in problem for word in words) for problem in problems),
                        "expected a problem naming %s, got %s" % (words, problems))

    def test_a_healthy_tree_passes(self):
        self.assertEqual(self.check({}), [])

    def test_links_that_point_up_fail(self):
        cases = [
            ("a core linking views", "notch/CMakeLists.txt",
             "add_library(velmo_notch STATIC Slot.h)\n"
             "target_link_libraries(velmo_notch PRIVATE velmo_store velmo_notch_views)\n"
             "add_subdirectory(views)\n", ("links", "velmo_notch links velmo_notch_views")),
            ("the store linking a core", "store/CMakeLists.txt",
             "add_library(velmo_store STATIC AppStore.h)\n"
             "target_link_libraries(velmo_store PUBLIC velmo_platform velmo_calendar)\n",
             ("store (store) -> calendar (subsystem core)",)),
        ]
        for name, path, text, words in cases:
            with self.subTest(name):
                self.assertFails({path: text}, *words)

    def test_two_cores_linking_each_other_fail(self):
        self.assertFails({"notch/CMakeLists.txt": "add_library(velmo_notch STATIC Slot.h)\n"
                                                  "target_link_libraries(velmo_notch PUBLIC velmo_calendar)\n"
                                                  "add_subdirectory(views)\n"},
                         "depend on each other: calendar, notch", "velmo_notch links velmo_calendar")

    def test_widgets_in_a_core_fail(self):
        cases = [
            ("a core linking Qt6::Widgets", {
                "notch/CMakeLists.txt": "add_library(velmo_notch STATIC Slot.h)\n"
                                        "target_link_libraries(velmo_notch PUBLIC velmo_store\n  Qt6::Widgets)\n"
                                        "add_subdirectory(views)\n"},
             ("core target velmo_notch links Qt6::Widgets",)),
            ("the common layer linking Qt6::Widgets", {
                "common/CMakeLists.txt": "add_library(velmo_common STATIC Date.h)\n"
                                         "target_link_libraries(velmo_common PRIVATE Qt6::Widgets)\n"},
             ("core target velmo_common links Qt6::Widgets",)),
            ("a core including a widget", {"calendar/Reminder.h": "#include <QLabel>\n"},
             ("core target velmo_calendar includes the QtWidgets header <QLabel>",)),
            ("a core including by module path", {"store/AppStore.h": "#include <QtWidgets/QApplication>\n"},
             ("velmo_store includes", "QtWidgets/QApplication")),
            ("a platform file outside the widget seams", {"platform/Clock.h": "#include <QWidget>\n"},
             ("core target velmo_platform includes",)),
        ]
        for name, changes, words in cases:
            with self.subTest(name):
                self.assertFails(changes, *words)

    def test_recording_subsystems_keep_their_direction(self):
        tree = {
            "media/CMakeLists.txt": "add_library(velmo_media STATIC Writer.h)\n"
                                    "target_link_libraries(velmo_media PUBLIC velmo_store)\n",
            "media/Writer.h": '#include "store/AppStore.h"\n',
            "recording/CMakeLists.txt": "add_library(velmo_recording STATIC Take.h)\n"
                                        "target_link_libraries(velmo_recording PUBLIC velmo_media)\n",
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
        }
        self.assertEqual(self.check(tree), [])
        reverse = [
            ("recording including studio", {"recording/Take.h": '#include "studio/Edit.h"\n'},
             ("includes recording -> studio",)),
            ("media linking recording", {"media/CMakeLists.txt": "add_library(velmo_media STATIC Writer.h)\n"
                                                                 "target_link_libraries(velmo_media PUBLIC velmo_recording)\n"},
             ("links media -> recording",)),
            ("cloud including publishing", {"cloud/Sync.h": '#include "publishing/Share.h"\n'},
             ("includes cloud -> publishing",)),
        ]
        for name, changes, words in reverse:
            with self.subTest(name):
                changed = dict(tree)
                changed.update(changes)
                self.assertFails(changed, *words)

    def test_the_real_tree_passes(self):
        problems, _ = check_layers.check(check_layers.DEFAULT_ROOT)
        self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
