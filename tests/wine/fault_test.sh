#!/usr/bin/env bash
# The Windows panel under Wine on an emulated module that misbehaves, as the
# Qt window's fault test: stalled requests, empty answers, no answer. In
# each, ERROR by the second tick; after "fault none", OFF with the off byte
# and the stored channel sent and shown, as after unplug and plug.
#
# usage: fault_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 out=$3
start_wine_test "$out"
"$tool" eeprom 0 52 && "$tool" eeprom 1 53  # channel 45, channel byte 82

start_panel_window "$bin/kestrane.exe"
expect_start_up 82
expect_error_in_each_fault "$panel_window"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
