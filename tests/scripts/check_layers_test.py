#!/usr/bin/env python3
"""The layer check on small trees: which includes it refuses and which it lets through."""
import importlib.util
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(ROOT, "scripts", "check_layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

UI = "app/Installer-f/"


def problems_for(source, included, text=None):
    """The check's problems for one file that includes one header (both written to a fresh tree)."""
    with tempfile.TemporaryDirectory() as root:
        for path, body in ((source, text or f'#include "{included}"\n'), (included, "#pragma once\n")):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(body)
        return check_layers.check(root, [source, included])


class ScreensLibraryTest(unittest.TestCase):
    def assert_refusals(self, cases):
        """cases: (including file, included header, whether the check refuses the include)."""
        for source, included, refused in cases:
            with self.subTest(source=source, included=included):
                self.assertEqual(bool(problems_for(source, included)), refused)

    def test_includes_between_the_folders_of_the_screens_library(self):
        cases = [
            (UI + "dialogs/a.cpp", UI + "wizards/w.h", True),
            (UI + "dialogs/a.cpp", UI + "screens/s.h", True),
            (UI + "dialogs/a.cpp", UI + "steps/s.h", True),
            (UI + "screens/s.cpp", UI + "steps/s.h", True),
            (UI + "steps/s.cpp", UI + "wizards/w.h", True),
            (UI + "wizard/w.cpp", UI + "dialogs/d.h", True),
            (UI + "texts/t.cpp", UI + "map/m.h", True),
            (UI + "wizards/w.cpp", UI + "dialogs/d.h", False),
            (UI + "steps/s.cpp", UI + "dialogs/d.h", False),
            (UI + "screens/s.cpp", UI + "dialogs/d.h", False),
            (UI + "dialogs/d.cpp", UI + "texts/t.h", False),
            (UI + "dialogs/d.cpp", UI + "dialogs/e.h", False),
            (UI + "wizards/w.cpp", UI + "wizard/w.h", False),
        ]
        self.assert_refusals(cases)

    def test_the_screens_library_between_the_engine_and_the_program(self):
        cases = [
            (UI + "ins_tasks/t.cpp", UI + "screens/s.h", True),
            (UI + "utils/u.cpp", UI + "dialogs/d.h", True),
            ("core/GUI/g.cpp", UI + "wizard/w.h", True),
            (UI + "screens/s.cpp", UI + "INS_app.h", True),
            (UI + "INS_main.cpp", UI + "wizards/w.h", False),
            (UI + "steps/s.cpp", UI + "utils/u.h", False),
            (UI + "steps/s.cpp", "analytics/a.h", False),
            ("tests/app/t.cpp", UI + "dialogs/d.h", False),
        ]
        self.assert_refusals(cases)

    def test_a_refusal_names_the_line_and_both_folders(self):
        text = '#include "app/Installer-f/dialogs/a.h"\n\n#include "app/Installer-f/wizards/w.h"\n'
        problems = problems_for(UI + "dialogs/a.cpp", UI + "wizards/w.h", text)
        self.assertEqual(len(problems), 1)
        self.assertTrue(problems[0].startswith(UI + "dialogs/a.cpp:3: "), problems[0])
        self.assertIn("wizards is not below app/Installer-f/dialogs", problems[0])


if __name__ == "__main__":
    sys.exit(unittest.main())
