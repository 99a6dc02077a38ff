#!/usr/bin/env bash
# The built panel in a real X server on the emulated module: start-up bytes,
# clicks on POWER, "+" and TEST BAR, and the status through unplug and plug,
# seen in screenshots kept for a person to look at.
#
# usage: panel_test.sh KESTRANE AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 tool=$2 out=$3
require_tools Xvfb xdotool import compare
mkdir -p "$out"
rm -f "$out"/*.png

start_session_dir
"$tool" reset >/dev/null
"$tool" eeprom 0 52 && "$tool" eeprom 1 53  # channel 45 stored, channel byte 82

# Entries and arguments of the call log, without times and results.
calls() { "$tool" log | awk '{ line = $2; for (i = 3; i <= NF && $i != "->"; i++) line = line " " $i; print line }'; }
sent() { "$tool" sent | paste -sd ' ' -; }
polls() { calls | grep -c '^DoGetInDataPort' || true; }
polled_times() { [ "$(polls)" -ge "$1" ]; }
sent_is() { [ "$(sent)" = "$1" ]; }
expect_sent() { wait_until 50 sent_is "$1" || fail "expected serial bytes '$1', got '$(sent)'"; }

start_xvfb
start_panel "$program"
window=$(find_window) || fail "the panel's window did not appear"
# Two polls: the first tick has run and its repaint is done.
wait_until 100 polled_times 2 || fail "the timer did not tick"

# Start-up: the load sends the stored channel, the first tick the off byte and
# the channel again, the EEPROM record read before each channel byte.
expected_start="DoEEPROMRead 0
DoEEPROMRead 1
DoRS232Send 82
DoRS232Send 171
DoEEPROMRead 0
DoEEPROMRead 1
DoRS232Send 82
DoGetInDataPort"
[ "$(calls | head -n 8)" = "$expected_start" ] || fail "start-up calls were:
$(calls | head -n 8)"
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
[ "$("$tool" eeprom 0) $("$tool" eeprom 1)" = "52 54" ] || fail "the channel record was not stored as 46"
capture_until "$window" "$DIGITS_CROP" "$out/digits-46.png" differs "$out/digits-45.png" ||
    fail "the display did not change after +"

click_at "$window" $TEST_BAR_AT
expect_sent "147 131 82 83 147"
echo "after POWER, +, TEST BAR: $(sent)"
import -window "$window" "$out/window-on-air.png"

# Unplugged, the next tick shows ERROR; plugged again, OFF as it looked at start.
"$tool" unplug >/dev/null
capture_until "$window" "$STATUS_CROP" "$out/status-error.png" differs "$out/status-on-air.png" ||
    fail "the status did not change when the module was unplugged"
same_picture "$out/status-error.png" "$out/status-off.png" && fail "ERROR looks the same as OFF"
"$tool" plug >/dev/null
capture_until "$window" "$STATUS_CROP" "$out/status-off-after-plug.png" equals "$out/status-off.png" ||
    fail "the status did not return to OFF after plugging in"
[ "$(sent)" = "147 131 82 83 147" ] || fail "bytes were sent during unplug and plug: $(sent)"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
