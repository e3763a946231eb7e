#!/usr/bin/env bash
# Builds the installer and runs it on the built-in demo: a sample release served on 127.0.0.1
# is installed into build/demo/installation/ (run it again for an update). Arguments are passed
# on to the installer. Without a display the installer runs headless and quits when done.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh demo

build=build/release
demo=build/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvor_installer talvor_sample_release talvor_demo_server

mkdir -p "$demo/release"
server_out=$(mktemp)
log="$demo/Talvor Installer Log.txt"
server_pid=""
tail_pid=""
cleanup() {
  [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null || true
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$server_out"
}
trap cleanup EXIT

"$build/tools/demo_server/talvor_demo_server" "$demo/release" >"$server_out" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(awk '/^PORT /{print $2; exit}' "$server_out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "The demo server did not start." >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "The demo server did not report its port." >&2; exit 1; }
echo "Demo server on 127.0.0.1:$port"

# The server list names the server's host and port, so the release is written for this port.
"$build/tools/sample_release/talvor_sample_release" --out="$demo/release" --host="127.0.0.1:$port" --no-discs

args=(--pref:_lookup_host="127.0.0.1:$port" --log_path="$log")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running headless; the demo ends when the update ends."
  args+=(--exit_when_done)
elif [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xprop >/dev/null &&
     ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  # A display without a window manager (xvfb-run): nobody could close the window.
  echo "No window manager on $DISPLAY: the demo ends when the update ends."
  args+=(--exit_when_done)
else
  echo "Close the installer's window (or press Ctrl+C) to end the demo."
fi

: >"$log"
tail -n +1 -F "$log" 2>/dev/null &
tail_pid=$!
status=0
"$build/talvor_installer" "${args[@]}" "$@" "$demo/installation/" || status=$?
sleep 0.3
if [ "$status" -eq 0 ]; then
  echo "The installer ended successfully; the installation is in $demo/installation/ (log: $log)."
else
  echo "The installer ended with exit status $status (see the log: $log)." >&2
fi
exit "$status"
