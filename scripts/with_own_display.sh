#!/bin/sh
# Runs a command on a virtual X display of its own and stops the display afterwards; exits with
# the command's status.
#
#   with_own_display.sh COMMAND [ARGS...]
#
# Xvfb picks a free display number itself (-displayfd), so several of these may start side by
# side without racing for one number as "xvfb-run -a" does.
set -u
folder=$(mktemp -d "${TMPDIR:-/tmp}/talvor-display.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$folder/number" 2> "$folder/xvfb.log" &
server=$!
stop() {
    kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$folder"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
for _ in $(seq 200); do
    [ -s "$folder/number" ] && break
    sleep 0.05
done
if [ ! -s "$folder/number" ]; then
    echo "with_own_display: the virtual display did not start:" >&2
    cat "$folder/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$folder/number")"
export DISPLAY
"$@"
