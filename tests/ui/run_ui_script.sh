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
#   #> fails                  the script's own expectations fail on purpose; without it, a failed
#                             expectation fails the run even where status 1 is expected
#   #> file NAME TEXT         NAME must exist and `file` must describe it with TEXT; a NAME
#                             with blanks is written in double quotes
#   #> serve sample           serves a sample release (the project's test server, on a free
#                             loopback port) and points the lookup host at it
#   #> stall PATH             the sample server sends PATH's headers and then nothing (a
#                             "#> then" start gets PATH whole: the stalls are lifted before it)
#   #> busy PATH              the sample server answers PATH, a second late, with 503 and
#                             "Retry-After: 120" (lifted as the stalls are)
#   #> release ARGS           more options for the sample release's writer (words split at blanks)
#   #> serve closed           points the lookup host at a loopback port where nobody listens
#   #> arg TEXT               one more program argument (blanks included); one line each
#   #> remove PATH            removes a file before the run (the served release is "../release/")
#   #> preinstall FOLDER      installs the served release into FOLDER first, without a window,
#                             which registers it; one line a folder, installed in their order
#   #> forget FOLDER          then takes FOLDER off the known installations (a copy the
#                             installer has not met)
#   #> other_installer FOLDER another installer works in FOLDER during the run: started without
#                             a window after the preinstalls, waited for until its log says it
#                             began installing (a "#> stall" keeps it at work), and stopped when
#                             the runs have ended
#   #> given_up_run N FOLDER when TEXT  another run began a new installation in FOLDER before
#                             the program starts (it made the folder, marked it and wrote the first
#                             N files of the served release that every installation gets) and,
#                             once the log holds TEXT, gives up: FOLDER goes again, before the other
#                             events that TEXT starts (a pointer_click on a "locate" line)
#   #> other_install FOLDER when TEXT  once the log holds TEXT, another installer (without a
#                             window, the same user's) installs the served release into FOLDER to
#                             its end, before the other events that TEXT starts; one that does not
#                             end with status 0 fails the run
#   #> make_again FOLDER when TEXT  once the log holds TEXT, FOLDER is renamed to "FOLDER.moved"
#                             and made again with a letter of the user's ("letter.txt", "Dear
#                             Sir"), as another process may; before the other events TEXT starts
#   #> letter FOLDER when TEXT  once the log holds TEXT, a letter of the user's ("letter.txt",
#                             "Dear Sir") is saved into FOLDER, as another process may; before the
#                             other events TEXT starts
#   #> hold_lock FILE         a process of its own holds an exclusive flock on FILE (relative to
#                             the run's working folder; made when missing) from before the run
#                             until the runs have ended, as a stopped installer would
#   #> lock_free FILE when TEXT  once the program's log holds TEXT, a process of its own takes an
#                             exclusive flock on FILE (as another installer would) and lets it go,
#                             before the other events that TEXT starts; the run fails when the
#                             lock stays held for 30 s, and when it ended before the log held TEXT
#   #> seize FILE when TEXT   once the program's log holds TEXT, a process of its own takes an
#                             exclusive flock on FILE and holds it until the runs have ended, as
#                             another installer that stopped while changing the list would; before
#                             the other events that TEXT starts (not with "#> hold_lock")
#   #> modify FILE TEXT       then writes TEXT into FILE (a user's change); a FILE with blanks
#                             is written in double quotes
#   #> tamper PATH            after the preinstalls, every served directory (and every fake disc's)
#                             lists PATH as well (unchecked), as a tampered server's would; one
#                             line a path
#   #> unchanged PATH         PATH (a file, or a folder and everything in it) must end the run
#                             with the bytes it had before it
#   #> gone FILE              FILE must be missing when the run ends
#   #> lines FILE N           FILE must hold exactly N lines; a program the run started may still
#                             be writing it, so the runner waits up to 20 s for the N-th line
#   #> discs N [K]            writes the sample release (the served one, if any) with N fake
#                             discs ("../release/discs/disc1/" and on) and gives the program a
#                             mount table of its own ("../mounts.txt", through --mounts_file) with
#                             disc K mounted (1 when not given; 0: no disc in the drive)
#   #> insert_disc K when TEXT  once the program's log holds TEXT, adds disc K's mount line to
#                             that table, as a drive does when the disc goes in; a run that ends
#                             before it did fails
#   #> take_out_disc K when TEXT  once the log holds TEXT, takes disc K out: its mount line goes
#                             and so do its files (the folder moves aside until an insert_disc K);
#                             a run that ends before it did fails
#   #> pointer_click "TEXT"   once the program's log holds the line that the shell's
#                             `locate "TEXT"` prints ("Located "TEXT" at X Y"), clicks there with
#                             the pointer through the display server (xdotool), as a user does:
#                             the program gets the button's press and release as window events; a
#                             run that ends before it did fails
#   #> pointer_rest "TEXT"    the same without the click: the pointer moves there and rests, as a
#                             user's does before a help tip comes
#   #> close_window when TEXT once the program's log holds TEXT, asks its window to close as a
#                             window manager's close button does (needs x_close_window=PATH); a run
#                             that ends before it did fails
#   #> key KEY when TEXT      once the program's log holds TEXT, presses KEY (an xdotool key name:
#                             Escape, Return, Tab) in its window through the display server, as a
#                             user's keyboard does; a run that ends before it did fails
#   #> kill SIGNAL when TEXT  once the program's log holds TEXT, sends it SIGNAL (a name as
#                             kill -s takes it: KILL for a crash or a power loss, TERM, HUP at
#                             logout); a run that ends before it did fails. KILL ends it with
#                             status 137 ("#> status 137")
#   #> lift_stalls when TEXT  once the program's log holds TEXT, the sample server serves the
#                             stalled paths whole from then on (a transfer already hanging stays
#                             hung), before any other event that TEXT starts; a run that ends
#                             before it did fails
#   #> log TEXT               the program's log must hold TEXT when the run has ended
#   #> unregistered FOLDER    the known-installations file must not list FOLDER (which may be gone)
#   #> release_in FOLDER      FOLDER holds the served release: each file the MD5 that the release's
#                             directory gives its path (its preferences and the sample
#                             simulator's note of its starts aside), and every file
#                             that every installation gets (no scenery tile, no platform but
#                             Linux, the installer's own)
#   #> holds "NAME" LINE       the file NAME (quotes optional without blanks) has the line LINE
#   #> registered FOLDER      the known-installations file lists FOLDER's full path with its "/"
#   #> analytics N            exactly N usage-analytics hits must reach the stand-in collector
#                             (without it, none may)
#   #> pick_folder FOLDER     the folder picker answers FOLDER (a stub "zenity" first in PATH;
#                             no desktop portal is asked); one line a question, in their order;
#                             a question past the last line is cancelled
#   #> hold_picker TEXT       the stub picker stays open until the program's log holds TEXT (it
#                             gives up after 60 s), then answers
#   #> picker_ended           the last stub picker started must no longer run when the program
#                             has ended (the program ended it, with what it started)
#   #> no_picker              no folder picker at all: a PATH without "zenity" or "kdialog" and
#                             a session bus where nobody listens
#   #> folder PATH            makes the folder PATH (and those above it) before the run
#   #> then SCRIPT [ARGS...]  once the run has ended as expected, starts the program again in the
#                             same home and working folder with SCRIPT (a file beside this one),
#                             as a user's next start; it must end with status 0 and no failed
#                             expectation (its log is "../log_then.txt", "../log_then.2.txt"
#                             for the second, and on). Several lines are several starts, in order.
#                             The expectations above are checked once the last start has ended.
#
# A next start's SCRIPT may say for its own start:
#   #> status N               the exit status that start must end with (default 0)
#   #> stalls_stay            the stalled paths stay stalled for it (else they are lifted first)
#   #> modify FILE TEXT       writes TEXT into FILE before it (a user's file between two starts)
#   #> kept PATH              every file under PATH before it (written by "modify" included) is
#                             still there with the same bytes after it; new files may join them
#   #> log TEXT               its own log must hold TEXT when it has ended
#   #> close_window when TEXT and #> key KEY when TEXT, against its own log
#
# A tour (a script run once per language; the CMake list gives tour=LANG:WxH[,WxH...] with the
# programs, LANG one of en de fr it es pt ru ja zh) is read with these words replaced first, in
# its "#>" lines too:
#   {lang} {size} {width} {height}   the language's code, "WxH" and its two numbers: the first
#                             size, which the program starts at, except as below
# With several sizes, each "screenshot" line and the "expect" lines after it stand once per size:
# at the first, then after "window size W H" (the shell resizes the window as its user would and
# waits until it has drawn at that size) at each other, with that size's words, and a "window
# size" back to the first ends them, so every page is shot and checked at every size in one start.
# A "#> file" line with {width} or {height} stands once per size too. The failed run's folder
# keeps the script as the program read it, whose line numbers its failures give.
#   {language}                the language's own name, as the first-start question lists it
#   {{TEXT}}                  TEXT as the program shows it in that language: its line in the
#                             language's resources/text file; a TEXT without a translation there
#                             fails the run (the page would show English)
# Each "screenshot" line of a tour is followed by "expect page clear" (the shell's check that no
# text or button overprints another or runs past its box), or the run fails: every page a tour
# shows is checked in every language.
# Any script may name the size of the screen it runs on, in its "#>" lines too: {screen} ("WxH"),
# {screen_width} and {screen_height}, read from the display. A screen=WxH among the programs runs
# the script on an X server of its own with a screen of that size; so does a "#> screen WxH" line
# of the script's own (the programs' screen= wins).
# A "#> x_resource LINE" line (such as "Xft.dpi: 192", as a desktop's settings publish its density)
# runs the script on an X server of its own whose resource database holds LINE from before the
# program starts; one line each.
# Relative names are taken from the run's working folder.
# The run passes when the program ends with the expected status and every promised file is there.
# A failed expectation names its script line ("SCRIPT.txt:LINE: expected ...") with the texts
# that were visible. A failed run keeps its folder (screenshots, log) and names it and its last
# screenshot; KEEP_UI_WORK=1 keeps a passing run's folder too.
# Deadline: UI_SCRIPT_TIMEOUT (seconds, 180 by default) is ctest's limit for the test. The runner
# ends the program 20 s before it, so a late run fails with its script line, not as a bare
# "Timeout": the program's test shell is told to give up 5 s earlier still
# (--pref:_cli_script_deadline), which fails the waiting line and takes its screenshot.
# Every run also sends its usage analytics to a collector of its own (the test server on a free
# loopback port), never to the real service, and gets an empty temporary folder that must be
# empty again when the program has ended.
set -u
# The desktop folder of the machine running the tests must not leak into the run.
unset XDG_DESKTOP_DIR
started=$(date +%s)
deadline=$((${UI_SCRIPT_TIMEOUT:-180} - 20))
# Parameter expansions rather than dirname and basename: each process start counts on a busy machine.
absolute() {
    case $1 in
    */*) (cd "${1%/*}/" && printf '%s/%s\n' "$PWD" "${1##*/}") ;;
    *) printf '%s/%s\n' "$PWD" "$1" ;;
    esac
}
program=$(absolute "$1") || exit 1
script=$(absolute "$2") || exit 1
shift 2
named_programs="$*"
script_folder=${script%/*}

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

# A tour's words, replaced into a copy of the script that the run reads instead.
tour_copy=""
if tour=$(program_named tour); then
    tour_lang=${tour%%:*}
    tour_size=${tour#*:}
    # The language's resource and the name the first-start question lists it by.
    case $tour_lang in
    en) texts="" language=English ;;
    de) texts=German language=Deutsch ;;
    fr) texts=French language=Français ;;
    it) texts=Italian language=Italiano ;;
    es) texts=Spanish language=Español ;;
    pt) texts=Portuguese language=Português ;;
    ru) texts=Russian language=Русский ;;
    ja) texts=Japanese language=日本語 ;;
    zh) texts=Chinese language=中文 ;;
    *) echo "ui script: no tour language \"$tour_lang\""; exit 1 ;;
    esac
    for one_size in $(echo "$tour_size" | tr ',' ' '); do
        case $one_size in
        [0-9]*x[0-9]*) ;;
        *) echo "ui script: a tour's size is WxH, not \"$one_size\""; exit 1 ;;
        esac
    done
    texts_file=/dev/null
    [ -n "$texts" ] && texts_file="$(dirname "$(absolute "$0")")/../../resources/text/$texts.txt"
    # The copy keeps the script's name, which the program reads it by.
    tour_folder=$(mktemp -d "${TMPDIR:-/tmp}/talvor-tour.XXXXXX") || exit 1
    trap 'rm -rf "$tour_folder"' EXIT
    tour_copy="$tour_folder/$(basename "$script")"
    if ! awk -v lang="$tour_lang" -v language="$language" -v sizes="$tour_size" -v english="$([ -z "$texts" ] && echo 1)" '
        FILENAME == ARGV[1] {
            if (substr($0, 1, 7) == "STRING ") {
                at = index($0, "====")
                if (at > 0) {
                    key = substr($0, 8, at - 8)
                    if (!(key in said)) said[key] = substr($0, at + 4)
                }
            }
            next
        }
        { lines[++count] = $0; line_of[count] = FNR }
        # A line with the words of size k filled in, and its {{TEXT}} in the language.
        function fill(line, k,    out, start, rest, stop, key, shown) {
            gsub(/\{lang\}/, lang, line)
            gsub(/\{language\}/, language, line)
            gsub(/\{size\}/, size[k], line)
            gsub(/\{width\}/, width[k], line)
            gsub(/\{height\}/, height[k], line)
            out = ""
            while ((start = index(line, "{{")) > 0) {
                rest = substr(line, start + 2)
                stop = index(rest, "}}")
                if (stop == 0) break
                key = substr(rest, 1, stop - 1)
                if (english) shown = key
                else if (key in said) shown = said[key]
                else {
                    printf "ui script: no %s text for \"%s\" (line %d)\n", lang, key, at_line > "/dev/stderr"
                    missing = 1
                    shown = key
                }
                out = out substr(line, 1, start - 1) shown
                line = substr(rest, stop + 2)
            }
            return out line
        }
        END {
            sized = split(sizes, size, ",")
            for (k = 1; k <= sized; k++) {
                width[k] = size[k]; sub(/x.*/, "", width[k])
                height[k] = size[k]; sub(/.*x/, "", height[k])
            }
            for (i = 1; i <= count; i++) {
                at_line = line_of[i]
                if (lines[i] ~ /^screenshot / && sized > 1) {
                    # The page at every size: shot and checked at the first, then the window takes
                    # each other size and the page is shot and checked again, and the flow goes on
                    # at the first size.
                    last = i
                    while (last < count && lines[last + 1] ~ /^expect /) last++
                    for (k = 1; k <= sized; k++) {
                        if (k > 1) print "window size " width[k] " " height[k]
                        for (j = i; j <= last; j++) print fill(lines[j], k)
                    }
                    print "window size " width[1] " " height[1]
                    i = last
                } else if (lines[i] ~ /^#> file / && lines[i] ~ /\{(width|height)\}/) {
                    for (k = 1; k <= sized; k++) print fill(lines[i], k)
                } else {
                    print fill(lines[i], 1)
                }
            }
            exit missing
        }' "$texts_file" "$script" > "$tour_copy"; then
        exit 1
    fi
    # Every page a tour shoots is checked for overprinting, in every language it runs in.
    if ! awk 'shot && $0 != "expect page clear" {
                  printf "ui script: %s:%d: a tour checks each page it shoots: \"expect page clear\" goes next\n", FILENAME, shot_line
                  bad = 1
              }
              { shot = /^screenshot /; shot_line = FNR }
              END { if (shot) { printf "ui script: %s:%d: \"expect page clear\" goes after the screenshot\n", FILENAME, FNR; bad = 1 }
                    exit bad }' "$script"; then
        exit 1
    fi
    script=$tour_copy
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-ui.XXXXXX") || exit 1
[ -n "$tour_copy" ] && cp "$tour_copy" "$work/"
server_pid=""
collector_pid=""
x_server_pid=""
busy_pid=""
holder_pid=""
cleanup() {
    [ -n "$busy_pid" ] && kill -KILL "$busy_pid" 2>/dev/null && wait "$busy_pid" 2>/dev/null
    [ -n "$holder_pid" ] && kill -KILL "$holder_pid" 2>/dev/null && wait "$holder_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$x_server_pid" ] && kill "$x_server_pid" 2>/dev/null && wait "$x_server_pid" 2>/dev/null
    [ -n "$collector_pid" ] && kill "$collector_pid" 2>/dev/null && wait "$collector_pid" 2>/dev/null
    # A failed run's folder (screenshots, log) stays to be looked at; KEEP_UI_WORK=1 keeps any.
    if [ "$1" -ne 0 ] || [ -n "${KEEP_UI_WORK:-}" ]; then
        echo "ui script: the run's folder is kept: $work"
        shot=$(find "$work" -name '*.png' -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-)
        [ -n "$shot" ] && echo "ui script: its last screenshot: $shot"
    else
        rm -rf "$work"
    fi
    [ -n "$tour_copy" ] && rm -rf "$tour_folder"
}
trap 'cleanup $?' EXIT
# Pointer events land on whatever window is on top at that point of the screen, and a display may
# be shared by tests that run side by side: a script that sends events gets a display of its own,
# and so does a run given a screen size (screen=WxH among the programs).
screen_size=$(program_named screen) || screen_size=$(sed -n 's/^#> screen //p' "$script" | tail -n 1)
case $screen_size in
"" | [0-9]*x[0-9]*) ;;
*) echo "ui script: a screen's size is WxH, not \"$screen_size\""; exit 1 ;;
esac
# Whether the script, or a next start's script, sends the window events of the display server.
sends_window_events() {
    grep -q -e '^#> pointer_click "' -e '^#> pointer_rest "' -e '^#> close_window [Ww][Hh][Ee][Nn] ' -e '^#> key [A-Za-z0-9_+]* [Ww][Hh][Ee][Nn] ' "$1"
}
own_display=""
[ -n "$screen_size" ] && own_display=yes
x_resources=$(sed -n 's/^#> x_resource //p' "$script")
[ -n "$x_resources" ] && own_display=yes
sends_window_events "$script" && own_display=yes
for then_name in $(sed -n 's/^#> then \([^ ]*\).*/\1/p' "$script"); do
    [ -f "$script_folder/$then_name" ] && sends_window_events "$script_folder/$then_name" && own_display=yes
