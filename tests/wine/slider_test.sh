#!/usr/bin/env bash
# The fine-tuning slider of the Windows panel under Wine, with the power on:
# a click on the tick marks away from the thumb steps one position toward
# it, however far away the click, and the keys move it with the focus on
# the slider. Every position reached sends 128 + position once.
#
# usage: slider_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/erased_module_panel.sh" "$@"
click_at "$window" $POWER_AT
expect_sent "58 171 58 147 131 58"   # the slider stands at 3
"$tool" clear >/dev/null

# Each step: an action, then the byte it sends (none: "-").
steps=(
    "click $(tick_x 5)|132"     # two ticks right of the thumb at 3: to 4 only
    "click $(tick_x 7)|133"     # the far end: to 5 only
    "click $(tick_x 0)|132"     # left of the thumb: back to 4
    "key Right|133"
    "key End|135"
    "key Right|-"               # at the end already
    "key Home|128"
    "key Left|-"                # at the start already
    "click $(tick_x 7)|129"
)
expected=""
for step in "${steps[@]}"; do
    IFS='|' read -r action byte <<<"$step"
    read -r how what <<<"$action"
    if [ "$how" = click ]; then
        click_at "$window" "$what" $TICK_Y
    else
        xdotool key "$what"
    fi
    if [ "$byte" = - ]; then
        # Nothing to wait for: a moment for a wrong byte to show, then the same record.
        sleep 0.5
        sent_is "$expected" || fail "'$action' sent bytes: '$(sent)', expected still '$expected'"
    else
        expected="${expected:+$expected }$byte"
        wait_until 30 sent_is "$expected" || fail "after '$action' the bytes are '$(sent)', expected '$expected'"
    fi
    echo "$action: $(sent)"
done
import -window "$window" "$out/window-after-slider.png"
