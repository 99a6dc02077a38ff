#!/usr/bin/env bash
# The panel started while the module is unplugged, channel 47 stored in its
# EEPROM: ERROR and 21 at first; plugged in, OFF with the off byte and the
# stored channel's byte 84 sent and 47 on the display, seen in screenshots.
#
# usage: absent_start_test.sh KESTRANE AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/emulator_records.sh"

program=$1 tool=$2 out=$3
start_emulator_test "$out" 52 55  # channel 47, channel byte 84
"$tool" unplug >/dev/null
start_panel "$program"
window=$(find_window) || fail "the panel's window did not appear"
expect_absent_start_then_recovery "$window" 84
echo "after plugging in, POWER and POWER: $(sent)"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
