#!/usr/bin/env python3
"""Fails when an include points the wrong way between the program's layers.

Every include of ours carries its path from the repository root; the folder of the including file
and the folder of the included one name their layers, and the included layer must be the same
layer or one the table below allows. System headers of a few libraries are kept to the one layer
that wraps them. Tests, tools, benchmarks and fuzz targets sit above every layer.
"""
import os
import re
import subprocess
import sys

# Folder prefixes, most specific first, and their layers.
FOLDERS = [
    ("app/Installer-f/ins_tasks/", "engine"),
    ("app/Installer-f/utils/", "engine"),
    ("app/Installer-f/texts/", "screens"),
    ("app/Installer-f/map/", "screens"),
    ("app/Installer-f/wizard/", "screens"),
    ("app/Installer-f/dialogs/", "screens"),
    ("app/Installer-f/screens/", "screens"),
    ("app/Installer-f/steps/", "screens"),
    ("app/Installer-f/wizards/", "screens"),
    ("app/Installer-f/", "program"),
    ("core/installer/", "engine"),
    ("core/types/", "core"),
    ("core/thread/", "core"),
    ("core/sockets/", "core"),
    ("core/files/", "core"),
    ("translation/", "translation"),
    ("messaging/", "messaging"),
    ("platform/", "platform"),
    ("core/OGL/", "graphics"),
    ("core/TEX/", "graphics"),
    ("core/GUI/", "widgets"),
    ("core/ui/", "shell"),
    ("analytics/", "analytics"),
    ("core/CLI/", "testshell"),
    ("core/testing/", "testshell"),
    ("tests/", "top"),
    ("tools/", "top"),
    ("bench/", "top"),
    ("fuzz/", "top"),
]

BASE = {"core", "translation", "messaging"}
# What each layer may include besides itself.
ALLOWED = {
    "core": set(),
    "translation": {"core"},
    "messaging": {"core", "translation"},
    "engine": BASE,
    "platform": BASE,
    "graphics": BASE | {"platform"},
    "widgets": BASE | {"platform", "graphics"},
    "shell": BASE | {"platform", "graphics", "widgets"},
    "analytics": BASE | {"platform", "graphics", "widgets", "shell"},
    "testshell": BASE | {"platform", "graphics", "widgets", "shell"},
    "screens": BASE | {"engine", "platform", "graphics", "widgets", "shell", "analytics", "testshell"},
    "program": BASE | {"engine", "platform", "graphics", "widgets", "shell", "analytics", "testshell", "screens"},
}

# Inside a layer, folders that stand in an order of their own, lowest first: a folder may include
# its own files and those of the folders in the rows before its own, never those of its row or a
# later one. In the screens library the texts, the world map and the wizard types are at the
# bottom; the dialogs ask their questions for the screens, the steps and the wizards, and so never
# reach any of them.
PARTS = {
    "screens": [
        {"app/Installer-f/texts/", "app/Installer-f/map/"},
        {"app/Installer-f/wizard/"},
        {"app/Installer-f/dialogs/"},
        {"app/Installer-f/screens/"},
        {"app/Installer-f/steps/"},
        {"app/Installer-f/wizards/"},
    ],
}

# System headers that only one layer may use: (pattern, layers allowed).
WRAPPED = [
    (re.compile(r"^<SDL"), {"platform"}, "SDL"),
    (re.compile(r"^<X11/"), {"platform"}, "Xlib"),
    (re.compile(r"^<curl/"), {"core/sockets/"}, "libcurl"),
    (re.compile(r"^<dbus/"), {"platform"}, "D-Bus"),
    (re.compile(r"^<(GL/|GLES|EGL/|KHR/)"), {"platform", "graphics"}, "OpenGL"),
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s+(["<][^">]+[">])', re.M)


def layer_of(path):
    for prefix, layer in FOLDERS:
        if path.startswith(prefix):
            return layer
    return None


def part_of(path, layer):
    """The folder of a layer's ordered folders that holds path, and its row; (None, None) else."""
    for row, folders in enumerate(PARTS.get(layer, [])):
        for folder in folders:
            if path.startswith(folder):
                return folder, row
    return None, None


def check(root, files):
    problems = []
    for path in files:
        source_layer = layer_of(path)
        if source_layer is None:
            continue
        try:
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        except OSError:
            continue
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path}:{line}"
            if target.startswith('"'):
                name = target[1:-1]
                if "/" not in name:
                    problems.append(f'{where}: include "{name}" without its path from the repository root')
                    continue
                target_layer = layer_of(name)
                if target_layer is None:
                    problems.append(f'{where}: "{name}" is in no layer')
                elif source_layer == "top":
                    continue
                elif target_layer == source_layer:
                    source_part, source_row = part_of(path, source_layer)
                    target_part, target_row = part_of(name, source_layer)
                    if source_part is None or target_part is None or source_part == target_part:
                        continue
                    if target_row >= source_row:
                        lower, upper = target_part.rstrip("/"), source_part.rstrip("/")
                        problems.append(f'{where}: in the {source_layer} layer, {upper} may not include "{name}" '
                                        f'({lower} is not below {upper})')
                elif target_layer == "top":
                    problems.append(f'{where}: the {source_layer} layer includes "{name}" from tests or tools')
                elif target_layer not in ALLOWED[source_layer]:
                    problems.append(f'{where}: the {source_layer} layer may not include "{name}" ({target_layer})')
            elif source_layer != "top":
                for pattern, allowed, library in WRAPPED:
                    if pattern.match(target) and source_layer not in allowed and not any(
                            path.startswith(a) for a in allowed if a.endswith("/")):
                        problems.append(f"{where}: {library} ({target}) belongs to {', '.join(sorted(allowed))} only")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "*.h", "*.cpp"],
                           cwd=root, capture_output=True, text=True, check=True).stdout.split()
    problems = check(root, files)
    for p in problems:
        print(p)
    if problems:
        print(f"Layer check: {len(problems)} include(s) point the wrong way.")
        return 1
    print(f"Layer check: {len(files)} files, every include follows the layers.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
