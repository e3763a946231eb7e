#!/usr/bin/env bash
# Installs the Debian packages that a build needs (idempotent: only what is missing).
#
#   install_deps.sh demo   what the demo builds and runs: the compiler, the libraries, the fonts
#                          the program embeds (the CJK face among them: Japanese and Chinese are
#                          drawn from it), and xprop (x11-utils), by which the demo tells a
#                          display without a window manager
#   install_deps.sh test   the above, and what the tests, the fuzzers and the benchmarks need
#                          (clang, clang-format, GoogleTest, Google Benchmark, a virtual X server, nginx, ...)
#
# nginx is installed for the tests, which start their own on 127.0.0.1: its system service is
# neither started nor enabled. Without root, the script uses sudo; without sudo it prints the
# command to run and fails. TALVOR_POLICY_RC_D names another place for the policy that keeps
# services from starting (its test runs the script on fake programs).
set -euo pipefail
kind=${1:-test}
demo=(
  build-essential cmake ninja-build ccache pkg-config
  libcurl4-openssl-dev libssl-dev ca-certificates zlib1g-dev libminizip-dev libpng-dev libfreetype-dev libunibreak-dev
  libsdl2-dev libdbus-1-dev dbus-daemon libgl-dev libgl1-mesa-dri
  fonts-dejavu-core fonts-noto-cjk fonts-roboto-unhinted python3-fonttools fonttools
  libx11-dev python3 x11-utils
)
test=(
  clang clang-format libclang-rt-dev lld libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool
  nginx-light zip unzip curl file desktop-file-utils
)
case $kind in
demo) packages=("${demo[@]}") ;;
test) packages=("${demo[@]}" "${test[@]}") ;;
*) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo_cmd=(sudo)
  else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
# A package's service (nginx's web server) must not start or be enabled: a policy that refuses
# every start, for the time of the install, and the service disabled after it.
policy=${TALVOR_POLICY_RC_D:-/usr/sbin/policy-rc.d}
own_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  own_policy=1
fi
remove_policy() { if [ "$own_policy" -eq 1 ]; then "${sudo_cmd[@]}" rm -f "$policy"; fi; }
trap remove_policy EXIT
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
for p in "${missing[@]}"; do
  [ "$p" = nginx-light ] || continue
  if command -v systemctl >/dev/null; then
    "${sudo_cmd[@]}" systemctl disable nginx.service >/dev/null 2>&1 || true
  fi
  if command -v deb-systemd-helper >/dev/null; then
    "${sudo_cmd[@]}" deb-systemd-helper disable nginx.service >/dev/null 2>&1 || true
  fi
done