done
if [ -n "$own_display" ]; then
    # -noreset: the resources set below outlive the connection that sets them.
    Xvfb -displayfd 3 -screen 0 "${screen_size:-1280x1024}x24" -nolisten tcp -noreset 3> "$work/display.txt" 2> /dev/null &
    x_server_pid=$!
    for _ in $(seq 200); do
        [ -s "$work/display.txt" ] && break
        sleep 0.05
    done
    [ -s "$work/display.txt" ] || { echo "ui script: the script's own X server did not start"; exit 1; }
    DISPLAY=":$(head -n 1 "$work/display.txt")"
    export DISPLAY
    if [ -n "$x_resources" ] && ! xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$x_resources"; then
        echo "ui script: the resources could not be set on the script's own X server"
        exit 1
    fi
fi
# The screen's words, {screen} ("WxH"), {screen_width} and {screen_height}, stand for the size of
# the display the program runs on, as its X server reports it: a script that asks for the whole
# screen holds on whatever display runs it. They are replaced in a copy that keeps the script's
# name, as a tour's words are.
if grep -q -e '{screen}' -e '{screen_width}' -e '{screen_height}' "$script"; then
    # shellcheck disable=SC2046 # the display's width and height, two words
    set -- $(xdotool getdisplaygeometry 2> /dev/null)
    if [ $# -ne 2 ]; then
        echo "ui script: the script names the screen's size, but the display's size could not be read (DISPLAY=${DISPLAY-})"
        exit 1
    fi
    mkdir -p "$work/script"
    sed -e "s/{screen}/$1x$2/g" -e "s/{screen_width}/$1/g" -e "s/{screen_height}/$2/g" "$script" \
        > "$work/script/$(basename "$script")"
    script="$work/script/$(basename "$script")"
fi

run_args=""
want_status=0
serve=""
discs=""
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
    "#> serve "*) serve=${line#"#> serve "} ;;
    "#> discs "*) discs=${line#"#> discs "} ;;
    esac
done < "$script"

# Seconds left before the runner's deadline.
seconds_left() { echo $((deadline - ($(date +%s) - started))); }
# Stops the program PID once SECONDS have passed (a mark in the run's folder says so); it ends by
# itself within a second of the program.
watch_program() {
    (
        waited=0
        while [ "$waited" -lt "$2" ] && kill -0 "$1" 2>/dev/null; do
            sleep 1
            waited=$((waited + 1))
        done
        if kill -0 "$1" 2>/dev/null; then
            : > "$work/overdue"
            kill -TERM "$1" 2>/dev/null
            sleep 5
            kill -KILL "$1" 2>/dev/null
        fi
    ) > /dev/null 2>&1 &
}
# Says how a run that went past its time stood: the script line that failed there, what the
# shell ran last.
report_overdue() {
    echo "ui script: the program did not end within $2 seconds (the runner's deadline, below ctest's); it was stopped. Its last lines:"
    grep -E -A1 ':[0-9]+: expected ' "$1" 2>/dev/null | head -n 6
    grep -F 'Executing:' "$1" 2>/dev/null | tail -n 3
}
# The MD5 of a file, or of every file in a folder by its relative name.
digest() {
    if [ -d "$1" ]; then
        (cd "$1" && find . -type f | LC_ALL=C sort | while IFS= read -r f; do md5sum "$f"; done)
    else
        md5sum < "$1"
    fi
}
# "md5  path" of every file in the served release (the newest record of each path), in all, and
# of the files that every installation of the default platform gets, in wanted; "flags<TAB>path"
# of those in kinds, when given.
served_release() {
    final=$(awk '$1 == "FINAL" {print $2; exit}' "$work/release/_lookup_11_/server_list_11.txt")
    unzip -p "$work/release/mirror1/$final/directory.txt.zip" directory.txt |
        awk -v all="$1" -v wanted="$2" -v kinds="${3:-}" '
            $1 == "DIR" { dir = substr($0, 5); next }
            $1 == "FILE" {
                flags = $2; md5 = $10; path = $0
                for (i = 0; i < 10; i++) sub(/^[^ ]+ +/, "", path)
                if (!((dir path) in sum)) order[n++] = dir path
                sum[dir path] = md5; kind[dir path] = flags
            }
            END {
                for (i = 0; i < n; i++) {
                    p = order[i]
                    if (sum[p] == "GONE") continue
                    print sum[p] "  " p > all
                    platform = kind[p] % 4; tile = int(kind[p] / 8) % 2
                    if (tile || (platform != 0 && platform != 3)) continue
                    print sum[p] "  " p > wanted
                    if (kinds != "") print kind[p] "\t" p > kinds
                }
            }'
}
mkdir -p "$work/home" "$work/data" "$work/config" "$work/run"
cd "$work/run" || exit 1
# The port a started test server names on its first line ("PORT N"); fails after 10 s without.
announced_port() {
    for _ in $(seq 200); do
        found=$(awk '/^PORT /{print $2; exit}' "$1")
        if [ -n "$found" ]; then
            printf '%s\n' "$found"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# The stand-in analytics collector: the test server over an empty folder answers every hit; it
# counts them and says how many when it stops.
want_hits=$(sed -n 's/^#> analytics //p' "$script" | tail -n 1)
want_hits=${want_hits:-0}
case $want_hits in
*[!0-9]*) echo "ui script: \"#> analytics\" takes a number of hits, not \"$want_hits\""; exit 1 ;;
esac
collector=$(program_named demo_server) || {
    echo "ui script: the analytics collector needs demo_server=PATH"
    exit 1
}
mkdir -p "$work/collector"
"$collector" "$work/collector" > "$work/collector.txt" 2> "$work/collector_stderr.txt" &
collector_pid=$!
collector_port=$(announced_port "$work/collector.txt") || { echo "ui script: the analytics collector did not start"; exit 1; }
analytics="--pref:_analytics_url=http://127.0.0.1:$collector_port/collect"
# The program's temporary files go here and nowhere else.
run_tmp="$work/tmp"
mkdir -p "$run_tmp"

lookup=""
case $serve in
sample)
    server=$(program_named demo_server) && releaser=$(program_named sample_release) || {
        echo "ui script: \"serve sample\" needs demo_server=PATH and sample_release=PATH"
        exit 1
    }
    mkdir -p "$work/release"
    stalls=$(sed -n -e 's/^#> stall /--stall=/p' -e 's/^#> busy /--busy=/p' "$script")
    # shellcheck disable=SC2086 # one word per stalled path (paths without blanks)
    "$server" "$work/release" $stalls > "$work/server.txt" &
    server_pid=$!
    port=$(announced_port "$work/server.txt") || { echo "ui script: the test server did not start"; exit 1; }
    release_args=$(sed -n 's/^#> release //p' "$script")
    # Fake discs, when the script wants them, come with the served release.
    disc_args=--no-discs
    [ -n "$discs" ] && disc_args="--discs=${discs%% *}"
    # shellcheck disable=SC2086 # the lines' words are separate options
    "$releaser" --out="$work/release" --host="127.0.0.1:$port" $disc_args $release_args > /dev/null || exit 1
    lookup="--pref:_lookup_host=127.0.0.1:$port"
    ;;
