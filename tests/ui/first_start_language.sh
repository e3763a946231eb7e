#!/bin/sh
# The first-start language question, and the start after it.
#
#   first_start_language.sh INSTALLER [keys]
#
# Start 1 is a system that names no language and has no preferences yet.
#   keys:    a user answers in an interactive run, with the keyboard alone, through the display
#            server (xdotool): Tab to the first language, Down twice to Deutsch, Return for the
#            default button. The preferences must then hold German ("_lang" 2), and start 2 in the
#            same home must not ask again.
#   (none):  a UI script answers (picks Deutsch, presses "Set Language"). A script's run is an
#            automated one: the preferences stay as they were (no file), and start 2 asks again.
set -u
program=$1
mode=${2:-script}
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-lang.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/run"
cd "$work/run" || exit 1

cat > answer.txt <<'SCRIPT'
I
1000 Version
CLI_SCRIPT
test first_start_language
wait text "Set Language" 20
click "Deutsch"
click "Set Language"
wait text "Was möchten Sie installieren?" 20
expect text "Set Language" hidden
end
quit
SCRIPT
cat > second.txt <<'SCRIPT'
I
1000 Version
CLI_SCRIPT
test second_start
wait frames 10
end
quit
SCRIPT

# Runs the command in place of the shell that calls it: run it in a subshell ("( )", or "&", whose
# $! is then the program itself).
environment() {
    exec env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work" \
        LANG=C LANGUAGE= LC_ALL= LC_MESSAGES= ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
}
start() {
    (environment "$program" --answer_dialogs --log_path="$work/$1.log" --pref:_cli_port=0 --ui_script="$work/run/$1.txt")
}
# Waits up to 30 s for the command to succeed.
await() {
    n=0
    until "$@"; do
        n=$((n + 1))
        [ "$n" -ge 300 ] && return 1
        sleep 0.1
    done
}
asked() { grep -q "No language chosen; asking." "$work/$1.log" 2>/dev/null; }
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$pid")" ]; }

prefs="$work/config/talvor/Talvor Installer.prf"
holds_german() { grep -Eq '^_lang[[:space:]]+2$' "$prefs" 2>/dev/null; }
if [ "$mode" = keys ]; then
    # An interactive run: no script, no option that ends it by itself.
    environment "$program" --log_path="$work/answer.log" &
    pid=$!
    if ! await asked answer || ! await has_window; then
        echo "language: the first start did not ask for the language in a window; its log:"
        tail -n 40 "$work/answer.log"
        kill "$pid" 2>/dev/null
        exit 1
    fi
    window=$(window_of "$pid")
    xdotool windowfocus --sync "$window" && xdotool key --delay 150 Tab Down Down Return
    if ! await holds_german; then
        echo "language: the preferences do not hold German (_lang 2) after the answer:"
        cat "$prefs" 2>/dev/null || echo "(no file $prefs)"
        kill "$pid" 2>/dev/null
        exit 1
    fi
    kill -TERM "$pid"
    wait "$pid"
else
    if ! start answer; then
        echo "language: the first start failed; its log:"
        tail -n 40 "$work/answer.log"
        exit 1
    fi
    if ! asked answer; then
        echo "language: the first start did not ask for the language"
        exit 1
    fi
    if [ -e "$prefs" ]; then
        echo "language: a script's answer wrote the preferences:"
        cat "$prefs"
        exit 1
    fi
fi
if ! start second; then
    echo "language: the second start failed; its log:"
    tail -n 40 "$work/second.log"
    exit 1
fi
if [ "$mode" = keys ] && asked second; then
    echo "language: the second start asked for the language again"
    exit 1
fi
if [ "$mode" != keys ] && ! asked second; then
    echo "language: after a script's answer, the second start did not ask for the language"
    exit 1
fi
