# Shared by the scripts that run gallery pages live; sourced after "set -u".
#
#   gallery_setup GALLERY NAME  a private work folder (removed at exit) with HOME and XDG folders;
#                               the script continues in its run/ folder
#   gallery_run LOG ARGS...     runs the gallery with $page_args, the log in LOG and its output in
#                               LOG.out; a non-zero status prints both and ends the script with 1
gallery_setup() {
    gallery=$(cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")") || exit 1
    work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-$2.XXXXXX") || exit 1
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/home" "$work/config" "$work/run"
    cd "$work/run" || exit 1
}

gallery_run() {
    log=$1
    shift
    # $page_args is split into words on purpose.
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$gallery" $page_args --log_path="$work/$log" "$@" > "$work/$log.out" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "gallery: ended with status $status ($page_args $*); its output and log:"
        tail -n 20 "$work/$log.out" "$work/$log"
        exit 1
    fi
}
