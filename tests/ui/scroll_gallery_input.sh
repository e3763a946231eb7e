#!/bin/sh
# The wheel and the scroll bar move the gallery's long list the same way when their input comes
# through the window, as the platform delivers it.
#
#   scroll_gallery_input.sh GALLERY
#
# Run 1 dumps the "scroll" page as built; run 2 replays one wheel event of three clicks towards
# the bottom over the list; run 3 clicks the list bar's bottom arrow. Both move the rows up (the
# view down the list): by 150 points for the wheel, by a tenth of the view (67 points) for the arrow.
set -u
. "$(dirname "$0")/gallery_session.sh"
gallery_setup "$1" scroll
mkdir -p Output/interactions
page_args="--page scroll --size 1200x900"

run() {
    gallery_run "$@"
    if grep -q "ERROR" "$work/$1.out"; then
        echo "scroll: the gallery reported an error ($*):"
        tail -n 20 "$work/$1.out"
        exit 1
    fi
}

# The top of the row labelled "2401" in a dump.
row_top() {
    sed -n 's/^ *\[[0-9-]* \([0-9-]*\) [0-9-]* \([0-9-]*\)\] "2401"$/\2/p' "$1" | head -n 1
}

expect_top() {
    got=$(row_top "$1")
    if [ "$got" != "$2" ]; then
        echo "scroll: after $3 the row \"2401\" has its top at '$got', not $2"
        exit 1
    fi
}

run built.log --frames 2 --dump built.txt
expect_top built.txt 728 "building the page"

# Source 3 is the main window; type 3 a wheel event: x, y (window pixels), axis, clicks.
printf 'I\n1 Version\n3 3 3 4 (300 500 0 -3)\n' > Output/interactions/wheel.ixn
printf 'I\n1000 Version\nCLI_SCRIPT\nreplay wheel.ixn\nquit\n' > replay.txt
run wheel.log --pref:_cli_port=0 --ui_script=replay.txt --dump wheel.txt
expect_top wheel.txt 878 "three wheel clicks"

run arrow.log --click 620,838 --frames 6 --dump arrow.txt
expect_top arrow.txt 795 "a click on the bottom arrow"
exit 0
