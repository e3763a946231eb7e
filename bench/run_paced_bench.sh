#!/bin/sh
# The installer against one nginx on 127.0.0.1 that paces its clients: how long its transfer takes
# against what the server allows, how many requests for units the server heard, and the most of them
# in any one second.
#
# Sections: usage and shapes · the releases · nginx and the small server · one run of the program ·
# steady limits · episodes · pace (refusals, asked waits, maintenance windows, a server out of reach)
# · bounds (limits that ask a wait, shares, many readers, the give-up, a server beside another)
#
# Usage: bench/run_paced_bench.sh [--rate=R] [--units=N] [--rounds=N] [--delay_ms=MS]
#                                 [--shapes=steady|episodes|pace|bounds|all|NAME[,NAME...]] [--keep_logs=FOLDER]
#                                 [BUILD_FOLDER]
#
# --delay_ms=MS puts tools/link_proxy/link_proxy.py between the clients and nginx, holding each byte
# MS milliseconds each way: a new connection's handshake then costs a round trip that a connection
# kept open does not, as across a WAN (0, the default: no proxy).
#
# The release holds N small files (1 KiB of random bytes each, each its own stored unit; 100 by
# default); nginx serves it, its server list and its directory from one site.
#
# --shapes=steady (the default) runs each of these --rounds times (3 by default):
#   burst-0           "limit_req zone=q;" with "limit_req_zone ... rate=Rr/s" (10 by default), the
#                     limit's default: a request sooner than 1/R seconds after the last one served is
#                     answered 503 at once
#   burst-1           "limit_req zone=q burst=1;": one such request waits its turn in nginx
#   burst-1-nodelay   "limit_req zone=q burst=1 nodelay;": one is served at once
#   limit-conn        "limit_conn c 4;" (503 past it) and each answer throttled to 8 KiB/s, 40 units
#                     of 12 KiB: against curl fetching the same units over 4 connections
# Each round runs the program headless (no DISPLAY, --exit_when_done, its own HOME and XDG
# folders) into an empty folder; its exit status must be 0 and the installed tree must equal the
# source. The figure is the transfer's time, from the log's "Start time:" to its "end time:" line
# (the program clock), over what the limit allows: N units at R a second. The program's wall time
# (start-up, server list and directory included) is given beside it. One summary line per way:
# the medians over the rounds and the range of the ratio.
#
# --shapes=episodes runs, once a round, servers that change their mind or refuse in other ways,
# each against what it allows:
#   maintenance   every unit answered 503 (the server list and directory served) for 40 s from the
#                 transfer's start, then nginx is reloaded to serve: allows 40 s and a free run's time
#   quota         "rate=2r/m" on the units, no burst, 3 units: allows 60 s (one at once, then one
#                 every 30 s)
#   down-20s      every unit answered 503 from the start of the transfer for 20 s, then free: allows
#                 20 s and the time of a free run
#   gone-20s      "rate=Rr/s" on the units, no burst; nginx stopped 3 s into the transfer (its port
#                 refuses connections) and started again 20 s later: allows N/R seconds and the 20 s
#   half-refused  one reader (--readers_per_server=1), every second request on a connection
#                 answered 503: against a free run with one reader
#   two-servers   two listed servers on one port, "rate=5r/s" on the first one's units only:
#                 against a free run of the same two servers
#   retry-after   "rate=Rr/s", no burst, answered 429 with "Retry-After: 5": allows N/R seconds
#
# --shapes=pace runs, once a round, the shapes of a server's pace that end in a flood or a long
# wait unless the pace follows the server. "Slow units" are 200 units of 100 kB, each answer
# throttled to 20 kB/s a connection (a free run: about 28 s with 32 readers):
#   share-then-all      slow units; a third of the unit requests answered 503 at random for 8 s
#                       from the transfer's start, then every one for 20 s, then served: allows a
#                       free run and the 20 s
#   all-refused-96      three listed servers (96 readers), every unit answered 503 with the malformed
#                       "Retry-After: -5" for 30 s from the transfer's start, then served: allows a
#                       free run and the 30 s
#   quota-minute        "rate=1r/m", "3r/m" and "6r/m" on the units, no burst, 2, 4 and 7 units:
#                       each allows 60 s (one at once, then one a quota's interval)
#   maintenance-wait    20 units answered 503 with "Retry-After: 5" for 60 s from the transfer's
#                       start, then served: allows a free run and the 60 s
#   wait-asked          "rate=1r/s", no burst, answered 429 with "Retry-After: 30", one reader, 19
#                       units: allows 19 s
#   wait-asked-1s       "rate=4r/s", "10r/s" and "20r/s", no burst, answered 429 with
#                       "Retry-After: 1": allow N/R seconds
#   long-maintenance    slow units; every unit answered 503 for 30 s once 40 were served (those in
#                       flight go on), then served: allows a free run and the 30 s
#   half-then-all       1,000 units of 2 kB, each answer throttled to 2 kB/s, 48 readers (a free run:
#                       about 21 s); half the unit requests answered 503 at random for 10 s from the
#                       transfer's start, then every one for 25 s, then served: allows a free run
#                       and the 25 s (a refusal comes at once, so the half costs next to nothing)
#   asks-its-length     200 units; every unit answered 503 with "Retry-After: W" for W seconds from
#                       the transfer's start (W = 10 and 30), then served: allows a free run and W
#   rate-then-all       the 1,000 units of 2 kB (not throttled), "rate=50r/s", no burst, for 5 s,
#                       then every unit answered 503 for 20 s, then served, one reader: allows 20 s
#                       at the rate and the 20 s; the figure to read is what one reader asks a
#                       second once every request is refused
#   two-paths-one-limited
#                       the 1,000 throttled units from two listed servers on one port, the first
#                       one's units limited to one connection ("limit_conn ... 1", 429 past it):
#                       allows what the second server's 32 readers and one connection of the first
#                       serve (33 units a second)
#   out-of-reach-closing, out-of-reach-silent
#                       slow units from two listed servers: the first nginx, the second a small
#                       server of this script that closes every connection it accepts, or holds it
#                       and never answers: allows a free run of the first alone; the small server's
#                       connections are counted as its requests
#
# --shapes=bounds runs, once a round, steady limits and shares against what they allow, and runs
# that must end. "Slow units, 12 readers" are the slow units with --readers_per_server=12: 200
# units of 5 s over 12 connections allow 83.3 s:
#   retry-after-1r      "rate=1r/s", no burst, answered 429 with "Retry-After: 10", 14 units: allows
#                       14 s (retry-after above is the same at Rr/s with "Retry-After: 5")
#   slow-retry-after    one reader; "rate=6r/m", no burst, answered 429 with "Retry-After: 2" (a wait
#                       shorter than the limit's spacing), 7 units: allows 60 s; the line adds the
#                       accepted and refused requests after the first 10 s of unit requests
#   steady-quota        one reader; "rate=12r/m", "6r/m" and "2r/m" on the units, no burst, 13, 7 and
#                       3 units: each allows 60 s; the line adds the accepted and refused requests
#                       after the first 10 s of unit requests
#   split-half-1, split-half-4
#                       3,000 units of 1 KiB, half the unit requests answered 503 at random
#                       ("split_clients"), one reader and four: against a free run with as many
#                       readers
#   every-second-3000   the 3,000 units, one reader, every second request on a connection answered
#                       503: against a free run with one reader
#   refused-3s-96       the 3,000 units, 96 readers, every unit answered 503 for 3 s from the
#                       transfer's start, then served: against a free run with 96 readers and the
#                       3 s; the figure is the most refused requests in a second after the first
#                       (the refusals' first second)
#   directory-429       the directory answered 429 with "Retry-After: W" for ever (W = 5 and 40),
#                       --give_up_after=30: the run must end within the 30 s and one asked wait
#                       (stopped at 150 s)
#   back-asks-28        slow units, 12 readers, from two listed servers on two ports: the second one
#                       out of reach for 5 s from the transfer's start (nothing listens, nginx
#                       closing every connection unanswered, or the small server holding every
#                       connection unanswered), then answering every request 503 with
#                       "Retry-After: 28": allows 83.3 s; the line adds the second server's
#                       answered requests inside the 28 s after its first
#   asks-beside-plain   two listed servers on two ports, --give_up_after=20: the first one's units
#                       answered 429 with "Retry-After: 30" for 28 s from the transfer's start, then
#                       served; the second one answering 503 throughout: allows a free run and the
#                       30 s, and must end 0 (stopped at 150 s)
#   dead-mirror-70s     slow units, 12 readers, beside the small server that closes every connection:
#                       allows 83.3 s; the line adds the small server's connections in the 70 s from
#                       its first
#   conn-asks-5         slow units, 12 readers, "limit_conn ... 4", answered 503 with "Retry-After: 5"
#                       past it: 200 units of 5 s over 4 connections allow 250 s (and two of its
#                       waits: its first refusal, and the step past its number that finds it)
# Each line gives the unit requests nginx logged (which leaves out connections refused while it was
# stopped), how many were refused, and the most that started within any one second (from the
# access log's end time less the request's time), of all and of the refused ones, and of the refused
# ones after the first second of unit requests (whose first wave is a request from each reader).
#
# --keep_logs=FOLDER keeps each run's access log and program log there, named after the shape.
# BENCH_PROGRAM (environment) names the program to run instead of BUILD_FOLDER's (an earlier build,
# say), BENCH_PROGRAM_ARGS adds options to its command line.
#
# BUILD_FOLDER defaults to build/bench (configured with -DCMAKE_BUILD_TYPE=Release
# -DTALVOR_BENCH=ON when missing; the needed targets are built with -j4). Needs nginx, python3 and
# curl. Everything goes to one temporary folder, removed at the end together with the servers; each
# server also stops by itself after an hour (nginx under "timeout") or ten minutes (the small
# server), should this script be killed. A benchmark run by hand; never part of the tests.
set -eu

