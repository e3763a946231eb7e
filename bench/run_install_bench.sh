#!/bin/sh
# The installer against plain tools on generated releases served by one nginx on 127.0.0.1,
# every figure measured in the same run.
#
# Usage: bench/run_install_bench.sh [--shape=mixed|small|both|large|wan|wan-units|wan-mixed|wan-small] [--rounds=N] [--delay_ms=MS]
#        [--rate_mbit=N] [--rate=BYTES_PER_SECOND] [--servers=N] [--trace] [BUILD_FOLDER]
#
# Shapes (bench/make_bench_release.py writes them):
#   mixed  about 2,100 files, at least 1 GiB (zips, stored units, folder archives)
#   small  20,000 files of 1 to 16 KiB in 1,000 folders (the same three kinds of unit)
#   both   mixed, then small (the default)
#   large  one 2 GiB file of random bytes as a stored unit; not part of "both": it needs about
#          10 GiB of disk (source, FINAL and BETA release copies, installation) and about 7 GiB
#          of memory while the release is generated. Only the program runs; the figures are its
#          peak memory and whether the installed file's MD5 equals the source's.
#   wan    wan-units (400 files, about 300 MiB, each its own unit), wan-mixed (400 files, about
#          300 MiB, small files in folder archives) and wan-small (3,000 files, each its own
#          unit), meant for --delay_ms.
#
# BENCH_PROGRAM_ARGS (environment) adds options to the program's command line, for example
# "--readers_per_server=4" to compare reader counts. BENCH_OTHER_PROGRAM (environment) names a
# second build of the program (another value of a limit, say): each round runs it right after
# the program, into a folder of its own, and the summary gives its wall against the program's.
# BENCH_PROGRAM (environment) names the program's build instead of BUILD_FOLDER's, so that either
# of two builds can run first in each round.
#
# --delay_ms=MS puts tools/link_proxy/link_proxy.py between every client and nginx: each byte is held MS
# milliseconds each way (20: a 40 ms round trip), optionally capped at --rate_mbit per connection
# and direction, and at --rate bytes per second for the whole link in each direction (with
# --delay_ms=0 the proxy only caps). The program, the engine and the baseline all go through it.
#
# For mixed and small, each round (round 0 warms the page cache and is not counted) installs the
# release into an empty folder three ways:
#   program   the real talvor_installer, headless (no DISPLAY), --exit_when_done, its own HOME,
#             XDG folders and TMPDIR inside the work folder, under /usr/bin/time -v; its exit
#             status must be 0
#   engine    bench/install_engine_bench, the engine polled without frames
#   baseline  curl --parallel --parallel-max 50 of every unit (the download-only time), then the
#             zip units unpacked by a fixed pool of one worker process per core
#             (bench/pooled_unpack.py), three ways, each into a folder of its own: members
#             streamed by the worker itself, zipfile's extractall, and an unzip process per
#             archive; the round's baseline is the download plus the fastest of the three
# The release lists --servers servers (3 by default), every one of them nginx behind the proxy.
# and each installed tree must equal the source. The mixed shape also times the engine's checksum
# pass against find | xargs -P<cores> md5sum over the installation, then an update by the engine
# that replaces every installed file (the cost of syncing before each rename). One summary line per shape
# gives the medians over the rounds: program wall, CPU (user+sys) and CPU per wall second, peak
# RSS, engine wall, baseline wall, the program's and the engine's wall over the baseline's of the
# same round, and the range of the load average (each round's line gives it as the round began).
# --trace: after the rounds, one more install by the program (not counted) under strace, which
# gives where its time went: the start-up before its first request, the server list and the
# directory, the start of the units' requests, the transfer and the syncs after it, the exit.
# Through a capped link (--rate) each round also says what share of the cap the program's transfer
# and the baseline's download carried, and the median of the rate the install page showed.
#
# BUILD_FOLDER defaults to build/bench (configured with -DCMAKE_BUILD_TYPE=Release
# -DTALVOR_BENCH=ON when missing; the needed targets are built with -j4 on every run). Needs
# nginx, curl, unzip, python3 and GNU time (and strace for --trace). Everything goes to one temporary folder, removed at
# the end together with nginx. A benchmark run by hand; never part of the tests.
set -eu

