#!/usr/bin/env bash
# One panel per module on Windows, under Wine: while the panel runs on the
# emulator's DLL beside it, a second start on the same state folder shows a
# message box, and standard error the same text, saying a panel is running
# on the emulator's state folder; once the box is dismissed it ends with
# status 1, the first panel still running. Once the first has closed, a new
# start runs.
#
# usage: single_panel_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/message_box.sh"

bin=$1 tool=$2 out=$3
start_wine_test "$out"

start_panel_window "$bin/kestrane.exe"
first_pid=$panel_pid first_window=$panel_window

start_with_message_box "$bin/kestrane.exe"
import -window "$box" "$out/message-box.png"
grep -qF "Another Kestrane panel is already running on the emulator's state folder" "$panel_stderr" ||
    fail "stderr does not say a panel is running on the state folder: $(cat "$panel_stderr")"
expect_box_shows_stderr
echo "stderr, as the box shows it: $(cat "$panel_stderr")"
dismiss_message_box
kill -0 "$first_pid" || fail "the first panel ended when the second was refused"

panel_pid=$first_pid panel_window=$first_window
close_panel
[ "$exit_status" -eq 0 ] || fail "the first panel closed with status $exit_status"
start_panel_window "$bin/kestrane.exe"
close_panel
[ "$exit_status" -eq 0 ] || fail "the panel started after the first closed ended with status $exit_status"
echo "a second start was refused while the first ran, and allowed once it had closed"