closed) lookup="--pref:_lookup_host=127.0.0.1:1" ;;
esac

# The mount-table line of fake disc K: an iso9660 mount of its folder, blanks escaped as the
# kernel writes them.
disc_mount_line() {
    point=$(printf '%s' "$work/release/discs/disc$1" | sed 's/ /\\040/g')
    printf '%s 1 11:%s / %s ro,relatime shared:%s - iso9660 fakedisc%s ro\n' "$((40 + $1))" "$1" "$point" "$1" "$1"
}
mounts=""
if [ -n "$discs" ]; then
    # shellcheck disable=SC2086 # the count and the disc in the drive
    set -- $discs
    if [ "$serve" != sample ]; then
        releaser=$(program_named sample_release) || {
            echo "ui script: \"discs\" needs sample_release=PATH"
            exit 1
        }
        mkdir -p "$work/release"
        "$releaser" --out="$work/release" --host=127.0.0.1:1 --discs="$1" > /dev/null || exit 1
    fi
    mounts="--mounts_file=$work/mounts.txt"
    : > "$work/mounts.txt"
    mounted=${2:-1}
    [ "$mounted" -gt 0 ] && disc_mount_line "$mounted" >> "$work/mounts.txt"
fi

preinstalls=0
while IFS= read -r line; do
    case $line in
    "#> preinstall "*)
        preinstall=${line#"#> preinstall "}
        preinstalls=$((preinstalls + 1))
        log="$work/preinstall_log.$preinstalls.txt"
        HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$run_tmp" DISPLAY= \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            "$program" --exit_when_done $lookup "$analytics" --log_path="$log" "$preinstall" < /dev/null > /dev/null 2>&1 || {
            echo "ui script: the installation into $preinstall failed"
            tail -n 20 "$log"
            exit 1
        }
        ;;
    esac
