#!/usr/bin/env bash
# The panel started with no module library anywhere it looks: a message box
# that names the file and the places searched, the same text on stderr, a
# non-zero exit status once the box is dismissed, and no main window; the
# program ends as it ordinarily does, with no leak reported.
#
# usage: missing_library_test.sh KESTRANE OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 out=$2
require_tools Xvfb xdotool xprop import
mkdir -p "$out"
start_session_dir
alone="$session_dir/alone"
mkdir -p "$alone"
cp "$program" "$alone/kestrane"

start_xvfb
start_panel "$alone/kestrane"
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

xdotool windowfocus --sync "$box"
xdotool key Return
status=0
timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the program did not end after the message box"
wait "$panel_pid" || status=$?
[ "$status" -ne 0 ] || fail "exit status was 0"
# An ordinary end: in the sanitizer build no leak is reported either.
! grep -q 'LeakSanitizer' "$panel_stderr" || fail "a leak was reported at the end: $(cat "$panel_stderr")"
echo "exit status $status"
