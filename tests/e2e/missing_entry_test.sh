#!/usr/bin/env bash
# A module library without DoEEPROMWrite: the panel runs until the first
# channel step made while powered needs it, then shows a message box naming
# the entry, writes the same text on stderr, makes no further call and ends
# with a non-zero status.
#
# usage: missing_entry_test.sh KESTRANE STAND_IN_LIBRARY
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 library=$2
require_tools Xvfb xdotool xprop
start_session_dir
folder="$session_dir/panel"
mkdir -p "$folder"
cp "$program" "$folder/kestrane"
cp "$library" "$folder/libAVR309.so"
export KESTRANE_STAND_IN_CALLS="$session_dir/calls"
: >"$KESTRANE_STAND_IN_CALLS"

start_xvfb
start_panel "$folder/kestrane"
window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
polled() { grep -q '^DoGetInDataPort' "$KESTRANE_STAND_IN_CALLS"; }
wait_until 100 polled || fail "the timer did not tick"

click_at "$window" $POWER_AT
sends() { grep '^DoRS232Send' "$KESTRANE_STAND_IN_CALLS" | cut -d' ' -f2 | paste -sd ' ' -; }
power_sent() { [ "$(sends)" = "82 171 82 147 131 82" ]; }
wait_until 50 power_sent || fail "POWER sent '$(sends)'"
click_at "$window" $UP_AT

dialog_shown() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$panel_pid" 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
    done
    return 1
}
wait_until 100 dialog_shown || fail "no message box appeared; stderr: $(cat "$panel_stderr")"
grep -q 'no entry DoEEPROMWrite' "$panel_stderr" || fail "stderr does not name the entry: $(cat "$panel_stderr")"
echo "stderr: $(grep kestrane: "$panel_stderr")"

# While the box is up, no tick or click may reach the library.
calls_at_failure=$(cat "$KESTRANE_STAND_IN_CALLS")
[ "$(sends)" = "82 171 82 147 131 82 83" ] || fail "sent '$(sends)'"
sleep 0.5
box=$(xdotool search --onlyvisible --pid "$panel_pid" --name '^Kestrane$' | while read -r id; do
    xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q DIALOG && echo "$id"; done | head -n 1)
xdotool windowfocus --sync "$box"
xdotool key Return
timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the program did not end after the message box"
status=0
wait "$panel_pid" || status=$?
[ "$status" -ne 0 ] || fail "exit status was 0"
[ "$(cat "$KESTRANE_STAND_IN_CALLS")" = "$calls_at_failure" ] || fail "calls reached the library after the failure"
echo "exit status $status; last calls: $(tail -n 3 "$KESTRANE_STAND_IN_CALLS" | paste -sd ',' -)"