done < "$script"

if grep -q '^#> tamper ' "$script"; then
    [ "$serve" = sample ] || { echo "ui script: \"tamper\" needs \"serve sample\""; exit 1; }
    # One option a line, so that a tampered path may hold blanks.
    set --
    while IFS= read -r line; do
        case $line in
        "#> tamper "*) set -- "$@" "--unsafe-record=${line#"#> tamper "}" ;;
        esac
    done < "$script"
    # shellcheck disable=SC2086 # the lines' words are separate options
    "$releaser" --out="$work/release" --host="127.0.0.1:$port" $disc_args $release_args "$@" > /dev/null || exit 1
fi
# Another installer at work in a folder while the program runs: it has begun installing (and holds
# the folder) before the program starts.
busy=$(sed -n 's/^#> other_installer //p' "$script" | head -n 1)
if [ -n "$busy" ]; then
    HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$run_tmp" DISPLAY='' \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$program" --exit_when_done $lookup "$analytics" --log_path="$work/busy_log.txt" "$busy" < /dev/null > /dev/null 2>&1 &
    busy_pid=$!
    for _ in $(seq 1200); do
        grep -q 'Beginning installation to' "$work/busy_log.txt" 2>/dev/null && break
        kill -0 "$busy_pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q 'Beginning installation to' "$work/busy_log.txt" 2>/dev/null || {
        echo "ui script: the other installer did not begin installing into $busy"
        tail -n 20 "$work/busy_log.txt" 2>/dev/null
        exit 1
    }
