#!/bin/sh
# The installer against one nginx on 127.0.0.1 that paces its clients: how long its transfer takes
# against what the server allows, and how many requests for units the server heard.
#
# Usage: bench/run_paced_bench.sh [--rate=R] [--units=N] [--rounds=N] [--shapes=steady|episodes|all]
#                                 [BUILD_FOLDER]
#
# The release holds N small files (1 KiB of random bytes each, each its own stored unit; 100 by
# default); nginx serves it, its server list and its directory from one site with
# "limit_req_zone ... rate=Rr/s" (10 by default), three ways in turn:
#   burst 0           "limit_req zone=q;", the limit's default: a request sooner than 1/R
#                     seconds after the last one served is answered 503 at once
#   burst 1           "limit_req zone=q burst=1;": one such request waits its turn in nginx
#   burst 1 nodelay   "limit_req zone=q burst=1 nodelay;": one is served at once
# Each round runs the program headless (no DISPLAY, --exit_when_done, its own HOME and XDG
# folders) into an empty folder; its exit status must be 0 and the installed tree must equal the
# source. The figure is the transfer's time, from the log's "Start time:" to its "end time:" line
# (the program clock), over what the limit allows: N units at R a second. The program's wall time
# (start-up, server list and directory included) is given beside it. One summary line per way:
# the medians over the rounds and the range of the ratio.
#
# --shapes=episodes (or all) runs, once a round, servers that change their mind or refuse in other
# ways, each against what it allows, with the unit requests that nginx logged:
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
# BUILD_FOLDER defaults to build/bench (configured with -DCMAKE_BUILD_TYPE=Release
# -DTALVOR_BENCH=ON when missing; the needed targets are built with -j4). Needs nginx, python3.
# Everything goes to one temporary folder, removed at the end together with nginx. A benchmark run
# by hand; never part of the tests.
set -eu

rate=10
units=100
rounds=3
shapes=steady
build=""
for arg in "$@"; do
    case $arg in
    --rate=*) rate=${arg#--rate=} ;;
    --units=*) units=${arg#--units=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --shapes=*) shapes=${arg#--shapes=} ;;
    -*) echo "usage: $0 [--rate=R] [--units=N] [--rounds=N] [--shapes=steady|episodes|all] [BUILD_FOLDER]" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${build:-$repo/build/bench}
py=$(command -v /usr/bin/python3 || command -v python3)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-paced-bench.XXXXXX")
nginx_pid=""
stop_nginx() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
}
cleanup() {
    stop_nginx
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_BENCH=ON -DTALVOR_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target talvor_installer talvor_sample_release >/dev/null
program=$build/talvor_installer

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f to %.2f", lo, hi }'; }
free_port() { "$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/tmp" "$work/source"
export TMPDIR="$work/tmp"
"$py" - "$work/source" "$units" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(11)
with open(os.path.join(root, "release_manifest.txt"), "w") as manifest:
    for i in range(n):
        path = f"Resources/paced/unit{i:04d}.bin"
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(1024)))
        manifest.write(f"{path}\t0\n")
PY
port=$(free_port)
"$build/tools/sample_release/talvor_sample_release" --out="$work/release" --host="127.0.0.1:$port" \
    --source="$work/source" --servers=1 --no-discs >/dev/null
allowed=$(echo "$units $rate" | awk '{ printf "%.2f", $1 / $2 }')
echo "== $units units of 1 KiB at $rate requests a second: the limit allows $allowed s; load average $(cut -d' ' -f1-3 /proc/loadavg); build $build"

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
    log_format unit '\$status \$uri';
    access_log ${access_log:-off};
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    $2
    server {
        listen 127.0.0.1:$port;
        root $1;
        $3
    }
}
CONF
}

