#!/usr/bin/env bash
# Builds the installer and runs it on the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target talvor_installer
exec build/release/talvor_installer "$@"