fi
# A lock that another process holds until the runs have ended: the subshell becomes the sleep
# that holds it, so that ending that one process lets go of the lock. Returns once it is held (or
# after 20 s).
hold_lock_of() {
    (exec 9>>"$1" && flock -x 9 && exec sleep 3600) &
    holder_pid=$!
    for _ in $(seq 400); do
        flock -n "$1" true 2>/dev/null || break
        sleep 0.05
    done
}
held=$(sed -n 's/^#> hold_lock //p' "$script" | head -n 1)
if [ -n "$held" ]; then
    mkdir -p "$(dirname "$held")"
    hold_lock_of "$held"
    if flock -n "$held" true 2>/dev/null; then
        echo "ui script: nobody holds the lock of $held"
        exit 1
    fi
fi
# Stops the other installer: it has held the folder for the whole run.
stop_busy() {
    [ -n "$busy_pid" ] || return 0
    kill -TERM "$busy_pid" 2>/dev/null
    for _ in $(seq 200); do
        kill -0 "$busy_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$busy_pid" 2>/dev/null
    wait "$busy_pid" 2>/dev/null
    busy_pid=""
}
# The name of a directive that may be quoted, and the rest of its line.
quoted_name() {
    case $1 in
    \"*) rest=${1#\"}; name=${rest%%\"*}; value=${rest#*\" } ;;
    *) name=${1%% *}; value=${1#* } ;;
    esac
}
# A "#> modify" line's user's change: its text written into its file.
write_user_file() {
    quoted_name "${1#"#> modify "}"
    printf '%s' "$value" > "$name"
}
# Another run's beginning in a folder ("N FOLDER when TEXT"): it made the folder, marked it as an
# installation in progress and wrote the first N files of the served release that every
# installation gets, each with its bytes from its unit (a file, a zip of the file, or a zip of its
# folder).
begin_given_up_run() {
    [ "$serve" = sample ] || { echo "ui script: \"given_up_run\" needs \"serve sample\""; return 1; }
    count=${1%% *}
    into=$(printf '%s\n' "${1#* }" | sed 's/ [Ww][Hh][Ee][Nn] .*//')
    mkdir -p "$into" && : > "$into/talvor_install_in_progress.txt" || return 1
    served_release "$work/release_all.md5" "$work/release_wanted.md5" "$work/release_kinds.txt" || return 1
    units="$work/release/mirror1/$(awk '$1 == "FINAL" {print $2; exit}' "$work/release/_lookup_11_/server_list_11.txt")"
    head -n "$count" "$work/release_kinds.txt" > "$work/given_up_files.txt"
    while IFS="$(printf '\t')" read -r flags path; do
        mkdir -p "$into/$(dirname "$path")" || return 1
        member=${path##*/}
        case $((flags & 192)) in
        0) cp "$units/$path" "$into/$path" ;;
        64) unzip -p "$units/$path.zip" "$member" > "$into/$path" ;;
        *)
            unit="${path%/*}.zip"
            [ "$path" = "$member" ] && unit="$path.zip"
            unzip -p "$units/$unit" "$member" > "$into/$path"
            ;;
        esac || { echo "ui script: the other run could not write $path"; return 1; }
    done < "$work/given_up_files.txt"
}
unchanged_count=0
while IFS= read -r line; do
    case $line in
    "#> modify "*) write_user_file "$line" ;;
    "#> unchanged "*)
        name=${line#"#> unchanged "}
        unchanged_count=$((unchanged_count + 1))
        digest "$name" > "$work/unchanged.$unchanged_count.md5"
        ;;
    "#> remove "*) rm -f "${line#"#> remove "}" ;;
    "#> folder "*) mkdir -p "${line#"#> folder "}" ;;
    "#> given_up_run "*) begin_given_up_run "${line#"#> given_up_run "}" || exit 1 ;;
    "#> forget "*)
        full="$(cd "${line#"#> forget "}" && pwd)/" || exit 1
        known="$work/data/talvor_install_11.txt"
        grep -vxF -- "$full" "$known" > "$known.left"
        mv "$known.left" "$known"
        ;;
    esac
done < "$script"
# The script's own arguments, each line one argument.
set --
while IFS= read -r line; do
    case $line in
    "#> arg "*) set -- "$@" "${line#"#> arg "}" ;;
    esac
