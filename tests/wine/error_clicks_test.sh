#!/usr/bin/env bash
# The Windows panel under Wine, on the air, while the emulated module is
# unplugged: POWER, "+", "-", TEST BAR, a click on the slider's ticks and its
# End key do nothing. The module hears only polls, and the status, the
# digits, TEST BAR's mark and the slider's thumb look as they did; plugged
# in again, the recovery sends the off byte of fine tuning 3.
#
# usage: error_clicks_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/erased_module_panel.sh" "$@"
capture "$window" "$STATUS_CROP" "$out/status-off.png"
click_at "$window" $POWER_AT
expect_sent "58 171 58 147 131 58"
capture_until "$window" "$STATUS_CROP" "$out/status-on-air.png" differs "$out/status-off.png" ||
    fail "the status did not change after POWER"

"$tool" unplug >/dev/null
capture_until "$window" "$STATUS_CROP" "$out/status-error.png" differs "$out/status-on-air.png" ||
    fail "the status did not change when the module was unplugged"
capture "$window" "$DIGITS_CROP" "$out/digits-before.png"
capture "$window" "$TEST_SW_CROP" "$out/test-bar-before.png"
capture "$window" "$TUNER_CROP" "$out/tuner-before.png"
"$tool" clear >/dev/null

click_at "$window" $TEST_BAR_AT
click_at "$window" "$(tick_x 7)" $TICK_Y
xdotool key End
click_at "$window" $POWER_AT
click_at "$window" $UP_AT
click_at "$window" $DOWN_AT
# Nothing to wait for: a moment for a wrong change to show.
sleep 0.5

others=$(calls | grep -v '^DoGetInDataPort$' || true)
[ -z "$others" ] || fail "clicks during ERROR reached the module: $others"
picture_is "$window" "$STATUS_CROP" status-error-after equals status-error || fail "the status left ERROR"
picture_is "$window" "$DIGITS_CROP" digits-after equals digits-before || fail "the digits changed"
picture_is "$window" "$TEST_SW_CROP" test-bar-after equals test-bar-before || fail "TEST BAR's mark changed"
picture_is "$window" "$TUNER_CROP" tuner-after equals tuner-before || fail "the slider's thumb moved"

"$tool" plug >/dev/null
expect_sent "171 58"
echo "after plugging in: $(sent)"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