rate=10
units=100
rounds=3
shapes=steady
keep=""
build=""
delay_ms=0
usage="usage: $0 [--rate=R] [--units=N] [--rounds=N] [--delay_ms=MS] [--shapes=steady|episodes|pace|bounds|all|NAME[,NAME...]] [--keep_logs=FOLDER] [BUILD_FOLDER]"
for arg in "$@"; do
    case $arg in
    --rate=*) rate=${arg#--rate=} ;;
    --units=*) units=${arg#--units=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --shapes=*) shapes=${arg#--shapes=} ;;
    --keep_logs=*) keep=${arg#--keep_logs=} ;;
    --delay_ms=*) delay_ms=${arg#--delay_ms=} ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done

steady_shapes="burst-0 burst-1 burst-1-nodelay limit-conn"
episode_shapes="maintenance quota down-20s gone-20s half-refused two-servers retry-after"
pace_shapes="share-then-all all-refused-96 quota-minute maintenance-wait wait-asked wait-asked-1s long-maintenance
half-then-all asks-its-length rate-then-all two-paths-one-limited out-of-reach-closing out-of-reach-silent"
bound_shapes="retry-after-1r slow-retry-after steady-quota split-half-1 split-half-4 every-second-3000 refused-3s-96 directory-429
back-asks-28 asks-beside-plain dead-mirror-70s conn-asks-5"
case $shapes in
steady) selected=$steady_shapes ;;
episodes) selected=$episode_shapes ;;
pace) selected=$pace_shapes ;;
bounds) selected=$bound_shapes ;;
all) selected="$steady_shapes $episode_shapes $pace_shapes $bound_shapes" ;;
*) selected=$(echo "$shapes" | tr , ' ') ;;
esac
for name in $selected; do
    case " $(echo $steady_shapes $episode_shapes $pace_shapes $bound_shapes) " in
    *" $name "*) ;;
    *) echo "unknown shape $name; $usage" >&2; exit 2 ;;
    esac