done < "$script"
# The folder picker's answers, one a question: a stub "zenity" first in PATH gives them in turn and
# cancels once they are used up. The session bus is one where nobody listens, so no desktop portal
# answers in its place.
picker_path=$PATH
picker_bus=${DBUS_SESSION_BUS_ADDRESS-}
if grep -q '^#> pick_folder ' "$script"; then
    mkdir -p "$work/bin"
    sed -n 's/^#> pick_folder //p' "$script" | while IFS= read -r folder; do
        case $folder in
        /*) printf '%s\n' "$folder" ;;
        *) printf '%s/%s\n' "$work/run" "$folder" ;;
        esac
    done > "$work/picks.txt"
    sed -n 's/^#> hold_picker //p' "$script" | tail -n 1 > "$work/picker_hold.txt"
    cat > "$work/bin/zenity" <<STUB
#!/bin/sh
echo \$\$ > "$work/picker.pid"
hold=\$(cat "$work/picker_hold.txt")
waited=0
while [ -n "\$hold" ] && ! grep -qF -- "\$hold" "$work/log.txt" 2>/dev/null && [ "\$waited" -lt 600 ]; do
    sleep 0.1
    waited=\$((waited + 1))
done
asked=\$(( \$(cat "$work/picks.asked" 2>/dev/null || echo 0) + 1 ))
echo "\$asked" > "$work/picks.asked"
answer=\$(sed -n "\${asked}p" "$work/picks.txt")
[ -n "\$answer" ] || exit 1
printf '%s\\n' "\$answer"
STUB
    chmod +x "$work/bin/zenity"
    picker_path="$work/bin:$PATH"
    picker_bus="unix:path=$work/no-bus"
fi
if grep -q '^#> no_picker$' "$script"; then
    # An empty folder for PATH: neither picker program can be found.
    mkdir -p "$work/no-programs"
    picker_path="$work/no-programs"
    picker_bus="unix:path=$work/no-bus"
fi
# What to do once the log holds a text, "KIND<TAB>ARGUMENT<TAB>TEXT" a line: a disc to insert, a
# widget to click with the pointer, the window to close. No field is empty: read joins tabs.
tab=$(printf '\t')
# The events of one script, one a line, kind after kind. One pass of sed writes each kind to a
# file of its own: a process start costs tens of milliseconds on a busy machine, and a runner that
# started one sed per kind spent most of its own time there. Every pattern begins "#> " and no
# replacement does, so a line that one kind rewrote matches no later one.
script_events() {
    sed -n \
        -e 's/^#> lift_stalls [Ww][Hh][Ee][Nn] /lift\tstalls\t/w '"$work/events.kind.00" \
        -e 's/^#> lock_free \(.*\) [Ww][Hh][Ee][Nn] /lock_free\t\1\t/w '"$work/events.kind.01" \
        -e 's/^#> seize \(.*\) [Ww][Hh][Ee][Nn] /seize\t\1\t/w '"$work/events.kind.02" \
        -e 's/^#> given_up_run [0-9][0-9]* \(.*\) [Ww][Hh][Ee][Nn] /give_up\t\1\t/w '"$work/events.kind.03" \
        -e 's/^#> other_install \(.*\) [Ww][Hh][Ee][Nn] /install\t\1\t/w '"$work/events.kind.04" \
        -e 's/^#> make_again \(.*\) [Ww][Hh][Ee][Nn] /make_again\t\1\t/w '"$work/events.kind.05" \
        -e 's/^#> letter \(.*\) [Ww][Hh][Ee][Nn] /letter\t\1\t/w '"$work/events.kind.05" \
        -e 's/^#> insert_disc \([0-9][0-9]*\) [Ww][Hh][Ee][Nn] /insert\t\1\t/w '"$work/events.kind.06" \
        -e 's/^#> take_out_disc \([0-9][0-9]*\) [Ww][Hh][Ee][Nn] /take_out\t\1\t/w '"$work/events.kind.07" \
        -e 's/^#> pointer_click "\(.*\)"$/click\t\1\tLocated "\1" at /w '"$work/events.kind.08" \
        -e 's/^#> close_window [Ww][Hh][Ee][Nn] /close\twindow\t/w '"$work/events.kind.09" \
        -e 's/^#> key \([A-Za-z0-9_+]*\) [Ww][Hh][Ee][Nn] /key\t\1\t/w '"$work/events.kind.10" \
        -e 's/^#> kill \([A-Z0-9]*\) [Ww][Hh][Ee][Nn] /kill\t\1\t/w '"$work/events.kind.11" \
        -e 's/^#> pointer_rest "\(.*\)"$/rest\t\1\tLocated "\1" at /w '"$work/events.kind.12" \
        "$1"
    cat "$work"/events.kind.[0-9][0-9]
}
# The next starts' scripts, one a line, with their arguments.
sed -n 's/^#> then //p' "$script" > "$work/then.txt"
script_events "$script" > "$work/events.txt"
: > "$work/all_events.txt"
cat "$work/events.txt" >> "$work/all_events.txt"
while read -r then_name _; do
    script_events "$script_folder/$then_name" >> "$work/all_events.txt"
done < "$work/then.txt"
if grep -q "^close$tab" "$work/all_events.txt" && ! closer=$(program_named x_close_window); then
    echo "ui script: \"close_window\" needs x_close_window=PATH"
    exit 1
fi
# The program's visible window, as the display server knows it.
program_window() {
    xdotool search --onlyvisible --pid "$event_pid" 2>/dev/null | head -n 1
}
# The sample server serves its stalled paths whole from now on; once is enough.
stalls_lifted=""
lift_stalls() {
    [ -n "$stalls_lifted" ] && return 0
    [ -n "${server_pid:-}" ] || return 1
    kill -USR1 "$server_pid" || return 1
    for _ in $(seq 200); do
        grep -q '^STALLS LIFTED$' "$work/server.txt" && break
        sleep 0.05
    done
    stalls_lifted=1
}
# Runs one event whose text the log holds; false when it could not be done yet.
run_event() {
    case $1 in
    insert)
        # A disc taken out earlier comes back with its files.
        [ -d "$work/release/discs/disc$2.out" ] && mv "$work/release/discs/disc$2.out" "$work/release/discs/disc$2"
        disc_mount_line "$2" >> "$work/mounts.txt"
        ;;
    take_out)
        # Its mount line goes, and so do its files (moved aside until an insert_disc brings them back).
        grep -vxF -- "$(disc_mount_line "$2")" "$work/mounts.txt" > "$work/mounts.left"
        cat "$work/mounts.left" > "$work/mounts.txt"
        rm -f "$work/mounts.left"
        mv "$work/release/discs/disc$2" "$work/release/discs/disc$2.out"
        ;;
    click | rest)
        window=$(program_window)
        [ -n "$window" ] || return 1
        # The last line that locates the widget: "Located "TEXT" at X Y".
        point=$(grep -F -- "$3" "$event_log" | tail -n 1 | sed 's/.* at \([0-9-]*\) \([0-9-]*\).*/\1 \2/')
        press="click 1"
        [ "$1" = rest ] && press=""
        # shellcheck disable=SC2086 # the point's two numbers, the press or none
        xdotool mousemove --window "$window" $point $press < /dev/null || return 1
        echo "ui script: ${1}ed the pointer at \"$2\" ($point of window $window)" >> "$work/events.log"
        ;;
    close)
        window=$(program_window)
        [ -n "$window" ] || return 1
        "$closer" "$window" < /dev/null || return 1
        echo "ui script: asked window $window to close" >> "$work/events.log"
        ;;
    key)
        window=$(program_window)
        [ -n "$window" ] || return 1
        # The keyboard goes to the focused window: the display has no window manager to give it.
        xdotool windowfocus --sync "$window" key "$2" < /dev/null || return 1
        echo "ui script: pressed $2 in window $window" >> "$work/events.log"
        ;;
    kill)
        kill -s "$2" "$event_pid" 2> /dev/null || return 1
        echo "ui script: sent SIG$2 to the program" >> "$work/events.log"
        ;;
    install)
        # Another installer installs the release there while the program waits on a page.
        HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$run_tmp" DISPLAY='' \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            "$program" --exit_when_done $lookup "$analytics" --log_path="$work/other_install_log.txt" "$2" \
            < /dev/null > /dev/null 2>&1 || : > "$work/other_install_failed"
        echo "ui script: another installer installed into $2" >> "$work/events.log"
        ;;
    make_again)
        { mv -- "$2" "$2.moved" && mkdir -- "$2" && printf 'Dear Sir\n' > "$2/letter.txt"; } || return 1
        echo "ui script: $2 was renamed away and made again with a letter" >> "$work/events.log"
        ;;
    letter)
        printf 'Dear Sir\n' > "$2/letter.txt" || return 1
        echo "ui script: a letter was saved into $2" >> "$work/events.log"
        ;;
    give_up)
        # The other run gives up: it removes the folder it made, with its mark and its files.
        rm -rf -- "$2" || return 1
        echo "ui script: the other run gave up and removed $2" >> "$work/events.log"
        ;;
    lock_free)
        # Whoever waits for the lock waits a bounded time, as an installer does.
        if flock -x -w 30 "$2" true 2>/dev/null; then
            echo "ui script: took and let go the lock of $2" >> "$work/events.log"
        else
            echo "ui script: the lock of $2 stayed held for 30 s" >> "$work/lock_held.txt"
        fi
        ;;
    seize)
        hold_lock_of "$2"
        echo "ui script: a process of its own holds the lock of $2" >> "$work/events.log"
        ;;
    lift)
        lift_stalls || return 1
        echo "ui script: the server's stalls were lifted" >> "$work/events.log"
        ;;
    esac
}
# Each event of the file $1 happens once the log $2 shows its text, while the program $3 runs; the
# file keeps those that did not happen.
run_events() {
    event_log=$2
    event_pid=$3
    while [ -s "$1" ] && kill -0 "$event_pid" 2>/dev/null; do
        : > "$work/events.left"
        # One look at the log for the whole pass, so that the events one line starts run in their
        # order even while the program writes that line.
        cp "$event_log" "$work/events.seen" 2>/dev/null || : > "$work/events.seen"
        while IFS="$tab" read -r kind argument text; do
            if ! grep -qF -- "$text" "$work/events.seen" || ! run_event "$kind" "$argument" "$text"; then
                printf '%s\t%s\t%s\n' "$kind" "$argument" "$text" >> "$work/events.left"
            fi
        done < "$1"
        mv "$work/events.left" "$1"
        sleep 0.1
    done
}
# The program's time: what is left, less 5 s for the runner's own stop; shared evenly with the
# next starts ("#> then").
starts=$(($(wc -l < "$work/then.txt") + 1))
budget=$((($(seconds_left) - 5) / starts))
[ "$budget" -ge 1 ] || budget=1
# shellcheck disable=SC2086 # the run line's words are separate arguments
PATH="$picker_path" DBUS_SESSION_BUS_ADDRESS="$picker_bus" HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$run_tmp" \
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$program" $run_args $lookup "$analytics" $mounts --log_path="$work/log.txt" --pref:_cli_port=0 \
    --pref:_cli_script_deadline="$budget" --ui_script="$script" "$@" &
