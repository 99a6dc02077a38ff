#!/usr/bin/env bash
# Module libraries that each lack entries the panel calls: the panel binds
# every entry at start and refuses such a library before any call, with a
# message box naming the file and each missing entry, the same text on
# stderr, no window of its own and exit status 1 once the box is dismissed.
# Each stand-in records every call; none may reach it.
#
# usage: missing_entry_test.sh KESTRANE MISSING_ENTRY_MODULES
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 modules=$2
require_tools Xvfb xdotool xprop
start_session_dir
source "$(dirname "$0")/missing_entry_cases.sh"
start_xvfb

for case in "${MISSING_ENTRY_CASES[@]}"; do
    IFS='|' read -r name missing naming <<<"$case"
    place_stand_in "$name" "$program" libAVR309.so "$modules"

    start_panel "$folder/kestrane"
    box=$(find_box) || fail "$name: no message box appeared; stderr: $(cat "$panel_stderr")"
    windows=$(xdotool search --onlyvisible --pid "$panel_pid" | wc -l)
    [ "$windows" -eq 1 ] || fail "$name: expected the message box alone, found $windows windows"
    xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "$name: the window is no dialog"

    expect_refusal "$name" "$folder/libAVR309.so" "$naming" "$panel_stderr" "$missing"

    xdotool windowfocus --sync "$box"
    xdotool key Return
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "$name: the program did not end after the message box"
    status=0
    wait "$panel_pid" || status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status was $status, not 1"
    expect_no_call "$name"
    echo "$name: refused at start, no call made, exit status 1; $(grep kestrane: "$panel_stderr")"
done

# The same stand-in with every entry records the window's calls: an empty
# record above means no call, not a record that is never written.
place_stand_in complete "$program" libAVR309.so "$modules"
start_panel "$folder/kestrane"
find_window >/dev/null || fail "complete: the panel's window did not appear: $(cat "$panel_stderr")"
wait_until 50 stand_in_recorded_load || fail "complete: the stand-in recorded no call"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "complete: ran, its calls recorded"