shape=both
rounds=3
build=""
delay_ms=0
rate_mbit=0
link_rate=0
servers=3
trace=0
for arg in "$@"; do
    case $arg in
    --shape=mixed | --shape=small | --shape=both | --shape=large | --shape=wan | --shape=wan-mixed | --shape=wan-small | --shape=wan-units) shape=${arg#--shape=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --delay_ms=*) delay_ms=${arg#--delay_ms=} ;;
    --rate_mbit=*) rate_mbit=${arg#--rate_mbit=} ;;
    --rate=*) link_rate=${arg#--rate=} ;;
    --servers=*) servers=${arg#--servers=} ;;
    --trace) trace=1 ;;
    -*) echo "usage: $0 [--shape=mixed|small|both|large|wan|wan-units|wan-mixed|wan-small] [--rounds=N] [--delay_ms=MS] [--rate_mbit=N] [--rate=BYTES_PER_SECOND] [--servers=N] [--trace] [BUILD_FOLDER]" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done
case $rounds in '' | *[!0-9]* | 0) echo "$0: --rounds needs a whole number of at least 1" >&2; exit 2 ;; esac
case $servers in '' | *[!0-9]* | 0) echo "$0: --servers needs a whole number of at least 1" >&2; exit 2 ;; esac
case $shape in both) shapes="mixed small" ;; wan) shapes="wan-units wan-mixed wan-small" ;; *) shapes=$shape ;; esac

