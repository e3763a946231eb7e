#!/bin/sh
# `cmake --install` puts the program, its launcher entry and its icon (at the usual sizes) where
# the freedesktop conventions say, under a prefix of the test's own; the entry names the installed
# program, its icon and its windows' class, says its name and comment in every language the
# program ships (as the program's texts say them), and the installed program runs.
#
#   cmake_install.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "install: cmake --install failed"; exit 1; }
fail=0
sizes="16 32 48 64 128 256"
for f in bin/talvor_installer share/applications/talvor-installer.desktop; do
    [ -f "$prefix/$f" ] || { echo "install: $f is missing"; fail=1; }
done
for size in $sizes; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/talvor-installer.png"
    file "$icon" | grep -q "PNG image data, $size x $size" || { echo "install: no $size x $size PNG icon"; fail=1; }
done
[ "$fail" -eq 0 ] || exit 1
entry="$prefix/share/applications/talvor-installer.desktop"
grep -qx 'Exec=talvor_installer' "$entry" || { echo "install: the entry does not start talvor_installer"; exit 1; }
grep -qx 'Icon=talvor-installer' "$entry" || { echo "install: the entry does not name the icon"; exit 1; }
# The class the program gives its windows: the desktop matches them with the entry by it.
class=$(sed -n 's/^inline constexpr const char\* INS_window_class = "\(.*\)";$/\1/p' \
    "$source/app/Installer-f/INS_window.h")
[ -n "$class" ] && grep -qx "StartupWMClass=$class" "$entry" \
    || { echo "install: the entry's StartupWMClass is not the windows' class \"$class\""; exit 1; }
# Each translated key in each shipped language, as that language's text resource says it.
for pair in German:de French:fr Italian:it Spanish:es Portuguese:pt Russian:ru Japanese:ja Chinese:zh; do
    texts="$source/resources/text/${pair%%:*}.txt" code=${pair#*:}
    for key in Name GenericName Comment; do
        english=$(sed -n "s/^$key=//p" "$entry")
        wanted=$(grep -F "STRING $english====" "$texts" | head -n 1 | sed 's/^.*====//')
        [ -n "$wanted" ] && grep -qxF "$key[$code]=$wanted" "$entry" \
            || { echo "install: $key[$code] is not \"$wanted\" (${pair%%:*} for \"$english\")"; fail=1; }
    done
done
[ "$fail" -eq 0 ] || exit 1
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || exit 1
fi
[ -x "$prefix/bin/talvor_installer" ] && "$prefix/bin/talvor_installer" --version >/dev/null \
    || { echo "install: the installed program does not run"; exit 1; }
echo "install: program, entry and icons in place"
