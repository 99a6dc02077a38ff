#!/usr/bin/env bash
# The built panel in a real X server on an emulated module that misbehaves:
# stalled requests, empty answers, no answer. In each, ERROR by the second
# tick; after "fault none", OFF with the off byte and the stored channel
# sent and shown, as after unplug and plug.
#
# usage: fault_test.sh KESTRANE AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/emulator_records.sh"

program=$1 tool=$2 out=$3
start_panel_on_emulator "$program" "$out" 52 53 82  # channel 45 stored, channel byte 82
expect_error_in_each_fault "$window"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
