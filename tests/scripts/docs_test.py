#!/usr/bin/env python3
"""The README and docs/ as a reader meets them: every link leads somewhere, no table cell is a wall of
text, every key of the settings table has a line in docs/settings.md that says what it does, every
"#>" line the UI script runner takes is in docs/test-shell.md, and the options the README's table
names, with the defaults it gives, are the program's own.

Usage: docs_test.py PROGRAM (the built talvor_installer, asked for its --help)."""
import glob
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = None
# A cell longer than this reads as a paragraph squeezed into a column; prose or a list serves better.
MAX_CELL = 400


def documents():
    return [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def without_code_blocks(text):
    return re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)


def anchors(text):
    """The anchors of a Markdown file's headings, as the usual renderers make them."""
    seen = {}
    found = set()
    for heading in re.findall(r"^#+ +(.+?) *$", without_code_blocks(text), flags=re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def links(text):
    """(target, anchor) of every inline link that is not a web address."""
    for target in re.findall(r"\]\(([^)\s]+)\)", without_code_blocks(text)):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        yield path, anchor


def row_cells(line):
    return [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]


def table_cells(text):
    for line in without_code_blocks(text).splitlines():
        if line.startswith("|"):
            yield from row_cells(line)


def section(text, heading):
    m = re.search(r"^#+ +" + re.escape(heading) + r" *$(.*?)(?=^#+ |\Z)", text, flags=re.S | re.M)
    return m.group(1) if m else ""


def help_entries(help_text):
    """--help's entries: option name (without its value's form) -> the lines that describe it."""
    entries = {}
    group = []
    described = False
    for line in help_text.splitlines():
        m = re.match(r"^(-{1,2}\w+:?)", line)
        if m:
            # Options listed one under the other share the description below them.
            if described:
                group, described = [], False
            group.append(m.group(1))
            entries.setdefault(m.group(1), "")
        elif line.startswith("    ") and group:
            described = True
            for name in group:
                entries[name] += line.strip() + " "
        else:
            group, described = [], False
    return entries


class LinksTest(unittest.TestCase):
    def test_every_link_leads_to_a_file_and_heading_that_exist(self):
        broken = []
        for doc in documents():
            text = read(doc)
            for path, anchor in links(text):
                target = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
                where = f"{os.path.relpath(doc, ROOT)} -> {path}#{anchor}"
                if not os.path.exists(target):
                    broken.append(where)
                elif anchor and target.endswith(".md") and anchor not in anchors(read(target)):
                    broken.append(where)
        self.assertEqual(broken, [])

    def test_the_anchors_follow_the_renderers_rules(self):
        cases = [
            ("## Exit statuses", "exit-statuses"),
            ("### Small files (`--shape=wan-small`)", "small-files---shapewan-small"),
            ("## The engine's state", "the-engines-state"),
            ("## A\n## A", "a-1"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading=heading):
                self.assertIn(anchor, anchors(heading))


class TablesTest(unittest.TestCase):
    def test_no_table_cell_is_a_paragraph(self):
        long_cells = []
        for doc in documents():
            for cell in table_cells(read(doc)):
                if len(cell) > MAX_CELL:
                    long_cells.append(f"{os.path.relpath(doc, ROOT)}: {cell[:60]}... ({len(cell)} characters)")
        self.assertEqual(long_cells, [])


class SettingsTest(unittest.TestCase):
    def test_every_key_of_the_settings_table_says_what_it_does(self):
        keys = re.findall(r'\.key = "([^"]+)"', read(os.path.join(ROOT, "core", "types", "UTL_settings_table.cpp")))
        self.assertTrue(keys, "no key found in the settings table")
        described = {}
        for line in without_code_blocks(read(os.path.join(ROOT, "docs", "settings.md"))).splitlines():
            if not line.startswith("| `"):
                continue
            cells = row_cells(line)
            described[re.match(r"`([^`]+)`", cells[0]).group(1)] = cells[-1] if len(cells) > 1 else ""
        self.assertEqual([k for k in keys if not described.get(k)], [])


class UiScriptLinesTest(unittest.TestCase):
    def test_the_test_shell_document_names_every_line_the_runner_takes(self):
        runner = read(os.path.join(ROOT, "tests", "ui", "run_ui_script.sh"))
        code = "\n".join(line for line in runner.splitlines() if not line.lstrip().startswith("#"))
        taken = set(re.findall(r"[\"'^]#> ([a-z_]+)", code))
        self.assertIn("serve", taken)
        # A line break inside a backticked name is a blank to the reader.
        doc = " ".join(read(os.path.join(ROOT, "docs", "test-shell.md")).split())
        self.assertEqual(sorted(n for n in taken if f"`#> {n}" not in doc), [])


class OptionsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, timeout=120, check=True)
        cls.help = help_entries(out.stdout)
        cls.table = section(read(os.path.join(ROOT, "README.md")), "Main options")

    def test_the_readmes_options_are_the_programs(self):
        rows = [r for r in self.table.splitlines() if r.startswith("| `")]
        self.assertTrue(rows, "the README has no table of main options")
        unknown = []
        for row in rows:
            for option in re.findall(r"`(-{1,2}\w+:?)", row.split(" | ")[0]):
                if option not in self.help:
                    unknown.append(option)
        self.assertEqual(unknown, [])

    def test_a_default_the_readme_gives_is_the_one_help_gives(self):
        wrong = []
        for row in self.table.splitlines():
            options = re.findall(r"`(-{1,2}\w+:?)", row.split(" | ")[0])
            for number in re.findall(r"default (\d+)", row):
                if not any(re.search(rf"default {number}\b", self.help.get(o, "")) for o in options):
                    wrong.append(f"{options}: default {number}")
            for number in re.findall(r"(\d+) at most in all", row):
                if not any(re.search(rf"\b{number} connections at most in all", self.help.get(o, "")) for o in options):
                    wrong.append(f"{options}: {number} at most in all")
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: docs_test.py PROGRAM")
    PROGRAM = sys.argv.pop(1)
    unittest.main()
