#!/usr/bin/env bash
# One panel per module. While a panel runs on the emulated module, a second
# start on the same state folder is refused: a message box and stderr say a
# panel is running and name the folder, the exit status is that of a failed
# start, and its station log never hears of it. A start on another state
# folder runs beside it. Then each way the panel is ended from outside:
# SIGINT, SIGTERM and SIGHUP close the window as its close button does
# (status 0), and its X client killed (the window destroyed from outside)
# ends the process; each time the log's last entry is "panel closed", and
# the next start on the folder is allowed.
#
# usage: single_panel_test.sh KESTRANE AVR309_EMULATOR_TOOL
set -euo pipefail
here=$(dirname "$0")
source "$here/x_session.sh"
source "$here/emulator_records.sh"
source "$here/station_log_steps.sh"

program=$1 tool=$2
require_tools Xvfb xdotool
start_session_dir
"$tool" reset >/dev/null
start_xvfb
log_dir="$session_dir/log"

# A panel on the emulator with the log $1; sets panel_pid and window once
# its timer ticks.
start_running_panel() {
    "$tool" clear >/dev/null
    start_panel "$program" --emulator --station-log "$1"
    window=$(xdotool search --all --sync --onlyvisible --pid "$panel_pid" --name '^Kestrane$' | head -n 1)
    [ -n "$window" ] || fail "the panel's window did not appear: $(cat "$panel_stderr")"
    wait_until 100 polled_times 2 || fail "the panel's timer did not tick"
}

# Waits for the panel to end; sets status.
wait_for_end() {
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the panel did not end after $1"
    status=0
    wait "$panel_pid" || status=$?
    forget_panel
}

last_event() { log_entries | tail -n 1 | cut -d'|' -f2; }

# The second start on the same state folder.
start_running_panel "$log_dir"
first_pid=$panel_pid first_window=$window
second_log="$session_dir/second-log"
start_panel "$program" --emulator --station-log "$second_log"
box=$(timeout 20 xdotool search --sync --onlyvisible --pid "$panel_pid" | head -n 1) ||
    fail "the second start showed no message box: $(cat "$panel_stderr")"
running_said() { grep -q 'already running' "$panel_stderr"; }
wait_until 50 running_said || fail "stderr does not say a panel is running: $(cat "$panel_stderr")"
grep -qF "$AVR309_EMULATOR_DIR" "$panel_stderr" || fail "stderr does not name the state folder: $(cat "$panel_stderr")"
echo "second start: $(cat "$panel_stderr")"
xdotool windowfocus --sync "$box" key Return
wait_for_end "its message box"
[ "$status" -eq 1 ] || fail "the refused start ended with status $status, not 1"
if [ -d "$second_log" ]; then
    log_dir=$second_log
    [ -z "$(log_entries)" ] || fail "the refused start wrote to its station log: $(log_entries)"
    log_dir="$session_dir/log"
fi
kill -0 "$first_pid" || fail "the first panel ended when the second was refused"

# Another state folder is another module.
AVR309_EMULATOR_DIR="$session_dir/other-emulator" start_panel "$program" --emulator --station-log "$session_dir/other-log"
other=$(xdotool search --all --sync --onlyvisible --pid "$panel_pid" --name '^Kestrane$' | head -n 1) ||
    fail "a panel on another state folder did not start: $(cat "$panel_stderr")"
"$python" "$here/close_window.py" "$other" || fail "the close message could not be sent"
wait_for_end "its close message"
[ "$status" -eq 0 ] || fail "the panel on another state folder ended with status $status: $(cat "$panel_stderr")"
echo "a panel on another state folder ran beside the first"

# Ended from outside, each way in turn; the first panel takes the first.
panel_pid=$first_pid window=$first_window
for ending in INT TERM HUP windowkill; do
    [ "$ending" = INT ] || start_running_panel "$log_dir"
    if [ "$ending" = windowkill ]; then
        xdotool windowkill "$window"
        wait_for_end "its X client was killed"
        [ "$status" -ne 0 ] || fail "the panel whose window was destroyed ended with status 0"
    else
        kill -s "$ending" "$panel_pid"
        wait_for_end "SIG$ending"
        [ "$status" -eq 0 ] || fail "SIG$ending: the panel ended with status $status: $(cat "$panel_stderr")"
    fi
    closed() { [ "$(last_event)" = "panel closed" ]; }
    wait_until 20 closed || fail "$ending: the log's last entry is '$(last_event)', not 'panel closed'"
    echo "$ending: the panel ended with status $status and 'panel closed' logged"
done
