#!/usr/bin/env bash
# The station log of the Windows panel under Wine, on the emulator's DLL
# beside it: the same table of operator actions and link events as the Qt
# window's (tests/e2e/station_log_steps.sh), each with the entries it must
# add; then kestrane-log.exe verifies the folder under Wine and shows every
# entry, and the build host's kestrane-log, reading the same folder, agrees.
#
# usage: station_log_test.sh BIN_DIR AVR309_EMULATOR_TOOL HOST_KESTRANE_LOG OUTPUT_DIR
#   HOST_KESTRANE_LOG  the build host's kestrane-log; when it is missing only
#                      the Windows one is run
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/../e2e/station_log_steps.sh"

bin=$1 tool=$2 host_kestrane_log=$3 out=$4
require_tools python3
start_wine_test "$out"
"$tool" eeprom 0 52 && "$tool" eeprom 1 53  # channel 45, channel byte 82
log_dir="$session_dir/log"                    # made by the panel
windows_log_dir=$(windows_path "$log_dir") || fail "no Windows path for $log_dir"

start_panel_window "$bin/kestrane.exe" --station-log "$windows_log_dir"
window=$panel_window
expect_start_up 82

# A click on the tick marks right of the thumb steps it one place toward them.
slider_right() { click_at "$window" "$(tick_x 7)" $TICK_Y; }
close_the_panel() {
    close_panel
    [ "$exit_status" -eq 0 ] || fail "the panel closed with status $exit_status: $(cat "$panel_stderr")"
}

station_log_table Win32
run_steps "${table[@]}"

# kestrane-log.exe, its lines' CRs taken away; stdout and stderr apart.
windows_kestrane_log() {
    "$wine_loader" "$bin/kestrane-log.exe" "$@" 2>"$session_dir/kestrane-log.stderr" | tr -d '\r'
}
verified=$(windows_kestrane_log verify "$windows_log_dir") ||
    fail "kestrane-log.exe verify failed: $verified $(cat "$session_dir/kestrane-log.stderr")"
echo "kestrane-log.exe verify: $verified"
grep -q "^$(log_entries | wc -l) entries" <<<"$verified" || fail "kestrane-log.exe verify counts otherwise: $verified"
if [ -x "$host_kestrane_log" ]; then
    host_verified=$("$host_kestrane_log" verify "$log_dir") || fail "kestrane-log verify on the host failed: $host_verified"
    [ "$host_verified" = "$verified" ] ||
        fail "the two verifications differ: Windows '$verified', the build host '$host_verified'"
    echo "the build host's kestrane-log agrees"
else
    echo "no kestrane-log of the build host at '$host_kestrane_log': the Windows one alone verified"
fi

# Wide enough for each entry on one line, as expect_shown reads them.
shown=$(COLUMNS=200 windows_kestrane_log show "$windows_log_dir") || fail "kestrane-log.exe show failed: $shown"
expect_shown "$shown"
echo "kestrane-log.exe show lists all $(log_entries | wc -l) entries"
