#!/usr/bin/env bash
# The built panel in a real X server on the real module's library, the module
# being a fake one on a umockdev mock bus served by mock_module_server: the
# requests at start-up, POWER and "+", and unplug and replug (ERROR, then OFF
# with the off byte and the stored channel sent), seen in screenshots as the
# emulator's end-to-end test sees them.
# The panel is started with --module-library naming this libAVR309.so, from
# the build tree where the emulator's library lies beside it, so only the
# option can have chosen the real module's library.
#
# usage: panel_on_module_test.sh KESTRANE LIBAVR309 MOCK_MODULE_SERVER OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/../../e2e/x_session.sh"
source "$(dirname "$0")/mock_module_session.sh"

program=$1 library=$2 server=$3 out=$4
require_tools Xvfb xdotool import compare umockdev-wrapper
mkdir -p "$out"
rm -f "$out"/*.png
start_session_dir
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# The stored channel 45: '4' and '5', channel byte 82.
start_mock_server "$server" 52 53

library=$(realpath "$library")

start_xvfb
start_panel_on_mock_bus "$program" --module-library "$library"
window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
wait_until 100 polled_times 2 || fail "the timer did not tick: $(cat "$panel_stderr")"

# Start-up: the channel record read, the channel byte, the off byte at the
# first tick, the channel byte again (the record read this time from the
# library's mirror, so not on the wire), then polls. REQUEST:VALUE:INDEX each.
expected_start="8:0:0 8:1:0 10:82:0 10:171:0 10:82:0 7:0:0"
start=$(ask wire | cut -d ' ' -f 1-6)
[ "$start" = "$expected_start" ] || fail "start-up requests were '$start', expected '$expected_start'"
[ "$(sent)" = "82 171 82" ] || fail "start-up serial bytes were '$(sent)'"
echo "start-up requests: $start"

capture "$window" "$STATUS_CROP" "$out/status-off.png"
capture "$window" "$DIGITS_CROP" "$out/digits-45.png"

click_at "$window" $POWER_AT
expect_sent "82 171 82 147 131 82"
capture_until "$window" "$STATUS_CROP" "$out/status-on-air.png" differs "$out/status-off.png" ||
    fail "the status did not change after POWER"

click_at "$window" $UP_AT
expect_sent "82 171 82 147 131 82 83"
written=$(ask wire | tr ' ' '\n' | grep '^9:' | paste -sd ' ' -)
[ "$written" = "9:0:52 9:1:54" ] || fail "the channel record was written as '$written', expected channel 46"
capture_until "$window" "$DIGITS_CROP" "$out/digits-46.png" differs "$out/digits-45.png" ||
    fail "the display did not change after +"

# Unplugged, the next tick shows ERROR and nothing reaches the module; plugged
# again, OFF as it looked at start, with the off byte (ctrlByte 131) and the
# stored channel 46 sent, and 46 on the display.
ask unplug >/dev/null
capture_until "$window" "$STATUS_CROP" "$out/status-error.png" differs "$out/status-on-air.png" ||
    fail "the status did not change when the module was unplugged"
same_picture "$out/status-error.png" "$out/status-off.png" && fail "ERROR looks the same as OFF"
[ "$(sent)" = "82 171 82 147 131 82 83" ] || fail "bytes reached the unplugged module: $(sent)"
ask plug >/dev/null
expect_sent "82 171 82 147 131 82 83 171 83"
capture_until "$window" "$STATUS_CROP" "$out/status-off-after-plug.png" equals "$out/status-off.png" ||
    fail "the status did not return to OFF after plugging in"
capture_until "$window" "$DIGITS_CROP" "$out/digits-46-after-plug.png" equals "$out/digits-46.png" ||
    fail "the display does not show the stored channel 46 after plugging in"

end_panel_and_mock_server
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
