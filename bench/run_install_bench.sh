#!/bin/sh
# The install engine against plain tools, on a generated release of at least 1 GiB in about
# 2,100 files, measured in the same run:
#   1. checksum pass over the installation (in the page cache) against
#      find ... -print0 | xargs -0 -P<cores> md5sum
#   2. network install from nginx on 127.0.0.1 (zip units) against curl --parallel + unzip,
#      with the engine's peak memory from /usr/bin/time -v.
#   3. an update that replaces every installed file.
# Usage: bench/run_install_bench.sh [BUILD_FOLDER]   (default build/bench, configured and built
# with -DCMAKE_BUILD_TYPE=Release -DTALVOR_BENCH=ON when missing). Needs nginx, curl, unzip,
# python3 and GNU time. Work files go to a temporary folder that is removed at the end.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/bench}
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-install-bench.XXXXXX")
nginx_pid=""
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

if [ ! -x "$build/bench/install_engine_bench" ] || [ ! -x "$build/tools/sample_release/talvor_sample_release" ]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_BENCH=ON -DTALVOR_TESTS=OFF >/dev/null
    cmake --build "$build" --target install_engine_bench talvor_sample_release >/dev/null
fi
driver=$build/bench/install_engine_bench

now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", $2 - $1 }'; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "== generating the release (port $port, $cores cores)"
python3 "$repo/bench/make_bench_release.py" "$work/source"
"$build/tools/sample_release/talvor_sample_release" --out="$work/release" --host="127.0.0.1:$port" \
    --source="$work/source" --servers=2 --no-discs
units=$work/release/mirror1/talvor11_final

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
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/release;
    }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/_lookup_11_/server_list_11.txt" && break; sleep 0.1; done

# The baseline's unit list: every download unit of the release folder.
(cd "$units" && find . -type f ! -name directory.txt.zip | sed 's|^\./||' | sort) >"$work/units.txt"
awk -v base="http://127.0.0.1:$port/mirror1/talvor11_final/" -v out="$work/dl/" \
    '{ printf "url = \"%s%s\"\noutput = \"%s%s\"\n", base, $0, out, $0 }' "$work/units.txt" >"$work/curl.cfg"

baseline_install() {
    curl -sS --no-progress-meter --parallel --parallel-max 50 --create-dirs --fail -K "$work/curl.cfg"
    # Folder archives ("dir.zip") unpack into "dir/", single-file archives ("f.zip") beside "f".
    (cd "$work/dl" && find . -type f | sed 's|^\./||') | while read -r unit; do
        case $unit in
        */packs/*.zip) printf '%s\0%s\0' "$unit" "${unit%.zip}" ;;
        *.zip) printf '%s\0%s\0' "$unit" "$(dirname "$unit")" ;;
        *) printf '%s\0%s\0' "$unit" "=" ;;
        esac
    done | (cd "$work/dl" && xargs -0 -n 2 -P "$cores" sh -c '
        if [ "$1" = "=" ]; then mkdir -p "'"$work"'/baseline/$(dirname "$0")"; cp "$0" "'"$work"'/baseline/$0";
        else mkdir -p "'"$work"'/baseline/$1"; unzip -qo "$0" -d "'"$work"'/baseline/$1"; fi')
}

engine_install() {
    /usr/bin/time -v -o "$work/time.txt" "$driver" --lookup="127.0.0.1:$port" --folder="$work/install" \
        >"$work/engine.txt"
}

echo "== network install (engine vs curl --parallel + unzip); round 0 warms up"
for round in 0 1 2 3; do
    rm -rf "$work/install" "$work/dl" "$work/baseline"
    mkdir -p "$work/dl" "$work/baseline"
    sync
    t0=$(now); engine_install; t1=$(now)
    t2=$(now); baseline_install; t3=$(now)
    rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
    echo "round $round: engine $(elapsed "$t0" "$t1") s (peak RSS $((rss / 1024)) MiB), baseline $(elapsed "$t2" "$t3") s"
    grep '^bench:' "$work/engine.txt" | sed 's/^/    /'
done
files=$(find "$work/install" -type f | wc -l)
bytes=$(du -sb "$work/install" | cut -f1)
echo "installed $files files, $bytes bytes"
if ! diff -r -q "$work/source" "$work/install" --exclude=release_manifest.txt --exclude=Output >/dev/null; then
    echo "ERROR: the installation differs from the release" >&2
    exit 1
fi

echo "== checksum pass (engine vs find | xargs -P$cores md5sum), page cache warm"
find "$work/install" -type f -print0 | xargs -0 -n 64 -P "$cores" md5sum >/dev/null
for round in 1 2 3; do
    t0=$(now); "$driver" --lookup="127.0.0.1:$port" --folder="$work/install" >"$work/scan.txt"; t1=$(now)
    t2=$(now); find "$work/install" -type f -print0 | xargs -0 -n 64 -P "$cores" md5sum >/dev/null; t3=$(now)
    pass=$(awk '/checksum pass/ { print $4 }' "$work/scan.txt")
    grep -q ', 0 to transfer' "$work/scan.txt" || { echo "ERROR: the second run found files to transfer" >&2; exit 1; }
    echo "round $round: engine checksum pass $pass s (whole run $(elapsed "$t0" "$t1") s), md5sum baseline $(elapsed "$t2" "$t3") s"
done

echo "== update that replaces every file (each replaced file is synced before its rename)"
find "$work/install" -type f ! -path "*/Output/*" -exec sh -c 'for f; do printf x >>"$f"; done' sh {} +
sync
t0=$(now); "$driver" --lookup="127.0.0.1:$port" --folder="$work/install" >"$work/update.txt"; t1=$(now)
echo "update: $(elapsed "$t0" "$t1") s"
grep -E '^bench: (comparison|transfer|sync)' "$work/update.txt" | sed 's/^/    /'
if ! diff -r -q "$work/source" "$work/install" --exclude=release_manifest.txt --exclude=Output >/dev/null; then
    echo "ERROR: the updated installation differs from the release" >&2
    exit 1
fi
