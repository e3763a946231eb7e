#!/bin/sh
# "--help" lists every option the program reads: each "--name" that the code under the given
# folders asks the command line for must begin a line of the usage text. And it promises nothing
# the program does not do: an option it lists that no code names must say that it is kept for
# compatibility and does nothing.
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
# Each listed option with the text that follows it up to the next option.
listed=$(printf '%s\n' "$usage" | sed -n 's/^\(--[a-z_]*:\{0,1\}\).*/\1/p' | sort -u)
promising=""
for option in $listed; do
    grep -rqF --include='*.cpp' --include='*.h' --exclude=UTL_settings_table.cpp -- "\"$option" "$@" && continue
    help=$(printf '%s\n' "$usage" | awk -v o="$option" '
        index($0, o) == 1 && (length($0) == length(o) || substr($0, length(o) + 1, 1) ~ /[=[ <]/ || o ~ /:$/) { on = 1; print; next }
        /^-/ { on = 0 }
        on && /^    / { print }')
    printf '%s\n' "$help" | grep -q "Kept for compatibility" || promising="$promising $option"
done
if [ -n "$promising" ]; then
    echo "help: --help says these do something, but no code reads them:$promising"
    exit 1
fi
