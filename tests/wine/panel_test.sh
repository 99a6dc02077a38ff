#!/usr/bin/env bash
# The Windows panel under Wine on the emulator's DLL beside it, as the Qt
# window's panel test: start-up bytes on an erased EEPROM, POWER, "+", "-"
# and TEST BAR with the bytes and the EEPROM record each leaves, and unplug
# and plug: ERROR, then OFF with the off byte and the stored channel sent,
# seen in screenshots.
#
# usage: panel_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/erased_module_panel.sh" "$@"
echo "start-up sequence: $(sent)"
capture "$window" "$STATUS_CROP" "$out/status-off.png"
capture "$window" "$DIGITS_CROP" "$out/digits-21.png"
import -window "$window" "$out/window-started.png"

"$tool" clear >/dev/null
click_at "$window" $POWER_AT
expect_sent "147 131 58"
capture_until "$window" "$STATUS_CROP" "$out/status-on-air.png" differs "$out/status-off.png" ||
    fail "the status did not change after POWER"

# Each step: where to click, the bytes sent so far, the EEPROM record after
# it, and the picture the display should then match (or, with "new", differ
# from the one before).
steps=(
    "$UP_AT|147 131 58 59|50 50|new digits-22"
    "$DOWN_AT|147 131 58 59 58|50 49|same digits-21"
)
previous=digits-21
for step in "${steps[@]}"; do
    IFS='|' read -r at bytes record picture <<<"$step"
    read -r how name <<<"$picture"
    click_at "$window" $at
    expect_sent "$bytes"
    expect_eeprom_channel "$record"
    if [ "$how" = new ]; then
        capture_until "$window" "$DIGITS_CROP" "$out/$name.png" differs "$out/$previous.png" ||
            fail "the display did not change after a click at $at"
    else
        capture_until "$window" "$DIGITS_CROP" "$out/$name-again.png" equals "$out/$name.png" ||
            fail "the display does not show $name again after a click at $at"
    fi
    previous=$name
done

click_at "$window" $TEST_BAR_AT
expect_sent "147 131 58 59 58 147"
echo "after POWER, +, -, TEST BAR: $(sent)"
import -window "$window" "$out/window-on-air.png"

# Recovery: the off byte with ctrlByte 131, then the stored channel 21.
expect_error_then_recovery "$window" "171 58" digits-21
echo "after unplug and plug: $(sent)"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "screenshots, for a look by eye:"
ls -1 "$out"/*.png