repo=$(cd "$(dirname "$0")/.." && pwd)
# The baseline's ways of unpacking (bench/pooled_unpack.py --method).
unpackers="stream extractall unzip"
build=${build:-$repo/build/bench}
cores=$(nproc)
# Debian's interpreter, not a wrapper in PATH that starts shells of its own before Python (timed
# steps run it).
py=$(command -v /usr/bin/python3 || command -v python3)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-install-bench.XXXXXX")
nginx_pid=""
proxy_pid=""
cleanup() {
    [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null || true
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_BENCH=ON -DTALVOR_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target talvor_installer install_engine_bench talvor_sample_release >/dev/null
program=${BENCH_PROGRAM:-$build/talvor_installer}
driver=$build/bench/install_engine_bench

now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.2f", $2 - $1 }'; }
median() { sort -g | awk -v f="${1:-%.2f}" '{ v[NR] = $1 } END { printf f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f to %.2f", lo, hi }'; }
time_field() { awk -F': ' -v k="$2" 'index($0, k) { gsub(/ /, "", $2); print $2 }' "$1"; }

# The program sees only folders of the work folder: its preferences, known installations, log
# and run folders never touch the user's.
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/tmp" "$work/www"
export TMPDIR="$work/tmp"
in_work_home() {  # COMMAND...: what the program and the engine remember stays in the work folder
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp" "$@"
}
run_program() {  # INSTALL_FOLDER LOG TIME_FILE OUT_FILE [WRAPPER...]; returns the program's exit status
    folder=$1 log=$2 timing=$3 out=$4
    shift 4
    in_work_home env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/time -v -o "$timing" "$@" "${run_this:-$program}" --exit_when_done --pref:_lookup_host="127.0.0.1:$port" \
        --log_path="$log" ${BENCH_PROGRAM_ARGS:-} "$folder/" >"$out" 2>&1
}

# One more install by the program under strace (only the calls named, so that its transfer is
# barely slowed): when each step began, from the start of the process. Its connects are, in
# order, the server list's, the directory's (at once after it when the directory's address is
# remembered from the earlier rounds, else once the server list is read) and the units'; the
# program syncs with fsync, fdatasync and syncfs.
trace_program() {  # SHAPE_FOLDER
    s=$1
    rm -rf "$s/program" "$work/tmp"/* "$s/program.log"
    mkdir -p "$s/program"
    sync
    run_program "$s/program" "$s/program.log" "$s/p_time.txt" "$s/program.out" \
        strace -f -ttt --seccomp-bpf -o "$s/strace.txt" -e trace=execve,connect,fsync,fdatasync,syncfs,exit_group ||
        { echo "ERROR: the traced program failed" >&2; tail -n 20 "$s/program.out" >&2; exit 1; }
    same_tree "$s/source" "$s/program" "traced program"
    awk '
        / execve\(/ && !t0 { t0 = $2 }
        / connect\(/ && /AF_INET/ { c[++n] = $2 }
        / (fsync|fdatasync|syncfs)\(/ { if (!s0) s0 = $2; s1 = $2 }
        /<\.\.\. (fsync|fdatasync|syncfs) resumed>/ || / (fsync|fdatasync|syncfs)\(.*= / { s1 = $2 }
        / exit_group\(/ { e = $2 }
        END {
            printf "      trace: first request (server list) %.3f s after the start; connects at", c[1] - t0
            for (i = 1; i <= n && i <= 4; i++) printf " %.3f", c[i] - t0
            printf " ...; %d connects in all, the last at %.3f s\n", n, c[n] - t0
            printf "      trace: syncs from %.3f to %.3f s; exit at %.3f s\n", s0 - t0, s1 - t0, e - t0
        }' "$s/strace.txt"
    grep -E 'Advancing from|Directory fetched|Start time|end time|sync time|up to date' "$s/program.log" | sed 's/^/      trace log: /'
}

free_port() { "$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $cores;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    open_file_cache off;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/www/current;
    }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
echo "== nginx on 127.0.0.1:$port, $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg); build $build"
if [ "$delay_ms" != 0 ] || [ "$link_rate" != 0 ]; then
    # Every client talks to the proxy; the release's server list names it too.
    nginx_port=$port
    port=$(free_port)
    "$py" "$repo/tools/link_proxy/link_proxy.py" --listen "$port" --target "$nginx_port" --delay_ms "$delay_ms" \
        --rate_mbit "$rate_mbit" --rate "$link_rate" >"$work/proxy.out" 2>&1 &
    proxy_pid=$!
    for _ in $(seq 300); do grep -q ready "$work/proxy.out" 2>/dev/null && break; sleep 0.1; done
    echo "== link proxy on 127.0.0.1:$port: $delay_ms ms each way, rate cap ${rate_mbit} Mbit/s per connection, link ${link_rate} bytes/s (0: none)"
fi

# SHAPE: the source folder and the release served as the web root ($s/source, $s/release).
make_release() {
    s=$work/$1
    mkdir -p "$s"
    echo "== $1: generating the release"
    "$py" "$repo/bench/make_bench_release.py" --shape="$1" "$s/source"
    "$build/tools/sample_release/talvor_sample_release" --out="$s/release" --host="127.0.0.1:$port" \
        --source="$s/source" --servers="$servers" --no-discs >/dev/null
    ln -sfn "$s/release" "$work/www/current"
    for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/_lookup_11_/server_list_11.txt" && return; sleep 0.1; done
    echo "ERROR: nginx does not serve the release" >&2
    exit 1
}

same_tree() {  # SOURCE INSTALLED WHO
    if ! diff -r -q "$1" "$2" --exclude=release_manifest.txt --exclude=Output >"$work/diff.txt" 2>&1; then
        echo "ERROR: the $3's installation differs from the release:" >&2
        head -n 5 "$work/diff.txt" >&2
        exit 1
    fi
}

# The phases of the program's run, from its log: the line of each step and how long after the
# log's first line it came.
program_phases() {
    grep -E 'Network update of|Advancing from|Directory fetched|files to transfer|Start time|end time|sync time|up to date|could not be updated' "$1" |
        sed 's/^/      log: /' || true
}

bench_shape() {
    shape=$1
    make_release "$shape"
    s=$work/$shape
    units=$s/release/mirror1/talvor11_final
    # The baseline: stored units are fetched straight to their place, zip units to dl/ and then
    # unpacked by bench/pooled_unpack.py (one long-lived worker per core, many archives each), a
    # folder archive "dir.zip" into "dir/", single-file zips "f.zip" beside "f" (unpack.list names
    # the folder relative to the installation). The units are spread over the listed servers in
    # turn, as the program's readers spread them.
    "$py" - "$units" "$s" "http://127.0.0.1:$port/mirror%d/talvor11_final/" "$servers" <<'PY'
import os, sys, urllib.parse
units, s, base, servers = sys.argv[1:]
n = 0
with open(f"{s}/curl.cfg", "w") as cfg, open(f"{s}/units.txt", "w") as names, open(f"{s}/unpack.list", "w") as unpack:
    for folder, _, files in os.walk(units):
        for name in sorted(files):
            unit = os.path.relpath(os.path.join(folder, name), units)
            if unit == "directory.txt.zip":
                continue
            names.write(unit + "\n")
            if unit.endswith(".zip"):
                out = f"{s}/dl/{unit}"
                dest = unit[:-4] if os.path.isdir(f"{s}/source/{unit[:-4]}") else os.path.dirname(unit)
                unpack.write(f"{out}\t{dest}\n")
            else:
                out = f"{s}/baseline/{unit}"
            cfg.write(f'url = "{base % (n % int(servers) + 1)}{urllib.parse.quote(unit)}"\noutput = "{out}"\n')
            n += 1
PY
    unit_bytes=$(cd "$units" && tr '\n' '\0' <"$s/units.txt" | xargs -0 du -cb --apparent-size | tail -n 1 | cut -f1)
    echo "== $shape: $(grep -c . "$s/units.txt") units, $unit_bytes bytes; program, engine and baseline per round (round 0 warms up)"

    : >"$s/p_wall"; : >"$s/p_cpu"; : >"$s/p_share"; : >"$s/p_rss"; : >"$s/e_wall"; : >"$s/e_rss"; : >"$s/b_wall"; : >"$s/c_wall"; : >"$s/u_wall"
    : >"$s/load"; : >"$s/p_ratio"; : >"$s/e_ratio"; : >"$s/o_ratio"
    for m in $unpackers; do : >"$s/u_wall_$m"; done
    round=0
    while [ "$round" -le "$rounds" ]; do
        rm -rf "$s/program" "$s/engine" "$s/baseline" "$s/dl" "$work/tmp"/* "$s/program.log" "$s"/unpacked_*
        mkdir -p "$s/program" "$s/engine" "$s/baseline" "$s/dl"
        sync

        # The machine is shared: each round says how busy it was when the round began.
        load=$(cut -d' ' -f1 /proc/loadavg)
        status=0
        t0=$(now); run_program "$s/program" "$s/program.log" "$s/p_time.txt" "$s/program.out" || status=$?; t1=$(now)
        if [ "$status" != 0 ]; then
            echo "ERROR: the program exited with status $status; its output and log:" >&2
            tail -n 20 "$s/program.out" "$s/program.log" >&2
            exit 1
        fi
        same_tree "$s/source" "$s/program" program
        if [ -n "${BENCH_OTHER_PROGRAM:-}" ]; then
            rm -rf "$s/other" "$work/tmp"/*
            mkdir -p "$s/other"
            sync
            o0=$(now)
            run_this=$BENCH_OTHER_PROGRAM
            run_program "$s/other" "$s/other.log" "$s/o_time.txt" "$s/other.out" ||
                { echo "ERROR: the other program failed" >&2; tail -n 20 "$s/other.out" >&2; exit 1; }
            o1=$(now)
            run_this=
            same_tree "$s/source" "$s/other" "other program"
            echo "      other program $(elapsed "$o0" "$o1") s against the program's $(elapsed "$t0" "$t1") s"
            if [ "$round" -gt 0 ]; then
                echo "$(elapsed "$o0" "$o1") $(elapsed "$t0" "$t1")" | awk '{ printf "%.3f\n", $1 / $2 }' >>"$s/o_ratio"
            fi
        fi
        sync
        t2=$(now)
        in_work_home /usr/bin/time -v -o "$s/e_time.txt" "$driver" --lookup="127.0.0.1:$port" --folder="$s/engine" >"$s/engine.txt"
        t3=$(now)
        same_tree "$s/source" "$s/engine" engine
        sync
        t4=$(now)
        curl -sS --no-progress-meter --parallel --parallel-max 50 --create-dirs --fail -K "$s/curl.cfg"
        t4b=$(now)
        # Each way of unpacking into a folder of its own, the archives in the page cache for all;
        # the round's baseline takes the fastest. Each tree, with the stored units linked in, must
        # equal the source.
        best=""; unpack_line=""
        for m in $unpackers; do
            awk -F'\t' -v root="$s/unpacked_$m" '{ print $1 "\t" root "/" $2 }' "$s/unpack.list" >"$s/unpack_$m.list"
            mkdir -p "$s/unpacked_$m"
            sync
            u0=$(now)
            "$py" "$repo/bench/pooled_unpack.py" --workers "$cores" --method "$m" "$s/unpack_$m.list" ||
                { echo "ERROR: the baseline's unpacking ($m) failed" >&2; exit 1; }
            u1=$(now)
            cp -al "$s/baseline/." "$s/unpacked_$m/"
            same_tree "$s/source" "$s/unpacked_$m" "baseline ($m)"
            u=$(elapsed "$u0" "$u1")
            unpack_line="$unpack_line $m $u s,"
            if [ "$round" -gt 0 ]; then echo "$u" >>"$s/u_wall_$m"; fi
            if [ -z "$best" ] || [ "$(echo "$u $best" | awk '{ print ($1 < $2) }')" = 1 ]; then best=$u; fi
        done
        t5=$(echo "$t4b $best" | awk '{ printf "%.6f", $1 + $2 }')

        p_wall=$(elapsed "$t0" "$t1")
        p_cpu=$(echo "$(time_field "$s/p_time.txt" 'User time') $(time_field "$s/p_time.txt" 'System time')" | awk '{ printf "%.2f", $1 + $2 }')
        p_share=$(echo "$p_cpu $p_wall" | awk '{ printf "%.0f", 100 * $1 / $2 }')
        p_rss=$(( $(time_field "$s/p_time.txt" 'Maximum resident set size') / 1024 ))
        e_rss=$(( $(time_field "$s/e_time.txt" 'Maximum resident set size') / 1024 ))
        echo "round $round: program $p_wall s (CPU $p_cpu s = $p_share% of wall, peak RSS $p_rss MiB)," \
            "engine $(elapsed "$t2" "$t3") s (peak RSS $e_rss MiB), baseline $(elapsed "$t4" "$t5") s (download only $(elapsed "$t4" "$t4b") s, fastest unpack $(elapsed "$t4b" "$t5") s of${unpack_line%,})," \
            "load average $load"
        grep '^bench:' "$s/engine.txt" | sed 's/^/      engine: /'
        program_phases "$s/program.log"
        if [ "$link_rate" != 0 ]; then
            # Over a capped link: what share of the cap each one's transfer carried (the program's
            # from its log's start and end of the transfer, the baseline's download alone).
            p_transfer=$(awk '/^Start time:/ { s = $3 } /^end time:/ { e = $3 } END { printf "%.3f", e - s }' "$s/program.log")
            echo "      link: units $unit_bytes bytes; program transfer $p_transfer s," \
                "$(echo "$unit_bytes $p_transfer $link_rate" | awk '{ printf "%.0f", 100 * $1 / $2 / $3 }')% of the cap;" \
                "baseline download $(elapsed "$t4" "$t4b") s," \
                "$(echo "$unit_bytes $(elapsed "$t4" "$t4b") $link_rate" | awk '{ printf "%.0f", 100 * $1 / $2 / $3 }')% of the cap"
            # The rate the install page shows (the same text without a window goes to the log once
            # a second), from its fourth second on: the first three fill the rate's window.
            shown=$(grep -o 'downloading at [0-9]* kilobytes/second' "$s/program.log" | awk 'NR > 3 { print $3 }')
            [ -n "$shown" ] && echo "      link: the page's shown rate, median $(echo "$shown" | median %.0f) kB/s" \
                "($(echo "$shown" | range)), $(echo "$(echo "$shown" | median %.0f) $link_rate" |
                    awk '{ printf "%.0f", 100000 * $1 / $2 }')% of the cap"
        fi
        if [ "$round" -gt 0 ]; then
            echo "$p_wall" >>"$s/p_wall"; echo "$p_cpu" >>"$s/p_cpu"; echo "$p_share" >>"$s/p_share"
            echo "$p_rss" >>"$s/p_rss"; echo "$(elapsed "$t2" "$t3")" >>"$s/e_wall"; echo "$e_rss" >>"$s/e_rss"
            echo "$(elapsed "$t4" "$t5")" >>"$s/b_wall"; echo "$(elapsed "$t4" "$t4b")" >>"$s/c_wall"
            echo "$(elapsed "$t4b" "$t5")" >>"$s/u_wall"
            echo "$load" >>"$s/load"
            echo "$(elapsed "$t0" "$t1") $(elapsed "$t4" "$t5")" | awk '{ printf "%.3f\n", $1 / $2 }' >>"$s/p_ratio"
            echo "$(elapsed "$t2" "$t3") $(elapsed "$t4" "$t5")" | awk '{ printf "%.3f\n", $1 / $2 }' >>"$s/e_ratio"
        fi
        round=$((round + 1))
    done
    [ "$trace" = 1 ] && echo "== $shape: one more run of the program under strace" && trace_program "$s"
    files=$(find "$s/program" -type f | wc -l)
    bytes=$(du -sb "$s/program" | cut -f1)
    echo "installed $files files, $bytes bytes; the three trees equal the source"

    if [ "$shape" = mixed ]; then
        echo "== mixed: checksum pass (engine vs find | xargs -P$cores md5sum), page cache warm"
        find "$s/engine" -type f -print0 | xargs -0 -n 64 -P "$cores" md5sum >/dev/null
        for round in 1 2 3; do
            t0=$(now); in_work_home "$driver" --lookup="127.0.0.1:$port" --folder="$s/engine" >"$s/scan.txt"; t1=$(now)
            t2=$(now); find "$s/engine" -type f -print0 | xargs -0 -n 64 -P "$cores" md5sum >/dev/null; t3=$(now)
            pass=$(awk '/checksum pass/ { print $4 }' "$s/scan.txt")
            grep -q '^bench: 0 files, 0 tickets' "$s/scan.txt" ||
                { echo "ERROR: the second run found files to transfer" >&2; cat "$s/scan.txt" >&2; exit 1; }
            echo "round $round: engine checksum pass $pass s (whole run $(elapsed "$t0" "$t1") s), md5sum baseline $(elapsed "$t2" "$t3") s"
        done

        echo "== mixed: engine update that replaces every file (each replaced file is synced before its rename)"
        find "$s/engine" -type f ! -path "*/Output/*" -exec sh -c 'for f; do printf x >>"$f"; done' sh {} +
        sync
        t0=$(now); in_work_home "$driver" --lookup="127.0.0.1:$port" --folder="$s/engine" >"$s/update.txt"; t1=$(now)
        echo "update: $(elapsed "$t0" "$t1") s"
        grep -E '^bench: (comparison|transfer|sync)' "$s/update.txt" | sed 's/^/    /'
        same_tree "$s/source" "$s/engine" "engine's update"
    fi

    echo "summary $shape ($files files, medians of $rounds rounds): program wall $(median <"$s/p_wall") s" \
        "($(range <"$s/p_wall")), CPU $(median <"$s/p_cpu") s = $(median %.0f <"$s/p_share")% of wall," \
        "peak RSS $(median %.0f <"$s/p_rss") MiB; engine wall $(median <"$s/e_wall") s (peak RSS $(median %.0f <"$s/e_rss") MiB);" \
        "baseline wall $(median <"$s/b_wall") s ($(range <"$s/b_wall"); download only $(median <"$s/c_wall") s ($(range <"$s/c_wall")), fastest unpack $(median <"$s/u_wall") s; $(for m in $unpackers; do printf '%s %s s, ' "$m" "$(median <"$s/u_wall_$m")"; done | sed 's/, $//'));" \
        "per round against the baseline: program $(median <"$s/p_ratio")x ($(range <"$s/p_ratio")), engine" \
        "$(median <"$s/e_ratio")x; load average $(range <"$s/load")" | tee -a "$work/summary.txt"
    if [ -s "$s/o_ratio" ]; then
        echo "summary $shape: the other program's wall over the program's, per round: median" \
            "$(median %.3f <"$s/o_ratio") ($(range <"$s/o_ratio"))" | tee -a "$work/summary.txt"
    fi
    rm -rf "$s"
}

bench_large() {
    make_release large
    s=$work/large
    # One run: round 0 would only write the same 2 GiB twice.
    rm -rf "$s/program" "$work/tmp"/*
    mkdir -p "$s/program"
    sync
    echo "== large: installing one 2 GiB file with the program"
    status=0
    t0=$(now); run_program "$s/program" "$s/program.log" "$s/p_time.txt" "$s/program.out" || status=$?; t1=$(now)
    program_phases "$s/program.log"
    if [ "$status" != 0 ]; then
        echo "ERROR: the program exited with status $status; its output and log:" >&2
        tail -n 20 "$s/program.out" "$s/program.log" >&2
        exit 1
    fi
    want=$(md5sum <"$s/source/Resources/large/terrain.bin" | cut -d' ' -f1)
    have=$(md5sum <"$s/program/Resources/large/terrain.bin" | cut -d' ' -f1)
    [ "$want" = "$have" ] && md5="MD5 matches ($have)" || md5="MD5 DIFFERS (source $want, installed $have)"
    p_wall=$(elapsed "$t0" "$t1")
    p_cpu=$(echo "$(time_field "$s/p_time.txt" 'User time') $(time_field "$s/p_time.txt" 'System time')" | awk '{ printf "%.2f", $1 + $2 }')
    p_rss=$(( $(time_field "$s/p_time.txt" 'Maximum resident set size') / 1024 ))
    echo "summary large (one 2 GiB file, stored unit): program wall $p_wall s, CPU $p_cpu s, peak RSS $p_rss MiB; $md5" |
        tee -a "$work/summary.txt"
    rm -rf "$s"
    [ "$want" = "$have" ] || exit 1
}

for one in $shapes; do
    if [ "$one" = large ]; then bench_large; else bench_shape "$one"; fi
done
echo "== summary"
cat "$work/summary.txt"
