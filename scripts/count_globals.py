#!/usr/bin/env python3
"""Counts the mutable globals of our own code in a build: variables at namespace scope (class
statics included) that are not const, and static variables inside functions.

    scripts/count_globals.py [BUILD_DIR] [--list] [--by-file]

It reads the object files of the build (default build/release-tests, CI's Release build) with `objdump -t -C` and keeps the
objects in writable data sections (.data, .bss and their thread-local forms; not .rodata nor
.data.rel.ro, where constant-initialised consts live) of the sources under core/, app/,
platform/, messaging/, translation/ and analytics/. Left out: what the compiler makes (vtables,
typeinfo, guard variables, string literals, sanitizer symbols), the standard library's own, and
const objects initialised at start-up (they sit in .bss beside the mutable ones, so their
definition decides: in the object's own source, and for a global symbol also in our headers). A variable that several objects hold (an inline variable, a
static in an inline function, a static member of a class template) counts once.
"""
import functools
import os
import re
import subprocess
import sys

OWN_FOLDERS = ("core/", "app/", "platform/", "messaging/", "translation/", "analytics/")
WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")
READ_ONLY = re.compile(r"^\.data\.rel\.ro(\.|$)")
COMPILER_MADE = re.compile(
    r"^(vtable for |typeinfo |typeinfo name for |VTT for |construction vtable |guard variable for |"
    r"__asan|__odr_asan|___asan|__ubsan|__sancov|__gcov|__emutls|_GLOBAL__|\.L|\.str|DW\.ref\.|"
    r"std::|__gnu_cxx::|__pstl::)"
)
# "ADDRESS FLAGS SECTION<tab>SIZE NAME"; the flags are seven columns, "O" marks an object.
SYMBOL_LINE = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ (?:\.hidden )?(.*)$")
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def own_source(object_path):
    """The repository path of the source an object file was built from, or None."""
    marker = object_path.find(".dir/")
    if marker < 0 or not object_path.endswith(".o"):
        return None
    source = object_path[marker + len(".dir/"):-len(".o")]
    return source if source.startswith(OWN_FOLDERS) else None


def writable_objects(object_path):
    """(binding, name) of each object the file defines in a writable section; binding "l" local."""
    out = subprocess.run(["objdump", "-t", "-C", object_path], capture_output=True, text=True, check=True)
    for line in out.stdout.splitlines():
        m = SYMBOL_LINE.match(line)
        if not m or "O" not in m.group(1):
            continue
        section = m.group(2)
        if WRITABLE.match(section) and not READ_ONLY.match(section):
            yield ("l" if m.group(1)[0] == "l" else "g"), m.group(3)


@functools.lru_cache(maxsize=None)
def read_text(path):
    with open(path, encoding="utf-8") as fh:
        return fh.read()


def own_headers_text():
    """Every header of ours: an inline variable or a class's static member may be defined in one."""
    parts = []
    for folder in OWN_FOLDERS:
        for root, _, files in os.walk(os.path.join(REPO, folder)):
            parts.extend(read_text(os.path.join(root, f)) for f in sorted(files) if f.endswith(".h"))
    return "\n".join(parts)


def defined_const(name, text):
    """Whether the variable (at namespace scope or static in a function) is defined const in the
    text. A const reference of the same name holds nothing, and a pointer to const is itself
    mutable unless the pointer is const too."""
    plain = re.escape(name.rsplit("::", 1)[-1].split("[")[0])
    definition = re.compile(r"^[^/\n(]*?\b(const|constexpr)\b([^;(=\n]*)\b" + plain + r"\b\s*(=|\{|\(|;|\[)", re.M)
    for m in definition.finditer(text):
        # The declarator's own marks, not those inside template arguments (map<int, const char*>).
        between = without_template_arguments(m.group(2))
        if "&" in between:
            continue
        if m.group(1) == "constexpr" or "*" not in between or re.search(r"\*\s*const\s*$", between):
            return True
    return False


def without_template_arguments(name):
    """The name with its template argument lists taken out: a static member of a class template
    is one variable in the source, however many instances the build makes."""
    out, depth = [], 0
    for ch in name:
        if ch == "<":
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


class GroupedBuild(Exception):
    """The build compiles several sources into one object, which names none of them."""


def count(build_dir):
    found = {}  # key -> (source, name)
    sources_seen = set()
    headers = own_headers_text()
    const_cache = {}
    for root, _, files in sorted(os.walk(build_dir)):
        for f in sorted(files):
            path = os.path.join(root, f)
            if "/Unity/" in path and path.endswith(".o"):
                raise GroupedBuild(path)
            source = own_source(path)
            # A source built into two targets is counted once.
            if not source or source in sources_seen:
                continue
            sources_seen.add(source)
            for binding, full_name in writable_objects(path):
                name = without_template_arguments(full_name)
                if COMPILER_MADE.search(name):
                    continue
                # A local symbol is its object's own, defined in its source; a global or weak one
                # is one variable, defined in its source or in a header.
                key = (source, name) if binding == "l" else name
                if key not in const_cache:
                    own = read_text(os.path.join(REPO, source))
                    const_cache[key] = defined_const(name, own if binding == "l" else own + "\n" + headers)
                if const_cache[key]:
                    continue
                found.setdefault(key, (source, name))
    return sorted(found.values())


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build_dir = args[0] if args else os.path.join(REPO, "build", "release-tests")
    if not os.path.isdir(build_dir):
        sys.exit(f"count_globals: no build folder {build_dir}")
    try:
        found = count(build_dir)
    except GroupedBuild as grouped:
        sys.exit(f"count_globals: {build_dir} compiles sources together (TALVOR_UNITY_BUILD; {grouped}), so its "
                 "objects do not say whose globals they hold: count a build without it, as build/release-tests")
    if "--list" in sys.argv:
        for source, name in found:
            print(f"{source}: {name}")
    if "--by-file" in sys.argv:
        per_file = {}
        for source, _ in found:
            per_file[source] = per_file.get(source, 0) + 1
        for source, n in sorted(per_file.items(), key=lambda item: -item[1]):
            print(f"{n:5d} {source}")
    print(len(found))


if __name__ == "__main__":
    main()
