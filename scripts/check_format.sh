#!/usr/bin/env bash
# Checks that our C++ files are formatted as .clang-format says (Debian 12's clang-format).
#
#   check_format.sh [FILE...]         fails when a file differs from its formatted text, and
#                                     shows how (a unified diff, the first 300 lines)
#   check_format.sh --fix [FILE...]   formats the files in place and says how many lines changed
#
# Without FILEs: every .h and .cpp file that git tracks or would track (ignored files are left
# out, as are other languages). A formatter of another major version formats differently, so the
# check names the version it ran with when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }
fix=0
files=()
for arg in "$@"; do
  case $arg in
  --fix) fix=1 ;;
  -h | --help) usage; exit 0 ;;
  -*) echo "check_format.sh: unknown option $arg" >&2; usage >&2; exit 2 ;;
  *) files+=("$arg") ;;
  esac
done

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "check_format.sh: clang-format is missing; scripts/install_deps.sh test installs it." >&2
  exit 2
fi
# Named files: paths from the repository root (they were relative to the caller's folder); a file
# outside the repository is refused.
for i in "${!files[@]}"; do
  f=${files[$i]}
  if [ ! -f "$f" ]; then echo "check_format.sh: no such file: $f" >&2; exit 2; fi
  f=$(realpath --relative-to="$root" -- "$f")
  case $f in ../* | /*) echo "check_format.sh: not in this repository: ${files[$i]}" >&2; exit 2 ;; esac
  files[$i]=$f
done
cd "$root"
if ((${#files[@]} == 0)); then
  mapfile -d '' -t files < <(git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp')
fi
if ((${#files[@]} == 0)); then echo "Format check: no files."; exit 0; fi

# The files are copied twice under their paths into a work folder, "a" as they are and "b"
# formatted in batches (one formatter start per 40 files); one diff of the two then says which
# differ and by how many lines (those it marks - or +).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/a"
printf '%s\0' "${files[@]}" | xargs -0 cp --parents -t "$work/a" --
cp -r "$work/a" "$work/b"
if ! (cd "$work/b" && printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P "$(nproc)" "$formatter" -i --style="file:$OLDPWD/.clang-format") 2>"$work/errors"; then
  echo "check_format.sh: clang-format failed:" >&2
  cat "$work/errors" >&2
  exit 2
fi
(cd "$work" && diff -ru a b) >"$work/diff" || true
# "LINES<TAB>FILE" for each file that differs.
awk '/^--- a\// {sub(/^--- a\//, ""); sub(/\t.*/, ""); f = $0; next}
     /^\+\+\+ b\// {next}
     /^[-+]/ {n[f]++}
     END {for (f in n) printf "%d\t%s\n", n[f], f}' "$work/diff" | sort -t $'\t' -k 2 >"$work/result"

read -r count lines < <(awk -F '\t' '{n++; l += $1} END {print n + 0, l + 0}' "$work/result")
if [ "$fix" -eq 1 ]; then
  if [ "$count" -gt 0 ]; then
    cut -f 2 "$work/result" | tr '\n' '\0' | (cd "$work/b" && xargs -0 cp --parents -t "$OLDPWD" --)
    cut -f 2 "$work/result" | sed 's/^/formatted /'
  fi
  echo "Format: $count of ${#files[@]} files reformatted, $lines lines changed."
  exit 0
fi

if [ "$count" -eq 0 ]; then
  echo "Format check: ${#files[@]} files, every one formatted as .clang-format says."
  exit 0
fi
head -n 300 "$work/diff"
echo
awk -F '\t' '{printf "%s: %s lines differ\n", $2, $1}' "$work/result"
echo "Format check: $count of ${#files[@]} files differ from .clang-format in $lines lines ($("$formatter" --version))."
echo "scripts/check_format.sh --fix formats them."
exit 1
