#!/bin/sh
# Runs one UI script through the program as a user's first start would: a fresh home and data
# folder, the script's own working folder (screenshots land in its "Output/").
#
#   run_ui_script.sh PROGRAM SCRIPT [NAME=PATH ...]
#
# Lines of the script that start with "#>" tell the runner more:
#   #> run NAME ARGS...       run the program NAME (one of the NAME=PATH given) with ARGS
#                             instead of PROGRAM (words split at blanks, no quoting)
#   #> status N               the exit status the run must end with (default 0)
#   #> file NAME TEXT         NAME must exist and `file` must describe it with TEXT; a NAME
#                             with blanks is written in double quotes
# The run passes when the program ends with the expected status and every promised file is there.
set -u
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
program=$(absolute "$1") || exit 1
script=$(absolute "$2") || exit 1
shift 2
named_programs="$*"

# The program a "#> run" line names, from the NAME=PATH arguments.
program_named() {
    for pair in $named_programs; do
        if [ "${pair%%=*}" = "$1" ]; then
            printf '%s\n' "${pair#*=}"
            return 0
        fi
    done
    return 1
}

run_args=""
want_status=0
while IFS= read -r line; do
    case $line in
    "#> run "*)
        set -- ${line#"#> run "}
        name=$1
        shift
        if ! program=$(program_named "$name"); then
            echo "ui script: no program \"$name\" was given to the runner"
            exit 1
        fi
        run_args="$*"
        ;;
    "#> status "*) want_status=${line#"#> status "} ;;
    esac
done < "$script"

work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-ui.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/run"
cd "$work/run" || exit 1
# shellcheck disable=SC2086 # the run line's words are separate arguments
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work" \
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$program" $run_args --log_path="$work/log.txt" --pref:_cli_port=0 --ui_script="$script"
status=$?
if [ "$status" -ne "$want_status" ]; then
    echo "ui script: the program ended with status $status, expected $want_status; its log:"
    tail -n 40 "$work/log.txt" 2>/dev/null
    exit 1
fi
failed=0
while IFS= read -r line; do
    case $line in
    "#> file \""*)
        rest=${line#"#> file \""}
        name=${rest%%\"*}
        want=${rest#*\" }
        ;;
    "#> file "*)
        rest=${line#"#> file "}
        name=${rest%% *}
        want=${rest#* }
        ;;
    *) continue ;;
    esac
    if [ ! -f "$name" ]; then
        echo "ui script: expected the file $name; it is missing (Output/ holds: $(ls Output 2>/dev/null | tr '\n' ' '))"
        failed=1
    elif ! file -b "$name" | grep -qF -- "$want"; then
        echo "ui script: $name is \"$(file -b "$name")\", expected \"$want\""
        failed=1
    fi
done < "$script"
exit $failed
