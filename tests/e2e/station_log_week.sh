#!/usr/bin/env bash
# Writes a week of a station's log with the real programs, for the README:
# the panel on the emulated module under a virtual X server, its clock set
# and sped up with faketime (1200 times: 3 s are an hour), started each
# morning, clicked through the day's work and closed at night; the
# operators' notes written with kestrane-log note at their hours. The week
# runs into the change to summer time. Then prints the log as a Markdown
# table. Takes about seven minutes.
#
# usage: station_log_week.sh BIN_DIR LOG_FOLDER [ENTRIES]
#   BIN_DIR     holding kestrane, avr309-emulator and kestrane-log, and the
#               emulator's library where kestrane --emulator finds it
#   LOG_FOLDER  absolute; must not exist yet
#   ENTRIES     how many entries the table shows (default: all)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${KESTRANE_CONTROL_POSITIONS:=$here/../../build/default/panel/form/control_positions.sh}"
source "$here/x_session.sh"
source "$here/emulator_records.sh"
source "$here/station_log_steps.sh"

[ $# -ge 2 ] || { sed -n 's/^# \{0,1\}//; 10,13p' "$0" >&2; exit 2; }
bin=$1 log_dir=$2 shown=${3:-100000}
[[ "$log_dir" = /* ]] || fail "LOG_FOLDER must be absolute"
[ ! -e "$log_dir" ] || fail "$log_dir exists already"
require_tools faketime python3 Xvfb xdotool
tool="$bin/avr309-emulator" kestrane_log="$bin/kestrane-log"
export TZ=Europe/Prague FAKETIME_DONT_FAKE_MONOTONIC=1
readonly SPEED=1200

start_session_dir
"$tool" reset >/dev/null
"$tool" eeprom 0 52 && "$tool" eeprom 1 53  # channel 45
start_xvfb

# The panel's clock: set to $1 ("2027-03-22 05:58") when it starts, then
# SPEED times as fast as the real one. Faketime starts it when the panel
# first asks the time, so it is matched to the real one at its first entry:
# the entry's time against the month file's modification time (real).
fake_start=0 real_start=0
start_day() {
    local before
    before=$(last_sequence)
    fake_start=$(date -d "$1" +%s)
    "$tool" clear >/dev/null
    start_panel faketime -f "@$(date -d "$1" '+%F %T') x$SPEED" "$bin/kestrane" --emulator --station-log "$log_dir"
    window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
    wait_until 50 entries_after_at_least "$before" 1 || fail "the panel wrote no entry"
    # Its start-up done: the first tick has switched the transmitter off.
    wait_until 100 polled_times 2 || fail "the panel's timer did not tick"
    real_start=$("$python" - "$log_dir" "$fake_start" "$SPEED" <<'MATCH'
import datetime, os, sys
sys.path.insert(0, os.environ["READER_FOLDER"])
from station_log_entries import month_files, read_folder
folder, fake_start, speed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
entries, _ = read_folder(folder)
at = datetime.datetime.strptime(entries[-1]["utc_time"], "%Y-%m-%dT%H:%M:%S.%fZ")
fake = at.replace(tzinfo=datetime.timezone.utc).timestamp()
print(os.stat(month_files(folder)[-1]).st_mtime - (fake - fake_start) / speed)
MATCH
)
}
export READER_FOLDER=$here
# Waits until the panel's clock shows $1 ("2027-03-22 10:30").
until_time() {
    local due
    due=$("$python" -c "import sys; print(max(0, float(sys.argv[1]) + (int(sys.argv[2]) - int(sys.argv[3])) / $SPEED - float(sys.argv[4])))" \
        "$real_start" "$(date -d "$1" +%s)" "$fake_start" "$(date +%s.%N)")
    sleep "$due"
}
# The panel's clock now, as faketime takes a start.
panel_now() {
    "$python" -c "import sys, time; print(int(sys.argv[1]) + int((time.time() - float(sys.argv[2])) * $SPEED))" \
        "$fake_start" "$real_start"
}
slider_right() { click_at "$window" $((TUNER_LEFT + TUNER_WIDTH - 6)) $((TUNER_TOP + TUNER_HEIGHT / 2)); }
close_the_panel() {
    "$python" "$here/close_window.py" "$window"
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the panel did not close"
    wait "$panel_pid" || fail "the panel closed with an error: $(cat "$panel_stderr")"
    forget_panel
}

# At $1, on the panel's clock: an action, or a note (the rest: its text),
# written as an operator would while the panel runs.
at() {
    local when=$1 action=$2
    shift 2
    until_time "$when"
    if [ "$action" = note ]; then
        faketime -f "@$(date -d "@$(panel_now)" '+%F %T')" "$kestrane_log" note "$*" "$log_dir" >/dev/null ||
            fail "kestrane-log note failed"
    else
        run_action "$action"
    fi
}

day() { echo "$1" >&2; }

day "Monday: a normal day, the fine tuning touched after the morning check"
start_day "2027-03-22 05:58"
at "2027-03-22 06:00" power
at "2027-03-22 09:12" note "Morning check: forward power 1.02 kW, reflected 18 W, VSWR 1.31. Fine tuning one step up."
at "2027-03-22 09:14" slider-right
at "2027-03-22 23:00" power
at "2027-03-22 23:04" close

day "Tuesday: the test bar for the regional measurement"
start_day "2027-03-23 05:57"
at "2027-03-23 06:00" power
at "2027-03-23 10:30" test-bar
at "2027-03-23 10:55" test-bar
at "2027-03-23 11:00" note "Test bar 10:30-10:55 for the regulator's field measurement, as announced."
at "2027-03-23 23:00" power
at "2027-03-23 23:03" close

day "Wednesday: the USB cable to the interface module came loose"
start_day "2027-03-24 05:59"
at "2027-03-24 06:00" power
at "2027-03-24 14:20" unplug
at "2027-03-24 14:44" plug
at "2027-03-24 14:46" power
at "2027-03-24 14:50" note "ERROR 14:20-14:44: the module's USB cable was pulled during cleaning. Plugged back, on air again 14:46."
at "2027-03-24 23:00" power
at "2027-03-24 23:02" close

day "Thursday: channel 46 for the planned co-channel test, then back"
start_day "2027-03-25 05:58"
at "2027-03-25 06:00" power
at "2027-03-25 13:00" up
at "2027-03-25 15:00" down
at "2027-03-25 15:02" note "Co-channel test on 46 13:00-15:00 by order of the network operator; back on 45."
at "2027-03-25 23:00" power
at "2027-03-25 23:03" close

day "Friday: a normal day"
start_day "2027-03-26 05:58"
at "2027-03-26 06:00" power
at "2027-03-26 23:00" power
at "2027-03-26 23:01" close

day "Saturday to Sunday: on the air through the night of the change to summer time"
start_day "2027-03-27 05:58"
at "2027-03-27 06:00" power
at "2027-03-28 01:45" note "Night shift: all normal before the change to summer time."
at "2027-03-28 03:15" note "Clocks went from 02:00 to 03:00 summer time; the log's times follow."
at "2027-03-28 23:00" power
at "2027-03-28 23:05" close

verified=$("$kestrane_log" verify "$log_dir") || fail "kestrane-log verify failed: $verified"
echo "kestrane-log verify: $verified" >&2
"$python" "$STATION_LOG_READER" "$log_dir" --markdown "$shown"
