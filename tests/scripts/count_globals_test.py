#!/usr/bin/env python3
"""The global counter's reading of definitions: which count as const (left out of the count)."""
import importlib.util
import os
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
spec = importlib.util.spec_from_file_location("count_globals", os.path.join(ROOT, "scripts", "count_globals.py"))
count_globals = importlib.util.module_from_spec(spec)
spec.loader.exec_module(count_globals)


class DefinedConstTest(unittest.TestCase):
    def test_definitions(self):
        # (symbol as the object file names it, the source's text, whether it is const)
        cases = [
            ("s_limit", "const int s_limit = 4;", True),
            ("s_names", "constexpr std::array<int, 2> s_names{1, 2};", True),
            ("f()::points", "    static const std::vector<const char*> points = {", True),
            ("s_name", "const char* const s_name = \"a\";", True),
            ("s_name", "constexpr const char* s_name = \"a\";", True),
            ("g_count", "int g_count = 0;", False),
            # A pointer to const is itself mutable: the hook it holds can be replaced.
            ("s_banner", "const CLI_banner_hooks* s_banner = &k_no_banner;", False),
            # constinit is not const.
            ("s_run", "constinit run_state s_run;", False),
            # A const reference of the same name elsewhere in the file holds no object.
            ("state()::s", "    static dialogs_state s;\n    const auto& s = state();", False),
            ("f()::map", "    static const std::unordered_map<int, const char*> map = [] {", True),
        ]
        for name, text, const in cases:
            with self.subTest(name=name, text=text):
                self.assertEqual(count_globals.defined_const(name, text), const)


class GroupedBuildTest(unittest.TestCase):
    def test_a_build_that_compiles_sources_together_is_refused(self):
        # Its objects name no source: counting them would give a figure far too small.
        with tempfile.TemporaryDirectory() as build:
            folder = os.path.join(build, "CMakeFiles", "talvor_core.dir", "Unity")
            os.makedirs(folder)
            open(os.path.join(folder, "unity_0_cxx.cxx.o"), "w").close()
            with self.assertRaises(count_globals.GroupedBuild):
                count_globals.count(build)


if __name__ == "__main__":
    unittest.main()
