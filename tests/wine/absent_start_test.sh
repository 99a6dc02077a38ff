#!/usr/bin/env bash
# The Windows panel under Wine started while the emulated module is
# unplugged, channel 47 stored in its EEPROM: ERROR and 21 at first; plugged
# in, OFF with the off byte and the stored channel's byte 84 sent and 47 on
# the display, as the Qt window's absent-start test.
#
# usage: absent_start_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 out=$3
start_wine_test "$out"
"$tool" eeprom 0 52 && "$tool" eeprom 1 55  # channel 47, channel byte 84
"$tool" unplug >/dev/null

start_panel_window "$bin/kestrane.exe"
expect_absent_start_then_recovery "$panel_window" 84
echo "after plugging in, POWER and POWER: $(sent)"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
