#!/bin/sh
# `cmake --install` puts the program, its launcher entry and its icon where the freedesktop
# conventions say, under a prefix of the test's own; the entry names the installed program and
# icon, and the installed program runs.
#
#   cmake_install.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "install: cmake --install failed"; exit 1; }
fail=0
for f in bin/talvor_installer share/applications/talvor-installer.desktop \
         share/icons/hicolor/128x128/apps/talvor-installer.png; do
    [ -f "$prefix/$f" ] || { echo "install: $f is missing"; fail=1; }
done
[ "$fail" -eq 0 ] || exit 1
entry="$prefix/share/applications/talvor-installer.desktop"
grep -qx 'Exec=talvor_installer' "$entry" || { echo "install: the entry does not start talvor_installer"; exit 1; }
grep -qx 'Icon=talvor-installer' "$entry" || { echo "install: the entry does not name the icon"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || exit 1
fi
file "$prefix/share/icons/hicolor/128x128/apps/talvor-installer.png" | grep -q 'PNG image data, 128 x 128' \
    || { echo "install: the icon is not a 128 x 128 PNG"; exit 1; }
[ -x "$prefix/bin/talvor_installer" ] && "$prefix/bin/talvor_installer" --version >/dev/null \
    || { echo "install: the installed program does not run"; exit 1; }
echo "install: program, entry and icon in place"