start_nginx_conf() {  # RELEASE HTTP_LINES SERVER_LINES
    write_nginx_conf "$@"
    nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
    nginx_pid=$!
    # A connection, not a request: the limit starts untouched.
    for _ in $(seq 50); do
        "$py" -c "import socket; socket.create_connection(('127.0.0.1', $port), 1).close()" 2>/dev/null && return
        sleep 0.1
    done
    echo "ERROR: nginx did not start" >&2
    exit 1
}

# The same nginx takes a new configuration (its limits start afresh).
reload_nginx() {  # RELEASE HTTP_LINES SERVER_LINES
    write_nginx_conf "$@"
    kill -HUP "$nginx_pid"
}

start_nginx() {  # LIMIT_REQ_ARGUMENTS
    start_nginx_conf "$work/release" "limit_req_zone \$binary_remote_addr zone=q:1m rate=${rate}r/s;" "limit_req $1;"
}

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
# and the requests for units that nginx logged (none while its access log is off).
finish_program() {  # NAME
    status=0
    wait "$program_pid" || status=$?
    if [ "$status" != 0 ]; then
        echo "ERROR: $1: the program exited with status $status; its output and log:" >&2
        tail -n 20 "$work/program.out" "$work/program.log" >&2
        exit 1
    fi
    if ! diff -r -q "$source" "$work/inst" --exclude=release_manifest.txt --exclude=Output >/dev/null; then
        echo "ERROR: $1: the installation differs from the release" >&2
        exit 1
    fi
    transfer=$(awk '/^Start time:/ { s = $3 } /^end time:/ { e = $3 } END { printf "%.2f", e - s }' "$work/program.log")
    wall=$(echo "$t0 $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
    requests=$(grep -c 'unit[0-9]*\.bin$' "$work/nginx/access.log" || true)
    refused=$(grep -c '^[45][0-9][0-9] .*unit[0-9]*\.bin$' "$work/nginx/access.log" || true)
}

[ "$shapes" = episodes ] ||
for way in "burst 0|zone=q" "burst 1|zone=q burst=1" "burst 1 nodelay|zone=q burst=1 nodelay"; do
    name=${way%%|*}
    start_nginx "${way#*|}"
    : >"$work/transfer"; : >"$work/wall"; : >"$work/ratio"
    round=1
    while [ "$round" -le "$rounds" ]; do
        # The limit forgets the last round's requests.
        sleep 1
        start_program
        finish_program "$name"
        ratio=$(echo "$transfer $allowed" | awk '{ printf "%.2f", $1 / $2 }')
        refused=$(grep -c "turned a reader away" "$work/program.log" || true)
        echo "round $round, $name: transfer $transfer s = $ratio x what the limit allows; program wall $wall s;" \
            "$refused refusals logged; load average $(cut -d' ' -f1 /proc/loadavg)"
        echo "$transfer" >>"$work/transfer"; echo "$wall" >>"$work/wall"; echo "$ratio" >>"$work/ratio"
        round=$((round + 1))
    done
    stop_nginx
    echo "== $name: transfer $(median <"$work/transfer") s (median), $(median <"$work/ratio") x what the limit allows" \
        "($(range <"$work/ratio")); program wall $(median <"$work/wall") s"
done

[ "$shapes" = steady ] && exit 0

# ---- Episodes ------------------------------------------------------------------------------------
units_at=$(printf '~ /unit[0-9]+\\.bin$')
"$build/tools/sample_release/talvor_sample_release" --out="$work/release2" --host="127.0.0.1:$port" \
    --source="$work/source" --servers=2 --no-discs >/dev/null
free_units="location $units_at { }"
# The quota's release: the first three units.
mkdir -p "$work/source3/Resources/paced"
cp "$work/source/Resources/paced/unit0000.bin" "$work/source/Resources/paced/unit0001.bin" \
    "$work/source/Resources/paced/unit0002.bin" "$work/source3/Resources/paced/"
head -n 3 "$work/source/release_manifest.txt" >"$work/source3/release_manifest.txt"
"$build/tools/sample_release/talvor_sample_release" --out="$work/release3" --host="127.0.0.1:$port" \
    --source="$work/source3" --servers=1 --no-discs >/dev/null

wait_for_log() {  # PATTERN
    while ! grep -q "$1" "$work/program.log" 2>/dev/null; do sleep 0.05; done
}
report() {  # NAME ALLOWED WHAT_IT_ALLOWS
    echo "$1: transfer $transfer s, $(echo "$transfer $2" | awk '{ printf "%.2f", $1 / $2 }') x $3 ($2 s);" \
        "$requests unit requests, $refused refused; load average $(cut -d' ' -f1 /proc/loadavg)"
}
# A free run of the same release and program arguments: what the server serves when nothing limits.
free_run() {  # RELEASE [EXTRA_ARGUMENTS]
    release=$1
    shift
    reload_nginx "$release" "" "$free_units"
    sleep 1
    start_program "$@"
    finish_program "free run"
    free_transfer=$transfer
}

access_log="$work/nginx/access.log unit"
start_nginx_conf "$work/release" "" "$free_units"
refuse_units="location $units_at { return 503; }"
round=1
while [ "$round" -le "$rounds" ]; do
    echo "== episodes, round $round; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    free_run "$work/release"
    free_default=$free_transfer

    reload_nginx "$work/release" "" "$refuse_units"
    sleep 1
    start_program
    wait_for_log "^Start time:"
    sleep 40
    reload_nginx "$work/release" "" "$free_units"
    finish_program maintenance
    report "maintenance (40 s of 503 from the transfer's start)" "$(echo "$free_default" | awk '{ printf "%.2f", $1 + 40 }')" \
        "the window and a free run"

    reload_nginx "$work/release3" "limit_req_zone \$binary_remote_addr zone=m:1m rate=2r/m;" \
        "location $units_at { limit_req zone=m; }"
    sleep 1
    source=$work/source3
    start_program
    finish_program quota
    source=$work/source
    report "quota (2r/m, 3 units)" 60 "what the quota allows"

    reload_nginx "$work/release" "" "$refuse_units"
    sleep 1
    start_program
    wait_for_log "^Start time:"
    sleep 20
    reload_nginx "$work/release" "" "$free_units"
    finish_program down-20s
    report "down-20s (503 for 20 s, then free)" "$(echo "$free_default" | awk '{ printf "%.2f", $1 + 20 }')" \
        "the 20 s and a free run"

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
    report "gone-20s (nginx stopped 3 s into the transfer for 20 s, ${rate}r/s)" \
        "$(echo "$allowed" | awk '{ printf "%.2f", $1 + 20 }')" "the 20 s and what the limit allows"

    free_run "$work/release" --readers_per_server=1
    reload_nginx "$work/release" "map \$connection_requests \$refused { ~[02468]\$ 1; default \"\"; }" \
        "location $units_at { if (\$refused) { return 503; } }"
    sleep 1
    start_program --readers_per_server=1
    finish_program half-refused
    report "half-refused (one reader)" "$free_transfer" "a free run with one reader"

    free_run "$work/release2"
    reload_nginx "$work/release2" "limit_req_zone \$binary_remote_addr zone=f:1m rate=5r/s;" \
        "location ~ ^/mirror1/.*unit[0-9]+\\.bin\$ { limit_req zone=f; } $free_units"
    sleep 1
    start_program
    finish_program two-servers
    report "two-servers (5r/s on the first)" "$free_transfer" "a free run of both"

    reload_nginx "$work/release" "limit_req_zone \$binary_remote_addr zone=r:1m rate=${rate}r/s;" \
        "location $units_at { limit_req zone=r; limit_req_status 429; add_header Retry-After 5 always; }"
    sleep 1
    start_program
    finish_program retry-after
    report "retry-after (${rate}r/s, 429 with Retry-After: 5)" "$allowed" "what the limit allows"
    round=$((round + 1))
done