program_pid=$!
watch_program "$program_pid" $((budget + 5))
run_events "$work/events.txt" "$work/log.txt" "$program_pid"
wait "$program_pid"
status=$?
if [ -e "$work/overdue" ]; then
    report_overdue "$work/log.txt" $((budget + 5))
    exit 1
fi
if [ -e "$work/other_install_failed" ]; then
    echo "ui script: the other installer did not install; its log:"
    tail -n 20 "$work/other_install_log.txt" 2>/dev/null
    exit 1
fi
if [ "$status" -ne "$want_status" ]; then
    echo "ui script: the program ended with status $status, expected $want_status; its log:"
    tail -n 40 "$work/log.txt" 2>/dev/null
    exit 1
fi
failed=0
# The next starts, in the same home, in their order.
then_count=0
while read -r then_line; do
    then_count=$((then_count + 1))
    # shellcheck disable=SC2086 # the script's name and its extra arguments, split at blanks
    set -- $then_line
    then_script="$script_folder/$1"
    shift
    then_log="$work/log_then.txt"
    [ "$then_count" -gt 1 ] && then_log="$work/log_then.$then_count.txt"
    then_want=$(sed -n 's/^#> status //p' "$then_script" | tail -n 1)
    then_want=${then_want:-0}
    # A next start gets the files the first one waited for, unless it says they stay stalled.
    if [ -n "$server_pid" ] && grep -q '^#> stall ' "$script" && ! grep -q '^#> stalls_stay$' "$then_script"; then
        lift_stalls
    fi
    # What the user does between the starts, and what that start must keep.
    kept_count=0
    while IFS= read -r line; do
        case $line in
        "#> modify "*) write_user_file "$line" ;;
        "#> kept "*)
            kept_count=$((kept_count + 1))
            # A killed run's temporary file is its debris, not the folder's: the next run clears it.
            digest "${line#"#> kept "}" | grep -v -E '/\.talvor-[0-9]+-[0-9a-f]+\.tmp$' \
                > "$work/kept.$then_count.$kept_count.md5"
            ;;
        esac
    done < "$then_script"
    script_events "$then_script" > "$work/then_events.txt"
    budget=$(($(seconds_left) - 5))
    [ "$budget" -ge 1 ] || budget=1
    # shellcheck disable=SC2086 # the run line's words are separate arguments
    PATH="$picker_path" DBUS_SESSION_BUS_ADDRESS="$picker_bus" HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$run_tmp" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$program" $run_args $lookup "$analytics" $mounts --log_path="$then_log" --pref:_cli_port=0 \
        --pref:_cli_script_deadline="$budget" --ui_script="$then_script" "$@" < /dev/null &
    then_pid=$!
    watch_program "$then_pid" $((budget + 5))
    run_events "$work/then_events.txt" "$then_log" "$then_pid"
    wait "$then_pid"
    then_status=$?
    if [ -e "$work/overdue" ]; then
        report_overdue "$then_log" $((budget + 5))
        exit 1
    fi
    if [ "$then_status" -ne "$then_want" ] || grep -q 'Test failed' "$then_log" 2>/dev/null; then
        echo "ui script: the next start ($then_script) ended with status $then_status (expected $then_want, and no failed expectation); its log:"
        grep -F 'Test failed' "$then_log" 2>/dev/null | head -n 5
        grep -E -A1 ':[0-9]+: expected ' "$then_log" 2>/dev/null | head -n 10
        tail -n 20 "$then_log" 2>/dev/null
        failed=1
    fi
    if [ -s "$work/then_events.txt" ]; then
        echo "ui script: the next start ($then_script) ended before its log showed: $(cut -f3 "$work/then_events.txt" | tr '\n' ' ')"
        failed=1
    fi
    kept_count=0
    while IFS= read -r line; do
        case $line in
        "#> kept "*)
            kept_count=$((kept_count + 1))
            name=${line#"#> kept "}
            # Files may join; none of those that were there may go or change.
            if ! digest "$name" 2>/dev/null | grep -xFf - "$work/kept.$then_count.$kept_count.md5" |
                cmp -s - "$work/kept.$then_count.$kept_count.md5"; then
                echo "ui script: the next start ($then_script) did not keep $name as it was; gone or changed:"
                digest "$name" 2>/dev/null | grep -vxFf - "$work/kept.$then_count.$kept_count.md5" | head -n 5
                failed=1
            fi
            ;;
        "#> log "*)
            text=${line#"#> log "}
            if ! grep -qF -- "$text" "$then_log" 2>/dev/null; then
                echo "ui script: the next start's log ($then_script) should hold \"$text\"; its end: $(tail -n 5 "$then_log" 2>/dev/null)"
                failed=1
            fi
            ;;
        esac
    done < "$then_script"
done < "$work/then.txt"
stop_busy
[ -f "$work/events.log" ] && cat "$work/events.log"
if [ -s "$work/events.txt" ]; then
    echo "ui script: the run ended before its log showed: $(cut -f3 "$work/events.txt" | tr '\n' ' ')"
    failed=1
fi
if [ -s "$work/lock_held.txt" ]; then
    cat "$work/lock_held.txt"
    failed=1
fi
# A failed expectation also ends with status 1: a script that expects status 1 must not pass by it.
if ! grep -q '^#> fails$' "$script" && grep -q 'Test failed' "$work/log.txt" 2>/dev/null; then
    echo "ui script: an expectation failed; its log:"
    grep -F 'Test failed' "$work/log.txt" | head -n 5
    grep -E -A1 ':[0-9]+: expected ' "$work/log.txt" | head -n 10
    failed=1
fi
unchanged_count=0
while IFS= read -r line; do
    case $line in
    "#> unchanged "*)
        name=${line#"#> unchanged "}
        unchanged_count=$((unchanged_count + 1))
        if ! digest "$name" | cmp -s - "$work/unchanged.$unchanged_count.md5"; then
            echo "ui script: $name changed"
            failed=1
        fi
        ;;
    "#> picker_ended")
        picker=$(cat "$work/picker.pid" 2>/dev/null)
        if [ -z "$picker" ]; then
            echo "ui script: no stub picker was started"
            failed=1
        elif kill -0 "$picker" 2>/dev/null; then
            echo "ui script: the stub picker (process $picker) still runs after the program ended"
            kill "$picker" 2>/dev/null
            failed=1
        fi
        ;;
    "#> gone "*)
        name=${line#"#> gone "}
        if [ -e "$name" ]; then
            echo "ui script: $name should be gone; it is still there"
            failed=1
        fi
        ;;
    "#> lines "*)
        rest=${line#"#> lines "}
        name=${rest% *}
        want=${rest##* }
        count=0
        for _ in $(seq 200); do
            [ -f "$name" ] && count=$(wc -l < "$name")
            [ "$count" -ge "$want" ] && break
            sleep 0.1
        done
        if [ "$count" -ne "$want" ]; then
            echo "ui script: $name holds $count lines, expected $want"
            failed=1
        fi
        ;;
    esac
done < "$script"
while IFS= read -r line; do
    case $line in
    "#> release_in "*)
        folder=${line#"#> release_in "}
        if [ ! -d "$folder" ]; then
            echo "ui script: expected the installation $folder; it is missing"
            failed=1
            continue
        fi
        served_release "$work/release_all.md5" "$work/release_wanted.md5" || { failed=1; continue; }
        (cd "$folder" && find . -type f ! -path './Output/preferences/*' ! -path './Output/sim_ran.txt' -printf '%P\n' | LC_ALL=C sort |
            while IFS= read -r f; do printf '%s  %s\n' "$(md5sum < "$f" | cut -d' ' -f1)" "$f"; done) \
            > "$work/installed.md5"
        if grep -vxFf "$work/release_all.md5" "$work/installed.md5" > "$work/foreign.md5"; then
            echo "ui script: $folder holds files the release does not have with these bytes:"
            head -n 5 "$work/foreign.md5"
            failed=1
        fi
        if grep -vxFf "$work/installed.md5" "$work/release_wanted.md5" > "$work/missing.md5"; then
            echo "ui script: $folder lacks files of the release:"
            head -n 5 "$work/missing.md5"
            failed=1
        fi
        ;;
    "#> holds "*)
        quoted_name "${line#"#> holds "}"
        if ! grep -qxF -- "$value" "$name" 2>/dev/null; then
            echo "ui script: $name should hold the line \"$value\"; it holds: $(head -c 300 "$name" 2>/dev/null)"
            failed=1
        fi
        ;;
    "#> log "*)
        text=${line#"#> log "}
        if ! grep -qF -- "$text" "$work/log.txt" 2>/dev/null; then
            echo "ui script: the log should hold \"$text\"; its end: $(tail -n 5 "$work/log.txt" 2>/dev/null)"
            failed=1
        fi
        ;;
    "#> unregistered "*)
        full="$(pwd)/${line#"#> unregistered "}/"
        if grep -qxF -- "$full" "$work/data/talvor_install_11.txt" 2>/dev/null; then
            echo "ui script: $full should not be among the known installations; it is"
            failed=1
        fi
        ;;
    "#> registered "*)
        folder=${line#"#> registered "}
        full="$(cd "$folder" 2>/dev/null && pwd)/"
        if [ ! -d "$folder" ] || ! grep -qxF -- "$full" "$work/data/talvor_install_11.txt" 2>/dev/null; then
            echo "ui script: $full is not among the known installations: $(cat "$work/data/talvor_install_11.txt" 2>/dev/null)"
            failed=1
        fi
        ;;
    esac
done < "$script"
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

# Nothing of the program's may stay behind in its temporary folder.
left=$(cd "$run_tmp" && find . -mindepth 1 | LC_ALL=C sort | head -n 10)
if [ -n "$left" ]; then
    echo "ui script: the program left files in its temporary folder:"
    printf '%s\n' "$left"
    failed=1
fi
# The hits the collector took, counted once it has stopped (every hit has been answered then).
kill "$collector_pid" 2>/dev/null && wait "$collector_pid" 2>/dev/null
collector_pid=""
hits=$(sed -n 's/^talvor_demo_server: \([0-9]*\) requests served\.$/\1/p' "$work/collector_stderr.txt")
if [ -z "$hits" ]; then
    echo "ui script: the analytics collector did not report its hits:"
    cat "$work/collector_stderr.txt"
    failed=1
elif [ "$hits" -ne "$want_hits" ]; then
    echo "ui script: $hits usage-analytics hits reached the collector, expected $want_hits"
    failed=1
fi
exit $failed
