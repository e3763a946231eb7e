#!/bin/sh
# The first-start language question answered by a UI script, and the start after it.
#
#   first_start_language.sh INSTALLER [keys]
#
# Start 1 (a system that names no language, no preferences yet) lets its script answer the
# question: the script picks Deutsch and presses "Set Language" (with "keys", by the keyboard
# alone: Tab to the first language, Down twice to Deutsch, Return for the default button); the
# installer's preferences must then hold German ("_lang" 2). Start 2 in the same home must not
# ask again.
set -u
program=$1
mode=${2:-pointer}
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-lang.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/run"
cd "$work/run" || exit 1

if [ "$mode" = keys ]; then
cat > answer.txt <<'SCRIPT'
I
1000 Version
CLI_SCRIPT
test first_start_language_by_keys
wait text "Set Language" 20
press tab
press down 2
press return
wait text "Was möchten Sie installieren?" 20
expect text "Set Language" hidden
end
quit
SCRIPT
else
cat > answer.txt <<'SCRIPT'
I
1000 Version
CLI_SCRIPT
test first_start_language
wait text "Set Language" 20
click "Deutsch"
click "Set Language"
wait 0.3
expect text "Set Language" hidden
end
quit
SCRIPT
fi
cat > second.txt <<'SCRIPT'
I
1000 Version
CLI_SCRIPT
test second_start
wait 0.3
expect text "Set Language" hidden
end
quit
SCRIPT

start() {
    HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work" \
    LANG=C LANGUAGE= LC_ALL= LC_MESSAGES= ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$program" --answer_dialogs --log_path="$work/$1.log" --pref:_cli_port=0 --ui_script="$work/run/$1.txt"
}

if ! start answer; then
    echo "language: the first start failed; its log:"
    tail -n 40 "$work/answer.log"
    exit 1
fi
if ! grep -q "No language chosen; asking." "$work/answer.log"; then
    echo "language: the first start did not ask for the language"
    exit 1
fi
prefs="$work/config/talvor/Talvor Installer.prf"
if ! grep -Eq '^_lang[[:space:]]+2$' "$prefs" 2>/dev/null; then
    echo "language: the preferences do not hold German (_lang 2) after the answer:"
    cat "$prefs" 2>/dev/null || echo "(no file $prefs)"
    exit 1
fi
if ! start second; then
    echo "language: the second start failed; its log:"
    tail -n 40 "$work/second.log"
    exit 1
fi
if grep -q "No language chosen; asking." "$work/second.log"; then
    echo "language: the second start asked for the language again"
    exit 1
fi
