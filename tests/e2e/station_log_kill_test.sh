#!/usr/bin/env bash
# The station log survives the panel killed at any moment. Rounds of: the
# panel started on the emulated module with one log folder, then clicks,
# each waited for until the window shows its effect, while kill -9 falls at
# a random moment among them. After each kill every effect the window had
# shown has its entry in the log. Every tenth round
# the last record is torn as a power cut leaves it: verify names it, and the
# next start cuts it off with a "torn line found" entry. After every start
# kestrane-log verify passes. Several loops run side by side, each with its
# own X server, emulated module and log folder.
#
# The rounds are drawn from a seed, printed first; KESTRANE_KILL_SEED=S
# replays them.
#
# usage: station_log_kill_test.sh KESTRANE AVR309_EMULATOR_TOOL KESTRANE_LOG OUTPUT_DIR [ROUNDS [LOOPS]]
set -euo pipefail
here=$(dirname "$0")

if [ "${1:-}" != --loop ]; then
    program=$1 tool=$2 kestrane_log=$3 out=$4 rounds=${5:-200} loops=${6:-4}
    seed=${KESTRANE_KILL_SEED:-20261218}
    command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
    mkdir -p "$out"
    echo "seed $seed ($rounds rounds in $loops loops); replay with KESTRANE_KILL_SEED=$seed"
    pids=()
    for ((loop = 0; loop < loops; loop++)); do
        share=$((rounds / loops + (loop < rounds % loops ? 1 : 0)))
        bash "$0" --loop "$loop" "$seed" "$share" "$program" "$tool" "$kestrane_log" >"$out/loop-$loop.log" 2>&1 &
        pids+=($!)
    done
    failed=0 skipped=0
    for loop in "${!pids[@]}"; do
        status=0
        wait "${pids[$loop]}" || status=$?
        case $status in
            0) tail -n 1 "$out/loop-$loop.log" ;;
            77) skipped=1; tail -n 1 "$out/loop-$loop.log" ;;
            *) failed=1; echo "loop $loop failed (status $status); its last lines:"; tail -n 25 "$out/loop-$loop.log" ;;
        esac
    done
    [ "$failed" -eq 0 ] || exit 1
    [ "$skipped" -eq 0 ] || exit 77
    exit 0
fi

# One loop: --loop INDEX SEED ROUNDS KESTRANE AVR309_EMULATOR_TOOL KESTRANE_LOG
loop=$2 seed=$3 rounds=$4 program=$5 tool=$6 kestrane_log=$7
source "$here/x_session.sh"
source "$here/emulator_records.sh"
source "$here/station_log_steps.sh"
require_tools Xvfb xdotool import compare
RANDOM=$((seed * 16 + loop))

start_session_dir
"$tool" reset >/dev/null
start_xvfb
log_dir="$session_dir/log"
pictures="$session_dir/pictures"
mkdir -p "$pictures"

slider_left_at="$((TUNER_LEFT + 6)) $((TUNER_TOP + TUNER_HEIGHT / 2))"
slider_right_at="$((TUNER_LEFT + TUNER_WIDTH - 6)) $((TUNER_TOP + TUNER_HEIGHT / 2))"

# A crop $2 of window $1 as $3; fails when the panel is gone. Import waits
# for ever on a window that no longer exists, so it is not started then, and
# given a second when the kill falls while it runs.
crop_of() { kill -0 "$panel_pid" 2>/dev/null && timeout 1 import -window "$1" -crop "$2" +repage "$3" 2>/dev/null; }

# Runs the command after crop $2 of window $1 and captures the crop until it
# differs from what it was before: 0 when it changed, 1 when the window is
# gone (or the crop never changed within 3 s).
shows_change() {
    local window=$1 crop=$2 i
    crop_of "$window" "$crop" "$pictures/before.png" || return 1
    shift 2
    "$@"
    for ((i = 0; i < 60; i++)); do
        crop_of "$window" "$crop" "$pictures/after.png" || return 1
        same_picture "$pictures/before.png" "$pictures/after.png" || return 0
        sleep 0.05
    done
    return 1
}

# The panel started on the log; waits for start-up and its entries, and
# checks the log: a record the last kill tore ($1: its line, or empty) is
# marked, and kestrane-log verify passes. Sets window and started (the last
# sequence once start-up is done).
start_round() {
    local torn=$1 before entries verified
    before=$(last_sequence)
    "$tool" clear >/dev/null
    "$tool" eeprom 0 52 && "$tool" eeprom 1 53  # channel 45
    start_panel "$program" --station-log "$log_dir"
    window=$(find_window) || fail "round $round: the panel's window did not appear: $(cat "$panel_stderr")"
    wait_until 100 polled_times 2 || fail "round $round: the timer did not tick"
    started_entry() { log_entries "$before" | cut -d'|' -f2 | grep -qx 'panel started'; }
    wait_until 50 started_entry || fail "round $round: no 'panel started' entry after sequence $before:
$(log_entries "$before")"
    entries=$(log_entries "$before")
    if [ -n "$torn" ]; then
        grep '|torn line found|' <<<"$entries" | grep -qF ", line $torn: " ||
            fail "round $round: the record torn at line $torn is not marked at the next start:
$entries"
    fi
    verified=$("$kestrane_log" verify "$log_dir" 2>&1) ||
        fail "round $round: kestrane-log verify after the start failed: $verified"
    started=$(last_sequence)
}

