#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need (quiet, idempotent).
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev
  libcurl4-openssl-dev libssl-dev ca-certificates zlib1g-dev libminizip-dev libpng-dev libfreetype-dev
  libsdl2-dev libdbus-1-dev dbus-daemon libgl-dev libgl1-mesa-dri xvfb xauth x11-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-cjk fonts-roboto-unhinted python3-fonttools fonttools
  nginx-light zip unzip curl file python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
