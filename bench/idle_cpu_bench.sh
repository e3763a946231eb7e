#!/bin/sh
# CPU share of one core while the program idles on its main window, while a plain modal frame is
# up (--hold_modal_frame), while the alert dialog is (--hold_alert) and while the update wizard
# holds its result page (a UI script walks there and waits), in a virtual display with Mesa's
# software renderer.
#
# Usage: bench/idle_cpu_bench.sh [--seconds=N] [PROGRAM]
#
# PROGRAM defaults to build/bench/talvor_installer (a Release build). Each case starts the
# program (its main window opens at 800x600) with its own HOME and XDG folders, lets it settle
# (3 s, or 8 s for the result page), then reads utime + stime of the process from
# /proc/PID/stat at the start and the end of the measured span (20 s by default) and prints the
# CPU seconds per wall second in percent of one core, and the frames the program ran and drew
# (from its log). Needs xvfb-run.
set -eu

seconds=20
program=
for arg in "$@"; do
    case "$arg" in
    --seconds=*) seconds=${arg#--seconds=} ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) program=$arg ;;
    esac
done
[ -n "$program" ] || program=build/bench/talvor_installer
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One case: the measurement runs inside the display's session, so the process is a child here.
# A language is given, so a first start idles on the main window, not on the language question.
measure() {
    name=$1
    settle=$2
    shift 2
    home="$work/$name"
    mkdir -p "$home/Desktop" "$home/config" "$home/data" "$home/tmp"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TMPDIR="$home/tmp" \
        LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
        cd "$HOME"
        "$0" --log_path="$HOME/log.txt" --pref:_lang=0 "$@" \
            >"$HOME/out.txt" 2>&1 &
        pid=$!
        ticks=$(getconf CLK_TCK)
        cpu() { awk "{ print \$14 + \$15 }" /proc/$pid/stat; }
        sleep '"$settle"'
        a=$(cpu)
        t0=$(date +%s.%N)
        sleep '"$seconds"'
        b=$(cpu)
        t1=$(date +%s.%N)
        kill -TERM $pid
        wait $pid || true
        awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
            "BEGIN { printf \"%.1f\", 100 * (b - a) / hz / (t1 - t0) }" >"$HOME/cpu.txt"
    ' "$program" "$@"
    frames=$(sed -n 's/.*Ran \([0-9]*\) frames in \([0-9.]*\) seconds.*/\1 frames in \2 s/p' "$home/log.txt" | tail -1)
    drawn=$(sed -n 's/.*Drew \([0-9]*\) frames;.*/, \1 of them drawn/p' "$home/log.txt" | tail -1)
    printf '%-12s %s %% of one core (%s)\n' "$name" "$(cat "$home/cpu.txt")" "${frames:-frames not logged}${drawn}"
}

# The update wizard's result page: nobody listens where the server list comes from, so the run
# ends on the page that asks to check the connection; the script then only waits.
cat > "$work/result_page.txt" <<'SCRIPT'
I
1000 Version
CLI_SCRIPT
test idle_result_page
wait text "Talvor 11 Web Updater" 20
click "Continue"
wait text "Please check your internet connection and try again" 60
wait 100000
end
quit
SCRIPT

echo "idle CPU at 800x600, ${seconds} s measured after start-up (3 s; 8 s for the result page): $program"
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
measure main 3
measure modal 3 --hold_modal_frame
measure alert 3 --hold_alert
measure result 8 --pref:_lookup_host=127.0.0.1:1 --pref:_cli_port=0 --ui_script="$work/result_page.txt" inst/
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
