#!/bin/sh
# A recorded session on a gallery page replays to the same end state.
#
#   replay_gallery_session.sh GALLERY
#
# Run 1 clicks and types on the "controls" page through the window's input slots while it
# records them; run 2 replays the recording with the test shell's "replay" and quits when it
# has played. The widget dumps at the end of both runs must be the same, and must differ from
# the page as built, so that the session is known to have changed something.
set -u
. "$(dirname "$0")/gallery_session.sh"
gallery_setup "$1" replay
page_args="--page controls --size 960x640"

# Check "Keep downloaded files", uncheck "Check for updates at start", press "Apply" twice,
# and type a few keys (a letter, Tab, a letter) after the clicks.
gallery_run built.log --frames 2 --dump built.txt
gallery_run recorded.log --record session --click 52,147 --click 52,193 --click 360,255 --click 360,255 \
    --type 'a\tb' --frames 40 --dump recorded.txt
recording=Output/interactions/session_1.ixn
if [ ! -f "$recording" ]; then
    echo "replay: no recording was written"
    exit 1
fi
# Every kind of input the session sent is in the recording: moves, presses, releases, keys.
for type in 0 1 2 4 5; do
    if ! grep -q "^3 [0-9]* $type " "$recording"; then
        echo "replay: the recording holds no interaction of type $type:"
        cat "$recording"
        exit 1
    fi
done

printf 'I\n1000 Version\nCLI_SCRIPT\nreplay session_1.ixn\nquit\n' > replay.txt
gallery_run replayed.log --pref:_cli_port=0 --ui_script=replay.txt --dump replayed.txt

if cmp -s built.txt recorded.txt; then
    echo "replay: the recorded session changed nothing on the page:"
    cat recorded.txt
    exit 1
fi
if ! diff -u recorded.txt replayed.txt; then
    echo "replay: the replayed session ended in another state than the recorded one"
    exit 1
fi
exit 0
