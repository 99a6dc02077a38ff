#!/usr/bin/env bash
# The channel survives a restart of the Windows panel under Wine: with the
# power on, three "+" store 24 in the emulator's EEPROM; the panel, closed
# with Alt+F4 (exit status 0) and started again, sends channel byte 61 at
# start-up, shows the same digits, and POWER brings 24 back on the air.
#
# usage: restart_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/erased_module_panel.sh" "$@"
"$tool" clear >/dev/null
click_at "$panel_window" $POWER_AT
expect_sent "147 131 58"
for _ in 1 2 3; do click_at "$panel_window" $UP_AT; done
expect_sent "147 131 58 59 60 61"
expect_eeprom_channel "50 52"
capture "$panel_window" "$DIGITS_CROP" "$out/digits-24.png"

close_panel
[ "$exit_status" -eq 0 ] || fail "the panel closed with status $exit_status"
"$tool" clear >/dev/null

start_panel_window "$bin/kestrane.exe"
expect_start_up 61
capture_until "$panel_window" "$DIGITS_CROP" "$out/digits-24-after-restart.png" equals "$out/digits-24.png" ||
    fail "the display after the restart differs from the one before"
"$tool" clear >/dev/null
click_at "$panel_window" $POWER_AT
expect_sent "147 131 61"
echo "after the restart: $(sent)"
