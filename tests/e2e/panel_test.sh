#!/usr/bin/env bash
# The built panel in a real X server on the emulated module: start-up bytes,
# clicks on POWER, "+" and TEST BAR, and unplug and plug: ERROR, then OFF with
# the off byte and the stored channel sent, seen in screenshots kept for a
# person to look at.
#
# usage: panel_test.sh KESTRANE AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/emulator_records.sh"

program=$1 tool=$2 out=$3
# Start-up: the load sends the stored channel, the first tick the off byte and
# the channel again, the record read before each channel byte.
start_panel_on_emulator "$program" "$out" 52 53 82  # channel 45 stored, channel byte 82
echo "start-up sequence: $(sent)"

capture "$window" "$STATUS_CROP" "$out/status-off.png"
capture "$window" "$DIGITS_CROP" "$out/digits-45.png"
import -window "$window" "$out/window-started.png"

"$tool" clear >/dev/null
click_at "$window" $POWER_AT
expect_sent "147 131 82"
capture_until "$window" "$STATUS_CROP" "$out/status-on-air.png" differs "$out/status-off.png" ||
    fail "the status did not change after POWER"

click_at "$window" $UP_AT
expect_sent "147 131 82 83"
expect_eeprom_channel "52 54"
capture_until "$window" "$DIGITS_CROP" "$out/digits-46.png" differs "$out/digits-45.png" ||
    fail "the display did not change after +"

click_at "$window" $TEST_BAR_AT
expect_sent "147 131 82 83 147"
echo "after POWER, +, TEST BAR: $(sent)"
import -window "$window" "$out/window-on-air.png"

# Recovery: the off byte with ctrlByte 131, then the stored channel 46.
expect_error_then_recovery "$window" "171 83" digits-46
echo "after unplug and plug: $(sent)"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
