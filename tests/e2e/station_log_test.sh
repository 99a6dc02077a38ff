#!/usr/bin/env bash
# The station log of the built panel in a real X server on the emulated
# module: a table of operator actions and link events, each with the entries
# it must add to the log (event, the serial bytes exactly as the emulator
# recorded them, a fragment of the details); then kestrane-log verifies the
# folder and shows every entry.
#
# usage: station_log_test.sh KESTRANE AVR309_EMULATOR_TOOL KESTRANE_LOG OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/emulator_records.sh"
source "$(dirname "$0")/station_log_steps.sh"

program=$1 tool=$2 kestrane_log=$3 out=$4
require_tools python3
start_emulator_test "$out" 52 53  # channel 45 stored, channel byte 82
log_dir="$session_dir/log"        # made by the panel
start_panel "$program" --station-log "$log_dir"
window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
expect_start_up 82

# A click right of the thumb steps the slider one place toward it.
slider_right() { click_at "$window" $((TUNER_LEFT + TUNER_WIDTH - 6)) $((TUNER_TOP + TUNER_HEIGHT / 2)); }
close_the_panel() {
    "$python" "$(dirname "$0")/close_window.py" "$window" || fail "the close message could not be sent"
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the panel did not close"
    local status=0
    wait "$panel_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the panel closed with status $status: $(cat "$panel_stderr")"
}

station_log_table Qt
run_steps "${table[@]}"

verified=$("$kestrane_log" verify "$log_dir") || fail "kestrane-log verify failed: $verified"
echo "kestrane-log verify: $verified"
grep -q "^$(log_entries | wc -l) entries" <<<"$verified" || fail "kestrane-log verify counts otherwise: $verified"
# Wide enough for each entry on one line, as expect_shown reads them.
shown=$(COLUMNS=200 "$kestrane_log" show "$log_dir") || fail "kestrane-log show failed: $shown"
expect_shown "$shown"
echo "kestrane-log show lists all $(log_entries | wc -l) entries"
