#!/bin/sh
# The UI-script runner's checks that hold for every script: usage-analytics hits reach only the
# runner's own collector and must match the script's "#> analytics N" (none without it), and the
# program's temporary folder must be empty when it ends; each next start ("#> then") must end as
# its own script expects, and keep what that script says it keeps.
#
#   runner_checks.sh RUNNER DEMO_SERVER
#
# A stand-in program plays each case: it reads what to do from its script's "stub" lines (send
# N hits to the analytics address it was given, leave a file in its temporary folder).
set -u
runner=$1
demo_server=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-runner.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

cat > "$work/stub.sh" <<'STUB'
#!/bin/sh
url="" script="" deadline="" log=""
for a in "$@"; do
    case $a in
    --pref:_analytics_url=*) url=${a#--pref:_analytics_url=} ;;
    --pref:_cli_script_deadline=*) deadline=${a#--pref:_cli_script_deadline=} ;;
    --ui_script=*) script=${a#--ui_script=} ;;
    --log_path=*) log=${a#--log_path=} ;;
    esac
done
# A line of the program's log: "stub log TEXT".
sed -n 's/^stub log //p' "$script" >> "${log:-/dev/null}"
# Every run is told its deadline.
[ "${deadline:-0}" -ge 1 ] || exit 5
hits=$(sed -n 's/^stub hits //p' "$script")
i=0
while [ "$i" -lt "${hits:-0}" ]; do
    curl -s -o /dev/null -d "v=1&t=event" "$url" || exit 3
    i=$((i + 1))
done
# The script's commands as the program read them must be those of FILE: "stub reads_as FILE".
expected=$(sed -n 's/^stub reads_as //p' "$script")
if [ -n "$expected" ]; then grep -v -e '^#' -e '^stub ' "$script" | diff "$expected" - || exit 7; fi
# A user's or the program's change to a file: "stub write FILE TEXT".
sed -n 's/^stub write //p' "$script" | while read -r file text; do printf '%s' "$text" > "$file"; done
if grep -q '^stub leave$' "$script"; then
    mkdir -p "$TMPDIR/talvor-left" && : > "$TMPDIR/talvor-left/part.tmp"
fi
if grep -q '^stub shot$' "$script"; then
    mkdir -p Output && : > Output/first.png && sleep 1 && : > "Output/Expected text.png"
fi
# A program that hangs past its deadline.
if grep -q '^stub hang$' "$script"; then exec sleep 600; fi
code=$(sed -n 's/^stub status //p' "$script")
exit "${code:-0}"
STUB
chmod +x "$work/stub.sh"

failed=0
tour=""
# Each case: its name, the outcome (pass or fail), a message the runner must print ("" for
# none), then the script's lines.
check() {
    name=$1 want=$2 message=$3
    shift 3
    printf '%s\n' "$@" > "$work/$name.txt"
    # The runner's own folders (kept when a run fails) go into this check's folder.
    # shellcheck disable=SC2086 # a tour case's one extra NAME=VALUE word, or none
    out=$(TMPDIR="$work" sh "$runner" "$work/stub.sh" "$work/$name.txt" "demo_server=$demo_server" ${tour:+"tour=$tour"} 2>&1)
    status=$?
    if [ "$want" = pass ] && [ "$status" -ne 0 ]; then
        echo "runner checks: case $name should pass; it failed with: $out"
        failed=1
    elif [ "$want" = fail ] && [ "$status" -eq 0 ]; then
        echo "runner checks: case $name should fail; it passed"
        failed=1
    fi
    if [ -n "$message" ] && ! printf '%s\n' "$out" | grep -qF -- "$message"; then
        echo "runner checks: case $name should say \"$message\"; it said: $out"
        failed=1
    fi
}

check quiet pass "" "# nothing sent, nothing left"
check unexpected_hit fail "1 usage-analytics hits reached the collector, expected 0" "stub hits 1"
check declared_hits pass "" "#> analytics 2" "stub hits 2"
check missing_hit fail "0 usage-analytics hits reached the collector, expected 1" "#> analytics 1"
check too_many_hits fail "3 usage-analytics hits reached the collector, expected 2" "#> analytics 2" "stub hits 3"
check left_behind fail "./talvor-left/part.tmp" "stub leave"
# "#> then": a next start that fails fails the run.
printf '%s\n' "# a good next start" > "$work/next_good.txt"
printf '%s\n' "stub status 1" > "$work/next_bad.txt"
check next_start_passes pass "" "#> then next_good.txt"
check next_start_fails fail "the next start ($work/next_bad.txt) ended with status 1" "#> then next_bad.txt"
# Several next starts run in order, each against the status its own script expects; what a next
# start's script keeps must keep its bytes through it (files may join).
printf '%s\n' "#> status 1" "stub status 1" > "$work/next_stopped.txt"
check next_starts_in_order pass "" "#> then next_good.txt" "#> then next_stopped.txt"
check next_starts_first_fails fail "the next start ($work/next_bad.txt) ended with status 1" \
    "#> then next_bad.txt" "#> then next_good.txt"
printf '%s\n' "#> modify keep/mine.txt mine" "#> kept keep" "stub write keep/new.txt new" > "$work/next_adds.txt"
printf '%s\n' "#> modify keep/mine.txt mine" "#> kept keep" "stub write keep/mine.txt lost" > "$work/next_changes.txt"
check next_start_keeps pass "" "#> folder keep" "#> then next_adds.txt"
check next_start_changes fail "did not keep keep as it was" "#> folder keep" "#> then next_changes.txt"
# A next start's "#> log" is looked for in its own log.
printf '%s\n' "#> log The update was stopped" "stub log The update was stopped" > "$work/next_logs.txt"
printf '%s\n' "#> log The update was stopped" > "$work/next_silent.txt"
check next_start_logs pass "" "#> then next_logs.txt"
check next_start_log_missing fail "the next start's log ($work/next_silent.txt) should hold" "stub log The update was stopped" \
    "#> then next_silent.txt"
# Tours: the run's language and size fill in the script's words, in "#>" lines too; a text the
# language's file does not translate fails the run before the program starts.
tour=de:2x600
check tour_words pass "" "#> analytics {width}" "stub hits {width}"
check tour_translated pass "" "# {{Continue}} {lang} {size} {height}"
check tour_untranslated fail 'no de text for "A text nobody translated" (line 2)' "# fine" "# {{A text nobody translated}}"
check tour_page_checked pass "" "screenshot page" "expect page clear"
check tour_page_unchecked fail 'tour_page_unchecked.txt:2: a tour checks each page it shoots' "# fine" "screenshot page" \
    "click \"Continue\""
check tour_last_page_unchecked fail '"expect page clear" goes after the screenshot' "screenshot page"
# With two sizes, each page is shot and checked at the first, then again once the window has
# the second, and the flow goes on at the first.
tour=de:2x600,3x700
printf '%s\n' "screenshot shot_2" "expect page clear" "window size 3 700" "screenshot shot_3" "expect page clear" \
    "window size 2 600" "click \"Weiter\"" > "$work/both_sizes.txt"
check tour_both_sizes pass "" "stub reads_as $work/both_sizes.txt" "screenshot shot_{width}" "expect page clear" \
    "click \"{{Continue}}\""
tour=xx:800x600
check tour_unknown_language fail 'no tour language "xx"' "# fine"
tour=""
# A failed run keeps its folder and names its newest screenshot; a passing one leaves nothing.
check kept_on_failure fail "its last screenshot: $work/talvor-ui." "stub shot" "stub status 1"
if ! printf '%s\n' "$out" | grep -q 'its last screenshot: .*/run/Output/Expected text\.png$'; then
    echo "runner checks: case kept_on_failure should name the newest screenshot; it said: $out"
    failed=1
fi
kept=$(printf '%s\n' "$out" | sed -n "s/^ui script: the run's folder is kept: //p")
if [ -z "$kept" ] || [ ! -d "$kept/run/Output" ]; then
    echo "runner checks: case kept_on_failure should keep its folder; it said: $out"
    failed=1
fi
check removed_on_success pass "" "stub shot"
if printf '%s\n' "$out" | grep -q "folder is kept"; then
    echo "runner checks: case removed_on_success should not keep its folder; it said: $out"
    failed=1
fi
# A program that hangs is stopped below ctest's limit, with the runner's word for it.
UI_SCRIPT_TIMEOUT=26
export UI_SCRIPT_TIMEOUT
check overdue fail "the program did not end within" "stub hang"
unset UI_SCRIPT_TIMEOUT
exit $failed