done
wanted() { case " $(echo $selected) " in *" $1 "*) return 0 ;; esac; return 1; }
wanted_any() { for name in "$@"; do wanted "$name" && return 0; done; return 1; }

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${build:-$repo/build/bench}
py=$(command -v /usr/bin/python3 || command -v python3)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-paced-bench.XXXXXX")
nginx_pid=""
small_pid=""
proxy_pid=""
stop_nginx() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
}
stop_small_server() {
    [ -n "$small_pid" ] && kill "$small_pid" 2>/dev/null && wait "$small_pid" 2>/dev/null || true
    small_pid=""
}
cleanup() {
    stop_small_server
    stop_nginx
    [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_BENCH=ON -DTALVOR_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target talvor_installer talvor_sample_release >/dev/null
program=${BENCH_PROGRAM:-$build/talvor_installer}

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f to %.2f", lo, hi }'; }
sum() { echo "$@" | awk '{ printf "%.2f", $1 + $2 }'; }
# The most of the given times (seconds, one a line) that fall within any one second; with FROM,
# only those from FROM on.
busiest_second() {  # [FROM]
    sort -g | awk -v from="${1:-}" 'from == "" || $1 >= from { t[++n] = $1 } END { m = 0; j = 1
        for (i = 1; i <= n; i++) { while (t[i] - t[j] >= 1) j++; if (i - j + 1 > m) m = i - j + 1 }
        print m }'
}
free_port() { "$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# ---- The releases --------------------------------------------------------------------------------
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/tmp"
export TMPDIR="$work/tmp"
make_source() {  # FOLDER COUNT BYTES: COUNT files of BYTES random bytes, one unit each
    "$py" - "$@" <<'PY'
import os, random, sys
root, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(11)
os.makedirs(os.path.join(root, "Resources/paced"), exist_ok=True)
with open(os.path.join(root, "release_manifest.txt"), "w") as manifest:
    for i in range(n):
        path = f"Resources/paced/unit{i:04d}.bin"
        with open(os.path.join(root, path), "wb") as f:
            f.write(rng.randbytes(size))
        manifest.write(f"{path}\t0\n")
PY
}
# The first COUNT units of the main source.
make_subset() {  # FOLDER COUNT
    mkdir -p "$1/Resources/paced"
    head -n "$2" "$work/source/release_manifest.txt" >"$1/release_manifest.txt"
    cut -f1 "$1/release_manifest.txt" | while read -r path; do cp "$work/source/$path" "$1/$path"; done
}
make_release() {  # SOURCE RELEASE SERVERS
    "$build/tools/sample_release/talvor_sample_release" --out="$2" --host="127.0.0.1:$port" \
        --source="$1" --servers="$3" --no-discs >/dev/null
}
port=$(free_port)
# With a delay, nginx listens on a port of its own and the proxy on the one the release names.
nginx_port=$port
if [ "$delay_ms" != 0 ]; then
    nginx_port=$(free_port)
    "$py" "$repo/tools/link_proxy/link_proxy.py" --listen "$port" --target "$nginx_port" --delay_ms "$delay_ms" \
        >"$work/proxy.out" 2>&1 &
    proxy_pid=$!
    for _ in $(seq 50); do
        grep -q '^ready' "$work/proxy.out" 2>/dev/null && break
        sleep 0.1
    done
    if ! grep -q '^ready' "$work/proxy.out" 2>/dev/null; then
        echo "ERROR: the link proxy did not start: $(cat "$work/proxy.out")" >&2
        exit 1
    fi
fi
make_source "$work/source" "$units" 1024
make_release "$work/source" "$work/release" 1
allowed=$(echo "$units $rate" | awk '{ printf "%.2f", $1 / $2 }')
echo "== $units units of 1 KiB at $rate requests a second: the limit allows $allowed s; a delay of $delay_ms ms each way; load average $(cut -d' ' -f1-3 /proc/loadavg); build $build"

# ---- nginx and the small server ------------------------------------------------------------------
units_at=$(printf '~ /unit[0-9]+\\.bin$')
free_units="location $units_at { }"
access_log="$work/nginx/access.log unit"
# More server blocks (another port) for the next configuration written.
extra_servers=""
write_nginx_conf() {  # RELEASE HTTP_LINES SERVER_LINES
    mkdir -p "$work/nginx"
    cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
    log_format unit '\$msec \$request_time \$status \$uri';
    access_log $access_log;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    $2
    server {
        listen 127.0.0.1:$nginx_port;
        root $1;
        $3
    }
    $extra_servers
}
CONF
}

start_nginx_conf() {  # RELEASE HTTP_LINES SERVER_LINES
    write_nginx_conf "$@"
    timeout --foreground 3600 nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
    nginx_pid=$!
    # A connection, not a request: the limit starts untouched.
    for _ in $(seq 50); do
        "$py" -c "import socket; socket.create_connection(('127.0.0.1', $nginx_port), 1).close()" 2>/dev/null && return
        sleep 0.1
    done
    echo "ERROR: nginx did not start" >&2
    exit 1
}

# The same nginx takes a new configuration (its limits start afresh; answers under way go on).
reload_nginx() {  # RELEASE HTTP_LINES SERVER_LINES
    write_nginx_conf "$@"
    kill -HUP "$(cat "$work/nginx/nginx.pid")"
}

start_nginx() {  # LIMIT_REQ_ARGUMENTS
    start_nginx_conf "$work/release" "limit_req_zone \$binary_remote_addr zone=q:1m rate=${rate}r/s;" "limit_req $1;"
}

# A server out of reach on 127.0.0.1:PORT: it closes every connection it accepts ("closing") or
# holds it and never answers ("silent"), writes the time of each to LOG and stops after 600 s.
start_small_server() {  # PORT closing|silent LOG
    "$py" - "$@" <<'PY' &
import socket, sys, time
port, mode, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(128)
server.settimeout(0.5)
open(log_path + ".ready", "w").close()
held = []
end = time.time() + 600
with open(log_path, "w", buffering=1) as log:
    while time.time() < end:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            continue
        log.write(f"{time.time():.3f}\n")
        if mode == "closing":
            connection.close()
        else:
            held.append(connection)
PY
    small_pid=$!
    for _ in $(seq 50); do
        [ -e "$3.ready" ] && return
        sleep 0.1
    done
    echo "ERROR: the small server did not start" >&2
    exit 1
}

# ---- One run of the program ----------------------------------------------------------------------
source=$work/source
# Runs the program in the background into an empty folder: its pid in program_pid.
start_program() {  # EXTRA_ARGUMENTS
    rm -rf "$work/inst" "$work/tmp"/* "$work/program.log"
    : >"$work/nginx/access.log"
    t0=$(date +%s.%N)
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
        "$program" --exit_when_done --pref:_lookup_host="127.0.0.1:$port" --log_path="$work/program.log" \
        ${BENCH_PROGRAM_ARGS:-} "$@" "$work/inst/" >"$work/program.out" 2>&1 &
    program_pid=$!
}
# Waits for it; checks its status and the installed tree against $source; sets transfer and wall (s),
# the requests for units that nginx logged, how many were refused, and the most of each that
# started within one second.
finish_program() {  # NAME
    status=0
    wait "$program_pid" || status=$?
    if [ "$status" != 0 ]; then
        echo "ERROR: $1: the program exited with status $status; its output and log:" >&2
        tail -n 20 "$work/program.out" "$work/program.log" >&2
        exit 1
    fi
    if ! installed_as_source; then
        echo "ERROR: $1: the installation differs from the release" >&2
        exit 1
    fi
    keep_logs "$1"
    transfer=$(awk '/^Start time:/ { s = $3 } /^end time:/ { e = $3 } END { printf "%.2f", e - s }' "$work/program.log")
    wall=$(echo "$t0 $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
    requests=$(unit_starts 0 | wc -l)
    refused=$(unit_starts 1 | wc -l)
    busiest=$(unit_starts 0 | busiest_second)
    busiest_refused=$(unit_starts 1 | busiest_second)
    # The first wave (a request from each reader) is the readers' count, not a pace.
    after_first=$(unit_starts 0 | sort -g | awk 'NR == 1 { printf "%.3f", $1 + 1 }')
    busiest_later=$(unit_starts 1 | busiest_second "${after_first:-0}")
}
installed_as_source() { diff -r -q "$source" "$work/inst" --exclude=release_manifest.txt --exclude=Output >/dev/null; }
keep_logs() {  # NAME
    [ -n "$keep" ] || return 0
    mkdir -p "$keep"
    kept=$keep/$(echo "$1" | tr ' /' '__')
    cp "$work/nginx/access.log" "$kept.access.log"
    cp "$work/program.log" "$kept.program.log"
}
# The start of each unit request in nginx's access log (its end less its time); only the refused
# ones when REFUSED is 1.
unit_starts() {  # REFUSED
    awk -v refused="$1" '$4 ~ /unit[0-9]+\.bin$/ && (!refused || $3 >= 400) { printf "%.3f\n", $1 - $2 }' \
        "$work/nginx/access.log"
}
served_units() { awk '$3 == 200 && $4 ~ /unit[0-9]+\.bin$/' "$work/nginx/access.log" | wc -l; }
# These two give up when the program has ended; finish_program then says why.
wait_for_log() {  # PATTERN
    while ! grep -q "$1" "$work/program.log" 2>/dev/null && kill -0 "$program_pid" 2>/dev/null; do sleep 0.05; done
}
wait_for_served() {  # COUNT
    while [ "$(served_units)" -lt "$1" ] && kill -0 "$program_pid" 2>/dev/null; do sleep 0.05; done
}
report() {  # NAME ALLOWED WHAT_IT_ALLOWS
    echo "$1: transfer $transfer s, $(echo "$transfer $2" | awk '{ printf "%.2f", $1 / $2 }') x $3 ($2 s);" \
        "$requests unit requests, $refused refused; at most $busiest in a second ($busiest_refused refused)," \
        "$busiest_later refused after the first second;" \
        "load average $(cut -d' ' -f1 /proc/loadavg)"
}
# A free run of the same release and program arguments: what the server serves when nothing limits.
free_run() {  # RELEASE UNIT_LOCATION [EXTRA_ARGUMENTS]
    release=$1
    reload_nginx "$release" "" "$2"
    shift 2
    sleep 1
    start_program "$@"
    finish_program "free run"
    free_transfer=$transfer
}

# ---- Steady limits -------------------------------------------------------------------------------
# Runs the program --rounds times against the nginx started, each round's transfer over what the
# command MEASURE sets in round_allowed just before it; one summary line at the end.
steady_rounds() {  # NAME WHAT_IT_ALLOWS MEASURE
    : >"$work/transfer"; : >"$work/wall"; : >"$work/ratio"
    round=1
    while [ "$round" -le "$rounds" ]; do
        # The limit forgets the last round's requests.
        sleep 1
        $3
        sleep 1
        start_program
        finish_program "$1"
        ratio=$(echo "$transfer $round_allowed" | awk '{ printf "%.2f", $1 / $2 }')
        echo "round $round, $1: transfer $transfer s = $ratio x $2 ($round_allowed s); program wall $wall s;" \
            "$refused refused, at most $busiest in a second, $busiest_later refused after the first;" \
            "load average $(cut -d' ' -f1 /proc/loadavg)"
        echo "$transfer" >>"$work/transfer"; echo "$wall" >>"$work/wall"; echo "$ratio" >>"$work/ratio"
        round=$((round + 1))
    done
    stop_nginx
    echo "== $1: transfer $(median <"$work/transfer") s (median), $(median <"$work/ratio") x $2" \
        "($(range <"$work/ratio")); program wall $(median <"$work/wall") s"
}
limit_allows() { round_allowed=$allowed; }
# What a limit of connections allows: curl over 4 connections, one unit after another on each.
curl_allows() {
    t=$(date +%s.%N)
    sed 's/^/url = /; s/$/\noutput = \/dev\/null/' "$work/conn-urls" |
        curl --no-progress-meter -f --parallel --parallel-max 4 -K - ||
        { echo "ERROR: curl could not fetch the units" >&2; exit 1; }
    round_allowed=$(echo "$t $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
}

for way in "burst-0|burst 0|zone=q" "burst-1|burst 1|zone=q burst=1" "burst-1-nodelay|burst 1 nodelay|zone=q burst=1 nodelay"; do
    wanted "${way%%|*}" || continue
    way=${way#*|}
    start_nginx "${way#*|}"
    steady_rounds "${way%%|*}" "what the limit allows" limit_allows
done

if wanted limit-conn; then
    make_source "$work/source-conn" 40 12288
    make_release "$work/source-conn" "$work/release-conn" 1
    start_nginx_conf "$work/release-conn" "limit_conn_zone \$binary_remote_addr zone=c:1m;" \
        "location $units_at { limit_conn c 4; limit_rate 8k; }"
    (cd "$work/release-conn" && find ./mirror1/*_final -name 'unit*.bin') | sed "s|^\.|http://127.0.0.1:$port|" \
        >"$work/conn-urls"
    source=$work/source-conn
    steady_rounds limit-conn "curl over 4 connections" curl_allows
    source=$work/source
fi

# ---- Episodes ------------------------------------------------------------------------------------
if wanted_any $episode_shapes; then
    make_release "$work/source" "$work/release2" 2
    # The quota's release: the first three units.
    make_subset "$work/source3" 3
    make_release "$work/source3" "$work/release3" 1

    start_nginx_conf "$work/release" "" "$free_units"
    refuse_units="location $units_at { return 503; }"
    round=1
    while [ "$round" -le "$rounds" ]; do
        echo "== episodes, round $round; load average $(cut -d' ' -f1-3 /proc/loadavg)"
        if wanted_any maintenance down-20s; then
            free_run "$work/release" "$free_units"
            free_default=$free_transfer
        fi

        if wanted maintenance; then
            reload_nginx "$work/release" "" "$refuse_units"
            sleep 1
            start_program
            wait_for_log "^Start time:"
            sleep 40
            reload_nginx "$work/release" "" "$free_units"
            finish_program maintenance
            report "maintenance (40 s of 503 from the transfer's start)" "$(sum "$free_default" 40)" \
                "the window and a free run"
        fi

        if wanted quota; then
            reload_nginx "$work/release3" "limit_req_zone \$binary_remote_addr zone=m:1m rate=2r/m;" \
                "location $units_at { limit_req zone=m; }"
            sleep 1
            source=$work/source3
            start_program
            finish_program quota
            source=$work/source
            report "quota (2r/m, 3 units)" 60 "what the quota allows"
        fi

        if wanted down-20s; then
            reload_nginx "$work/release" "" "$refuse_units"
            sleep 1
            start_program
            wait_for_log "^Start time:"
            sleep 20
            reload_nginx "$work/release" "" "$free_units"
            finish_program down-20s
            report "down-20s (503 for 20 s, then free)" "$(sum "$free_default" 20)" "the 20 s and a free run"
        fi

        if wanted gone-20s; then
            paced_units="location $units_at { limit_req zone=o; }"
            paced_zone="limit_req_zone \$binary_remote_addr zone=o:1m rate=${rate}r/s;"
            reload_nginx "$work/release" "$paced_zone" "$paced_units"
            sleep 1
            start_program
            wait_for_log "^Start time:"
            sleep 3
            stop_nginx
            sleep 20
            start_nginx_conf "$work/release" "$paced_zone" "$paced_units"
            finish_program gone-20s
            report "gone-20s (nginx stopped 3 s into the transfer for 20 s, ${rate}r/s)" "$(sum "$allowed" 20)" \
                "the 20 s and what the limit allows"
        fi

        if wanted half-refused; then
            free_run "$work/release" "$free_units" --readers_per_server=1
            reload_nginx "$work/release" "map \$connection_requests \$refused { ~[02468]\$ 1; default \"\"; }" \
                "location $units_at { if (\$refused) { return 503; } }"
            sleep 1
            start_program --readers_per_server=1
            finish_program half-refused
            report "half-refused (one reader)" "$free_transfer" "a free run with one reader"
        fi

        if wanted two-servers; then
            free_run "$work/release2" "$free_units"
            reload_nginx "$work/release2" "limit_req_zone \$binary_remote_addr zone=f:1m rate=5r/s;" \
                "location ~ ^/mirror1/.*unit[0-9]+\\.bin\$ { limit_req zone=f; } $free_units"
            sleep 1
            start_program
            finish_program two-servers
            report "two-servers (5r/s on the first)" "$free_transfer" "a free run of both"
        fi

        if wanted retry-after; then
            reload_nginx "$work/release" "limit_req_zone \$binary_remote_addr zone=r:1m rate=${rate}r/s;" \
                "location $units_at { limit_req zone=r; limit_req_status 429; add_header Retry-After 5 always; }"
            sleep 1
            start_program
            finish_program retry-after
            report "retry-after (${rate}r/s, 429 with Retry-After: 5)" "$allowed" "what the limit allows"
        fi
        round=$((round + 1))
    done
    stop_nginx
fi

# ---- Bounds --------------------------------------------------------------------------------------
# Slow units: 100 kB each, every answer throttled to 20 kB/s.
make_slow_source() {
    [ -d "$work/source-slow" ] && return
    make_source "$work/source-slow" 200 100000
    make_release "$work/source-slow" "$work/release-slow" 1
}
# A release from two listed servers, the second one on another port of 127.0.0.1 (gone_port).
two_port_release() {  # SOURCE RELEASE
    [ -d "$2" ] && return
    gone_port=${gone_port:-$(free_port)}
    make_release "$1" "$2" 2
    awk -v gone="127.0.0.1:$gone_port" '/^SERVER / && ++n == 2 { $0 = "SERVER " gone } { print }' \
        "$2/_lookup_11_/server_list_11.txt" >"$work/server_list"
    mv "$work/server_list" "$2/_lookup_11_/server_list_11.txt"
}
# The slow units from two listed servers, the second one the small server or nginx on gone_port.
make_gone_release() {
    make_slow_source
    two_port_release "$work/source-slow" "$work/release-gone"
}
# A release of the first COUNT units of the main source in release-qCOUNT, its source in source-qCOUNT.
subset_release() {  # COUNT
    [ -d "$work/source-q$1" ] && return
    make_subset "$work/source-q$1" "$1"
    make_release "$work/source-q$1" "$work/release-q$1" 1
}
# Like finish_program, for runs that may fail: stops the program CAP seconds after its start, and
# sets status (its exit status, or "stopped at CAP s") and wall instead of failing.
finish_capped() {  # NAME CAP
    while kill -0 "$program_pid" 2>/dev/null &&
        [ "$(echo "$t0 $(date +%s.%N) $2" | awk '{ print ($2 - $1 < $3) }')" = 1 ]; do
        sleep 0.2
    done
    stopped=""
    kill -0 "$program_pid" 2>/dev/null && { stopped=yes; kill "$program_pid" 2>/dev/null || true; }
    status=0
    wait "$program_pid" || status=$?
    wall=$(echo "$t0 $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
    [ -n "$stopped" ] && status="stopped at $2 s"
    if [ "$status" = 0 ] && ! installed_as_source; then
        echo "ERROR: $1: the program ended 0 and the installation differs from the release" >&2
        exit 1
    fi
    keep_logs "$1"
}
# The start and status of each request nginx logged whose path matches PATTERN.
starts_of() {  # PATTERN
    awk -v p="$1" '$4 ~ p { printf "%.3f %s\n", $1 - $2, $3 }' "$work/nginx/access.log" | sort -g
}
# The accepted and refused unit requests from the first one's start plus SECONDS on.
accepted_refused_after() {  # SECONDS
    starts_of 'unit[0-9]+\.bin$' | awk -v after="$1" 'NR == 1 { from = $1 + after }
        $1 >= from { if ($2 >= 400) r++; else a++ } END { printf "%d accepted, %d refused", a, r }'
}
slow_12_allowed=83.3

# One run of the first COUNT units against a unit location with LOCATION_LINES, its logs kept as
# NAME and reported as TITLE against ALLOWED seconds; with "counted", the accepted and refused
# requests after the first 10 s too.
limited_subset_run() {  # NAME TITLE COUNT HTTP_LINES LOCATION_LINES ALLOWED WHAT_IT_ALLOWS counted|- [EXTRA_ARGUMENTS]
    name=$1 title=$2 count=$3 http_lines=$4 location_lines=$5 allowed_s=$6 what=$7 counted=$8
    shift 8
    subset_release "$count"
    reload_nginx "$work/release-q$count" "$http_lines" "location $units_at { $location_lines }"
    sleep 1
    source=$work/source-q$count
    start_program "$@"
    finish_program "$name"
    source=$work/source
    report "$title" "$allowed_s" "$what"
    if [ "$counted" = counted ]; then
        echo "  $((requests - refused)) accepted, $refused refused; after the first 10 s: $(accepted_refused_after 10)"
    fi
}

bound_retry_after_1r() {
    limited_subset_run retry-after-1r "retry-after-1r (1r/s, 429 with Retry-After: 10, 14 units)" 14 \
        "limit_req_zone \$binary_remote_addr zone=s1:1m rate=1r/s;" \
        "limit_req zone=s1; limit_req_status 429; add_header Retry-After 10 always;" 14 "what the limit allows" -
}

bound_slow_retry_after() {
    limited_subset_run slow-retry-after "slow-retry-after (6r/m, 429 with Retry-After: 2, one reader, 7 units)" 7 \
        "limit_req_zone \$binary_remote_addr zone=sr:1m rate=6r/m;" \
        "limit_req zone=sr; limit_req_status 429; add_header Retry-After 2 always;" 60 "what the limit allows" \
        counted --readers_per_server=1
}

bound_steady_quota() {
    for per_minute in 12 6 2; do
        count=$((per_minute + 1))
        limited_subset_run "steady-quota ${per_minute}r/m" "steady-quota (${per_minute}r/m, one reader, $count units)" "$count" \
            "limit_req_zone \$binary_remote_addr zone=sq$per_minute:1m rate=${per_minute}r/m;" \
            "limit_req zone=sq$per_minute;" 60 "what the quota allows" counted --readers_per_server=1
    done
}

# 3,000 units of 1 KiB: a free run with one reader takes a fraction of a second on loopback.
make_3000() {
    [ -d "$work/source-3000" ] && return
    make_source "$work/source-3000" 3000 1024
    make_release "$work/source-3000" "$work/release-3000" 1
}

# A share of the 3,000 units' requests refused (HTTP_LINES sets $refused) against a free run.
bound_share() {  # NAME READERS HTTP_LINES WHAT_IS_REFUSED
    make_3000
    source=$work/source-3000
    free_run "$work/release-3000" "$free_units" --readers_per_server="$2"
    reload_nginx "$work/release-3000" "$3" "location $units_at { if (\$refused) { return 503; } }"
    sleep 1
    start_program --readers_per_server="$2"
    finish_program "$1"
    source=$work/source
    report "$1 ($4, $2 reader(s), 3,000 units)" "$free_transfer" "a free run with $2 reader(s)"
}
split_half="split_clients \"\${request_id}\" \$refused { 50% 1; * \"\"; }"
every_second="map \$connection_requests \$refused { ~[02468]\$ 1; default \"\"; }"

bound_refused_3s_96() {
    make_3000
    source=$work/source-3000
    free_run "$work/release-3000" "$free_units" --readers_per_server=96
    reload_nginx "$work/release-3000" "" "$refuse_units"
    sleep 1
    start_program --readers_per_server=96
    wait_for_log "^Start time:"
    sleep 3
    reload_nginx "$work/release-3000" "" "$free_units"
    finish_program refused-3s-96
    source=$work/source
    report "refused-3s-96 (96 readers, every unit refused for 3 s, 3,000 units)" "$(sum "$free_transfer" 3)" \
        "a free run with 96 readers and the 3 s"
    echo "  $(unit_starts 1 | busiest_second) refused in the first second (96 readers), at most $busiest_later" \
        "in a second after it (the bound: 20)"
}

bound_directory_429() {
    for w in 5 40; do
        reload_nginx "$work/release" "" \
            "location ~ directory\\.txt\\.zip\$ { add_header Retry-After $w always; return 429; } $free_units"
        sleep 1
        start_program --give_up_after=30
        finish_capped "directory-429 $w" 150
        echo "directory-429 (429 with Retry-After: $w for ever, --give_up_after=30): status $status after $wall s," \
            "against $((30 + w)) s (the 30 s and one asked wait); $(starts_of 'directory' | wc -l) requests for the" \
            "directory; load average $(cut -d' ' -f1 /proc/loadavg)"
    done
}

# nginx as the second server of RELEASE, answering every request with LOCATION_BODY.
second_server() {  # RELEASE LOCATION_BODY
    echo "server { listen 127.0.0.1:$gone_port; root $1; location / { $2 } }"
}

bound_back_asks_28() {  # refused|closing|silent
    make_gone_release
    source=$work/source-slow
    # Away: nothing listens on its port, nginx closes every connection without an answer, or the
    # small server holds every connection unanswered.
    [ "$1" = closing ] && extra_servers=$(second_server "$work/release-gone" "return 444;")
    reload_nginx "$work/release-gone" "" "$slow_units"
    sleep 1
    if [ "$1" = silent ]; then
        rm -f "$work/small.log.ready"
        start_small_server "$gone_port" silent "$work/small.log"
    fi
    start_program --readers_per_server=12
    wait_for_log "^Start time:"
    sleep 5
    stop_small_server
    extra_servers=$(second_server "$work/release-gone" "add_header Retry-After 28 always; return 503;")
    reload_nginx "$work/release-gone" "" "$slow_units"
    extra_servers=""
    finish_program "back-asks-28 $1"
    source=$work/source
    report "back-asks-28 (slow units, 12 readers, beside a server back from 5 s $1, then asking 28 s)" \
        "$slow_12_allowed" "what the first server allows"
    # The second server's paths are its own (mirror2); nginx answers them only from its port.
    starts_of '^/mirror2/' | awk '$2 != 444' >"$work/second"
    echo "  the second server: $(wc -l <"$work/second") answered requests," \
        "$(awk 'NR == 1 { end = $1 + 28 } NR > 1 && $1 < end { n++ } END { print n + 0 }' "$work/second")" \
        "inside the 28 s after its first"
}

bound_asks_beside_plain() {
    two_port_release "$work/source" "$work/release-2p"
    extra_servers=$(second_server "$work/release-2p" "")
    free_run "$work/release-2p" "$free_units"
    extra_servers=$(second_server "$work/release-2p" "return 503;")
    reload_nginx "$work/release-2p" "" "location $units_at { add_header Retry-After 30 always; return 429; }"
    sleep 1
    start_program --give_up_after=20
    wait_for_log "^Start time:"
    # Ready a little before the wait ends: the first request after it is served.
    sleep 28
    reload_nginx "$work/release-2p" "" "$free_units"
    finish_capped asks-beside-plain 150
    extra_servers=""
    echo "asks-beside-plain (429 with Retry-After: 30 for 28 s beside a server refusing plainly," \
        "--give_up_after=20): status $status after $wall s, against $(sum "$free_transfer" 30) s" \
        "(a free run and the 30 s); the second server answered $(starts_of '^/mirror2/' | wc -l) requests;" \
        "load average $(cut -d' ' -f1 /proc/loadavg)"
}

bound_dead_mirror_70s() {
    make_gone_release
    # nginx first, which lets go of the second port if back-asks-28 had it.
    reload_nginx "$work/release-gone" "" "$slow_units"
    sleep 1
    rm -f "$work/small.log.ready"
    start_small_server "$gone_port" closing "$work/small.log"
    source=$work/source-slow
    start_program --readers_per_server=12
    finish_program dead-mirror-70s
    source=$work/source
    stop_small_server
    report "dead-mirror-70s (slow units, 12 readers, beside a server closing every connection)" \
        "$slow_12_allowed" "what the first server allows"
    echo "  the closing server: $(wc -l <"$work/small.log") connections," \
        "$(sort -g "$work/small.log" | awk 'NR == 1 { end = $1 + 70 } $1 < end { n++ } END { print n + 0 }')" \
        "in the 70 s from its first"
}

bound_conn_asks_5() {
    make_slow_source
    reload_nginx "$work/release-slow" "limit_conn_zone \$binary_remote_addr zone=ca:1m;" \
        "location $units_at { limit_conn ca 4; limit_rate 20000; add_header Retry-After 5 always; }"
    sleep 1
    source=$work/source-slow
    start_program --readers_per_server=12
    finish_program conn-asks-5
    source=$work/source
    report "conn-asks-5 (slow units, 12 readers, 4 connections, 503 with Retry-After: 5)" 250 \
        "what the limit allows"
    echo "  $(accepted_refused_after 10) after the first 10 s of unit requests"
}

if wanted_any $bound_shapes; then
    slow_units="location $units_at { limit_rate 20000; }"
    refuse_units="location $units_at { return 503; }"
    start_nginx_conf "$work/release" "" "$free_units"
    round=1
    while [ "$round" -le "$rounds" ]; do
        echo "== bounds, round $round; load average $(cut -d' ' -f1-3 /proc/loadavg)"
        if wanted retry-after-1r; then bound_retry_after_1r; fi
        if wanted slow-retry-after; then bound_slow_retry_after; fi
        if wanted steady-quota; then bound_steady_quota; fi
        if wanted split-half-1; then bound_share split-half-1 1 "$split_half" "half refused at random"; fi
        if wanted split-half-4; then bound_share split-half-4 4 "$split_half" "half refused at random"; fi
        if wanted every-second-3000; then
            bound_share every-second-3000 1 "$every_second" "every second request on a connection refused"
        fi
        if wanted refused-3s-96; then bound_refused_3s_96; fi
        if wanted directory-429; then bound_directory_429; fi
        if wanted back-asks-28; then
            for away in refused closing silent; do bound_back_asks_28 $away; done
        fi
        if wanted asks-beside-plain; then bound_asks_beside_plain; fi
        if wanted dead-mirror-70s; then bound_dead_mirror_70s; fi
        if wanted conn-asks-5; then bound_conn_asks_5; fi
        round=$((round + 1))
    done
    stop_nginx
fi

# ---- Pace ----------------------------------------------------------------------------------------
wanted_any $pace_shapes || exit 0
make_slow_source
slow_units="location $units_at { limit_rate 20000; }"
refuse_units="location $units_at { return 503; }"
start_nginx_conf "$work/release" "" "$free_units"

# A free run of the slow units, once a round.
free_slow() {
    [ -n "${free_slow_transfer:-}" ] && return
    source=$work/source-slow
    free_run "$work/release-slow" "$slow_units"
    source=$work/source
    free_slow_transfer=$free_transfer
    echo "free run of the slow units: transfer $free_slow_transfer s"
}

round=1
while [ "$round" -le "$rounds" ]; do
    echo "== pace, round $round; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    free_slow_transfer=""

    if wanted share-then-all; then
        free_slow
        source=$work/source-slow
        reload_nginx "$work/release-slow" "split_clients \"\${request_id}\" \$refused { 33.3% 1; * \"\"; }" \
            "location $units_at { if (\$refused) { return 503; } limit_rate 20000; }"
        sleep 1
        start_program
        wait_for_log "^Start time:"
        sleep 8
        reload_nginx "$work/release-slow" "" "$refuse_units"
        sleep 20
        reload_nginx "$work/release-slow" "" "$slow_units"
        finish_program share-then-all
        source=$work/source
        report "share-then-all (a third refused for 8 s, then all for 20 s, slow units)" \
            "$(sum "$free_slow_transfer" 20)" "a free run and the 20 s"
    fi

    if wanted all-refused-96; then
        [ -d "$work/release-3s" ] || make_release "$work/source" "$work/release-3s" 3
        free_run "$work/release-3s" "$free_units"
        reload_nginx "$work/release-3s" "" "location $units_at { add_header Retry-After -5 always; return 503; }"
        sleep 1
        start_program
        wait_for_log "^Start time:"
        sleep 30
        reload_nginx "$work/release-3s" "" "$free_units"
        finish_program all-refused-96
        report "all-refused-96 (three servers, 503 with Retry-After: -5 for 30 s)" "$(sum "$free_transfer" 30)" \
            "a free run and the 30 s"
    fi

    if wanted quota-minute; then
        for per_minute in 1 3 6; do
            count=$((per_minute + 1))
            [ -d "$work/source-q$count" ] || {
                make_subset "$work/source-q$count" "$count"
                make_release "$work/source-q$count" "$work/release-q$count" 1
            }
            reload_nginx "$work/release-q$count" "limit_req_zone \$binary_remote_addr zone=m$per_minute:1m rate=${per_minute}r/m;" \
                "location $units_at { limit_req zone=m$per_minute; }"
            sleep 1
            source=$work/source-q$count
            start_program
            finish_program "quota-minute ${per_minute}r/m"
            source=$work/source
            report "quota-minute (${per_minute}r/m, $count units)" 60 "what the quota allows"
        done
    fi

    if wanted maintenance-wait; then
        [ -d "$work/source-q20" ] || { make_subset "$work/source-q20" 20; make_release "$work/source-q20" "$work/release-q20" 1; }
        source=$work/source-q20
        free_run "$work/release-q20" "$free_units"
        reload_nginx "$work/release-q20" "" "location $units_at { add_header Retry-After 5 always; return 503; }"
        sleep 1
        start_program
        wait_for_log "^Start time:"
        sleep 60
        reload_nginx "$work/release-q20" "" "$free_units"
        finish_program maintenance-wait
        source=$work/source
        report "maintenance-wait (20 units, 503 with Retry-After: 5 for 60 s)" "$(sum "$free_transfer" 60)" \
            "a free run and the 60 s"
    fi

    if wanted wait-asked; then
        [ -d "$work/source-q19" ] || { make_subset "$work/source-q19" 19; make_release "$work/source-q19" "$work/release-q19" 1; }
        reload_nginx "$work/release-q19" "limit_req_zone \$binary_remote_addr zone=w:1m rate=1r/s;" \
            "location $units_at { limit_req zone=w; limit_req_status 429; add_header Retry-After 30 always; }"
        sleep 1
        source=$work/source-q19
        start_program --readers_per_server=1
        finish_program wait-asked
        source=$work/source
        report "wait-asked (1r/s, 429 with Retry-After: 30, one reader, 19 units)" 19 "what the limit allows"
    fi

    if wanted wait-asked-1s; then
        for per_second in 4 10 20; do
            reload_nginx "$work/release" "limit_req_zone \$binary_remote_addr zone=a$per_second:1m rate=${per_second}r/s;" \
                "location $units_at { limit_req zone=a$per_second; limit_req_status 429; add_header Retry-After 1 always; }"
            sleep 1
            start_program
            finish_program "wait-asked-1s ${per_second}r/s"
            report "wait-asked-1s (${per_second}r/s, 429 with Retry-After: 1)" \
                "$(echo "$units $per_second" | awk '{ printf "%.2f", $1 / $2 }')" "what the limit allows"
        done
    fi

    if wanted long-maintenance; then
        free_slow
        source=$work/source-slow
        reload_nginx "$work/release-slow" "" "$slow_units"
        sleep 1
        start_program
        wait_for_served 40
        reload_nginx "$work/release-slow" "" "$refuse_units"
        sleep 30
        reload_nginx "$work/release-slow" "" "$slow_units"
        finish_program long-maintenance
        source=$work/source
        report "long-maintenance (slow units, 503 for 30 s once 40 were served)" "$(sum "$free_slow_transfer" 30)" \
            "a free run and the 30 s"
    fi

    if [ ! -d "$work/source-2k" ] && wanted_any half-then-all rate-then-all two-paths-one-limited; then
        make_source "$work/source-2k" 1000 2000
        make_release "$work/source-2k" "$work/release-2k" 1
        make_release "$work/source-2k" "$work/release-2k2" 2
    fi
    throttled_2k="location $units_at { limit_rate 2000; }"

    if wanted half-then-all; then
        source=$work/source-2k
        free_run "$work/release-2k" "$throttled_2k" --readers_per_server=48
        reload_nginx "$work/release-2k" "split_clients \"\${request_id}\" \$refused { 50% 1; * \"\"; }" \
            "location $units_at { if (\$refused) { return 503; } limit_rate 2000; }"
        sleep 1
        start_program --readers_per_server=48
        wait_for_log "^Start time:"
        sleep 10
        reload_nginx "$work/release-2k" "" "location $units_at { return 503; }"
        sleep 25
        reload_nginx "$work/release-2k" "" "$throttled_2k"
        finish_program half-then-all
        source=$work/source
        report "half-then-all (half refused for 10 s, then all for 25 s, 1,000 throttled units, 48 readers)" \
            "$(sum "$free_transfer" 25)" "a free run and the 25 s"
    fi

    if wanted asks-its-length; then
        [ -d "$work/source-q200" ] || { make_subset "$work/source-q200" 200; make_release "$work/source-q200" "$work/release-q200" 1; }
        source=$work/source-q200
        free_run "$work/release-q200" "$free_units"
        for w in 10 30; do
            reload_nginx "$work/release-q200" "" "location $units_at { add_header Retry-After $w always; return 503; }"
            sleep 1
            start_program
            wait_for_log "^Start time:"
            sleep "$w"
            reload_nginx "$work/release-q200" "" "$free_units"
            finish_program "asks-its-length $w"
            report "asks-its-length (200 units, 503 with Retry-After: $w for $w s)" "$(sum "$free_transfer" "$w")" \
                "a free run and the $w s"
        done
        source=$work/source
    fi

    if wanted rate-then-all; then
        source=$work/source-2k
        reload_nginx "$work/release-2k" "limit_req_zone \$binary_remote_addr zone=n:1m rate=50r/s;" \
            "location $units_at { limit_req zone=n; }"
        sleep 1
        start_program --readers_per_server=1
        wait_for_log "^Start time:"
        sleep 5
        reload_nginx "$work/release-2k" "" "location $units_at { return 503; }"
        sleep 20
        reload_nginx "$work/release-2k" "" "$free_units"
        finish_program rate-then-all
        source=$work/source
        report "rate-then-all (50r/s for 5 s, then all refused for 20 s, one reader)" 40 "20 s at the rate and the 20 s"
    fi

    if wanted two-paths-one-limited; then
        source=$work/source-2k
        free_run "$work/release-2k2" "$throttled_2k"
        reload_nginx "$work/release-2k2" "limit_conn_zone \$binary_remote_addr zone=one:1m;" \
            "location ~ ^/mirror1/.*unit[0-9]+\\.bin\$ { limit_conn one 1; limit_conn_status 429; limit_rate 2000; } $throttled_2k"
        sleep 1
        start_program
        finish_program two-paths-one-limited
        source=$work/source
        report "two-paths-one-limited (one connection on the first; a free run of both: $free_transfer s)" 30.3 \
            "what the two allow"
    fi

    for mode in closing silent; do
        wanted "out-of-reach-$mode" || continue
        free_slow
        make_gone_release
        rm -f "$work/small.log.ready"
        start_small_server "$gone_port" "$mode" "$work/small.log"
        reload_nginx "$work/release-gone" "" "$slow_units"
        sleep 1
        source=$work/source-slow
        start_program
        finish_program "out-of-reach-$mode"
        source=$work/source
        stop_small_server
        report "out-of-reach-$mode (slow units beside a server that is $mode)" "$free_slow_transfer" \
            "a free run of the slow server alone"
        first=$(sort -g "$work/small.log" | awk 'NR == 1 { printf "%.3f", $1 + 1 }')
        echo "  the $mode server: $(wc -l <"$work/small.log") connections, at most $(busiest_second <"$work/small.log")" \
            "in a second, $(busiest_second "${first:-0}" <"$work/small.log") after the first second"
    done
    round=$((round + 1))
done
