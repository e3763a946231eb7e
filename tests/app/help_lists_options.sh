#!/bin/sh
# "--help" lists every option the program reads: each "--name" that the code under the given
# folders asks the command line for must begin a line of the usage text.
#
#   help_lists_options.sh PROGRAM SOURCE_ROOT FOLDER...
set -u
program=$1
root=$2
shift 2
usage=$("$program" --help) || { echo "help: --help ended with status $?"; exit 1; }
cd "$root" || exit 1
options=$(grep -rhoE '(has_option|get_option|option_value)\("--[a-z_]+"' "$@" | sed 's/.*("//; s/"$//' | sort -u)
[ -n "$options" ] || { echo "help: found no options in the sources"; exit 1; }
missing=""
for option in $options; do
    printf '%s\n' "$usage" | grep -qE -- "^$option(\$|[=[ ])" || missing="$missing $option"
done
if [ -n "$missing" ]; then
    echo "help: --help does not list:$missing"
    exit 1
fi
