#!/usr/bin/env python3
"""Compiles, for syntax only, each test source that a unity build compiles after another.

A build with TALVOR_UNITY_BUILD compiles the sources of a test binary as one file
(tests/CMakeLists.txt), so a source there sees what the sources before it include and declare,
and one that forgot an include of its own still compiles. Built on its own, as the README's build
of one test makes it, it does not. The first source of each group compiles as if alone, so only
the others are checked here, each with the command that a build without groups gives it.

Each check runs through ccache when it is on the PATH, as the builds' compiles do: ccache keeps
a syntax-only compile's result and its warnings like an object's, so a run whose sources and
headers did not change replays the checks instead of compiling them again (what the README's
build of one test would print included). A check that fails is not kept and runs again.

Usage: check_sources_alone.py UNITY_BUILD_DIR ALONE_BUILD_DIR [--jobs N]

UNITY_BUILD_DIR holds the group files (NAME_group.cpp); ALONE_BUILD_DIR is a configured build
without groups, whose compile_commands.json gives each source's command. A source fails on an
error or a warning; every failure is printed, and the exit status is 1 if any failed.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^#include "([^"]+)"\s*$')


def grouped_after_first(unity_build, root):
    """The sources that a group compiles after its first, as absolute paths."""
    sources = []
    for folder, _, files in os.walk(os.path.join(unity_build, "tests")):
        for name in sorted(files):
            if not name.endswith("_group.cpp"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as group:
                included = [m.group(1) for m in map(INCLUDE.match, group) if m]
            sources += [os.path.join(root, path) for path in included[1:]]
    return sources


def syntax_only(entry, launcher, depfile):
    """The entry's compile command, made to check the source and write no object.

    Under the launcher (ccache) the compiler also lists the headers it read in depfile: ccache's
    depend mode (CCACHE_DEPEND) takes that list instead of running the preprocessor once more on a
    miss, and a later run finds the result by the source and those headers.
    """
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    command = [launcher] if launcher else []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD"):
            command.append(word)
    command.append("-fsyntax-only")
    return command + ["-MD", "-MF", depfile] if launcher else command


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("unity_build")
    parser.add_argument("alone_build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    sources = grouped_after_first(args.unity_build, root)
    if not sources:
        print(f"No test sources compile in groups in {args.unity_build}.", file=sys.stderr)
        return 1
    with open(os.path.join(args.alone_build, "compile_commands.json"), encoding="utf-8") as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    missing = [s for s in sources if os.path.realpath(s) not in entries]
    if missing:
        print(f"{args.alone_build} has no compile command for:", *missing, sep="\n  ", file=sys.stderr)
        return 1

    launcher = shutil.which("ccache")
    depfiles = tempfile.TemporaryDirectory()

    def check(index_and_source):
        index, source = index_and_source
        entry = entries[os.path.realpath(source)]
        command = syntax_only(entry, launcher, os.path.join(depfiles.name, f"{index}.d"))
        done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
        return source, done.returncode, done.stderr

    failed = 0
    with depfiles, concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, status, errors in pool.map(check, enumerate(sources)):
            if status != 0 or "warning:" in errors:
                failed += 1
                print(f"-- {os.path.relpath(source, root)} does not compile on its own:\n{errors}")
    if failed:
        print(f"{failed} of {len(sources)} test sources do not compile on their own (above).")
        return 1
    print(f"{len(sources)} test sources compiled on their own.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
