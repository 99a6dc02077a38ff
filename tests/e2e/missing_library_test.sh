#!/usr/bin/env bash
# The panel started with no module library anywhere it looks: a message box
# that names the file and the places searched, the same text on stderr, a
# non-zero exit status once the box is dismissed, and no main window; the
# program ends as it ordinarily does, with no leak reported. Its station log
# says the library could not be loaded, and "panel closed" only once the box
# is dismissed.
#
# usage: missing_library_test.sh KESTRANE OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/station_log_steps.sh"

program=$1 out=$2
require_tools Xvfb xdotool xprop import
mkdir -p "$out"
start_session_dir
alone="$session_dir/alone"
mkdir -p "$alone"
cp "$program" "$alone/kestrane"

start_xvfb
log_dir="$session_dir/log"
start_panel "$alone/kestrane" --station-log "$log_dir"
box=$(find_box) || fail "no message box appeared; stderr: $(cat "$panel_stderr")"

windows=$(xdotool search --onlyvisible --pid "$panel_pid" | wc -l)
[ "$windows" -eq 1 ] || fail "expected the message box alone, found $windows windows"
is_dialog() { xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG; }
# A loaded machine may show the window a moment before its type is read.
wait_until 50 is_dialog || fail "the window shown is not a dialog: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"

grep -q 'libAVR309.so' "$panel_stderr" || fail "stderr does not name the library: $(cat "$panel_stderr")"
grep -qF "Looked in $alone" "$panel_stderr" || fail "stderr does not name the folder searched: $(cat "$panel_stderr")"
echo "stderr: $(cat "$panel_stderr")"
import -window "$box" "$out/message-box.png"
echo "screenshot, for a look by eye: $out/message-box.png"

events() { log_entries | cut -d'|' -f2 | paste -sd, -; }
failure_logged() { [ "$(events)" = "panel started,module library failed" ]; }
wait_until 50 failure_logged || fail "while the box is shown the log holds '$(events)'"
started=$(log_entries | head -n 1 | cut -d'|' -f4-)
case "$started" in
*"the module library "*"libAVR309.so could not be loaded"*) ;;
*) fail "'panel started' does not say which library could not be loaded: $started" ;;
esac

xdotool windowfocus --sync "$box"
xdotool key Return
status=0
timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the program did not end after the message box"
wait "$panel_pid" || status=$?
[ "$status" -ne 0 ] || fail "exit status was 0"
# An ordinary end: in the sanitizer build no leak is reported either.
! grep -q 'LeakSanitizer' "$panel_stderr" || fail "a leak was reported at the end: $(cat "$panel_stderr")"
[ "$(events)" = "panel started,module library failed,panel closed" ] ||
    fail "after the box the log holds '$(events)'"
echo "exit status $status"