# The clicks of one round, each chosen among those whose effect the window
# shows in the state it is in. Each effect seen adds "event~bytes" to seen,
# with the entries the kill test may then demand: the status, the display,
# the TEST BAR mark and the slider all change after the click's entry is
# written.
click_round() {
    local clicks=$1 click on=0 bar=0 position=3 choice crop at event bytes
    for ((click = 0; click < clicks; click++)); do
        if [ $on -eq 0 ]; then choice=0; else choice=$((RANDOM % 6)); fi
        case $choice in
            0) crop=$STATUS_CROP at=$POWER_AT event=$([ $on -eq 1 ] && echo "off air" || echo "on air") ;;
            1) crop=$DIGITS_CROP at=$UP_AT event="channel changed" ;;
            2) crop=$DIGITS_CROP at=$DOWN_AT event="channel changed" ;;
            3) crop=$TEST_SW_CROP at=$TEST_BAR_AT event=$([ $bar -eq 1 ] && echo "test bar off" || echo "test bar on") ;;
            4 | 5) crop=$TUNER_CROP event="fine tuning set"
                if { [ $choice -eq 4 ] && [ $position -lt 7 ]; } || [ $position -eq 0 ]; then
                    at=$slider_right_at position=$((position + 1))
                else
                    at=$slider_left_at position=$((position - 1))
                fi ;;
        esac
        "$tool" clear >/dev/null
        # shellcheck disable=SC2086  # the place is "X Y"
        shows_change "$window" "$crop" xdotool mousemove --window "$window" $at click 1 2>/dev/null || return 0
        bytes=$(sent)
        [ -n "$bytes" ] || fail "round $round: the window showed a click's effect but nothing was sent"
        seen+=("$event~$bytes")
        [ $choice -ne 3 ] || bar=$((1 - bar))
        [ $choice -ne 0 ] || on=$((1 - on))
    done
}

# After the kill: the entries of the round's clicks begin with those of the
# effects seen, in order; then may come one more (the click the kill
# interrupted). Sets torn to the line of a torn last record, if any.
check_after_kill() {
    local actions i
    mapfile -t actions < <(log_entries "$started" |
        awk -F'|' '$2 != "torn line found" && $2 != "panel started" { print $2 "~" $3 }')
    for i in "${!seen[@]}"; do
        [ "${actions[$i]:-}" = "${seen[$i]}" ] || fail "round $round: effect $((i + 1)) seen was '${seen[$i]}', the log has '${actions[$i]:-nothing}'; the round's entries:
$(log_entries "$started")"
    done
    [ ${#actions[@]} -le $((${#seen[@]} + 1)) ] || fail "round $round: ${#actions[@]} entries for ${#seen[@]} effects seen:
$(log_entries "$started")"
    torn=$("$python" "$STATION_LOG_READER" "$log_dir" --torn) || fail "round $round: the log cannot be read"
    torn=$(cut -d'|' -f2 <<<"$torn" | head -n 1)
}

# As a power cut may leave it (a kill -9 ends no write half way): the
# newest month file ends with the first bytes of a record, cut at random.
# Sets torn to its line.
tear_last_record() {
    local file last cut
    file=$(find "$log_dir" -name 'station-log-*.csv' | sort | tail -n 1)
    last=$(tail -n 1 "$file" | tr -d '\r')
    cut=$((1 + RANDOM % (${#last} - 1)))
    torn=$(($(wc -l <"$file") + 1))
    printf '%s' "${last:0:cut}" >>"$file"
    # Until the next start marks it, verify names it and fails.
    local verified status=0
    verified=$("$kestrane_log" verify "$log_dir" 2>&1) || status=$?
    if [ $status -eq 0 ] || [[ "$verified" != *"line $torn"*"torn"* ]]; then
        fail "round $round: kestrane-log verify of a log torn at line $torn: status $status, $verified"
    fi
    echo "round $round: the log's last record torn after $cut bytes at line $torn; verify says so"
}

total_seen=0 torn_count=0 torn=""
for ((round = 1; round <= rounds; round++)); do
    start_round "$torn"
    seen=()
    clicks=$((4 + RANDOM % 6))
    delay_ms=$((RANDOM % (clicks * 160)))
    (sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"; kill -9 "$panel_pid" 2>/dev/null) &
    killer=$!
    click_round "$clicks"
    wait "$killer" || true
    kill -9 "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
    forget_panel
    check_after_kill
    if [ -z "$torn" ] && [ $((round % 10)) -eq 0 ]; then tear_last_record; fi
    [ -z "$torn" ] || torn_count=$((torn_count + 1))
    total_seen=$((total_seen + ${#seen[@]}))
    echo "round $round: $clicks clicks, killed after ${delay_ms} ms, ${#seen[@]} effects seen and logged${torn:+, last record torn at line $torn}"
done

# A last start marks what the last kill tore; closed, the log is whole.
start_round "$torn"
"$python" "$here/close_window.py" "$window" || fail "the close message could not be sent"
timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "the panel did not close"
wait "$panel_pid" || fail "the panel closed with an error: $(cat "$panel_stderr")"
verified=$("$kestrane_log" verify "$log_dir" 2>&1) || fail "kestrane-log verify at the end failed: $verified"
echo "loop $loop: $rounds rounds, $total_seen effects seen, all logged; $torn_count torn records marked; $verified"
