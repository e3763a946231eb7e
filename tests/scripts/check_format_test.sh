#!/bin/sh
# scripts/check_format.sh in a small repository of its own: a file the formatter would change
# fails the check, which names it and leaves it alone; --fix formats it, after which the check
# passes; ignored files are not ours; a file outside the repository is refused.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$work/repo
mkdir -p "$repo/scripts" "$repo/src" "$repo/build"
cp "$root/scripts/check_format.sh" "$repo/scripts/"
cp "$root/.clang-format" "$repo/"
printf 'int f(int a) { return a + 1; }\n' >"$repo/src/good.cpp"
printf 'int  g( int a ) {return a;}\n' >"$repo/src/bad.h"
printf 'int  ignored( ) ;\n' >"$repo/build/gen.cpp"
printf 'build/\n' >"$repo/.gitignore"
(cd "$repo" && git init -q . && git add -A)
cp "$repo/src/bad.h" "$work/bad.h.before"

status=0
(cd "$repo/src" && bash ../scripts/check_format.sh) >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "check on an unformatted file: status $status"
grep -q '^src/bad.h: 2 lines differ$' "$work/out" || fail "the check does not name src/bad.h: $(cat "$work/out")"
grep -q 'good.cpp\|gen.cpp' "$work/out" && fail "the check names a formatted or ignored file: $(cat "$work/out")"
grep -q 'Format check: 1 of 2 files differ' "$work/out" || fail "summary: $(cat "$work/out")"
cmp -s "$repo/src/bad.h" "$work/bad.h.before" || fail "the check changed the file"

# A file named from a folder below the root, relative to that folder.
status=0
(cd "$repo/src" && bash ../scripts/check_format.sh good.cpp) >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "check of a formatted file named from src/: status $status: $(cat "$work/out")"

status=0
(cd "$repo" && bash scripts/check_format.sh "$work/bad.h.before") >"$work/out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a file outside the repository: status $status"
grep -q 'not in this repository' "$work/out" || fail "outside file: $(cat "$work/out")"

(cd "$repo" && bash scripts/check_format.sh --fix) >"$work/out" 2>&1 || fail "--fix: $(cat "$work/out")"
grep -q 'Format: 1 of 2 files reformatted, 2 lines changed.' "$work/out" || fail "--fix summary: $(cat "$work/out")"
[ "$(cat "$repo/src/bad.h")" = 'int g(int a) { return a; }' ] || fail "--fix wrote: $(cat "$repo/src/bad.h")"
[ "$(cat "$repo/build/gen.cpp")" = 'int  ignored( ) ;' ] || fail "--fix touched an ignored file"
(cd "$repo" && bash scripts/check_format.sh) >"$work/out" 2>&1 || fail "check after --fix: $(cat "$work/out")"
echo "check_format.sh: check, --fix and refusals as expected"
