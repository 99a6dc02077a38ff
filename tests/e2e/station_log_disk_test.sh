#!/usr/bin/env bash
# The station log on a file system that fills up, and one made read-only,
# while the panel runs on the emulated module: the clicks go on as without
# the log (the same bytes, the same status and display), stderr says once
# that the log cannot be written, and once the log can be written again the
# next click's entry comes after a "log gap" entry and the entries that
# waited, in order. The log lies on a small tmpfs the test mounts; without
# the right to mount (root) the test is skipped.
#
# usage: station_log_disk_test.sh KESTRANE AVR309_EMULATOR_TOOL KESTRANE_LOG OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/emulator_records.sh"
source "$(dirname "$0")/station_log_steps.sh"

program=$1 tool=$2 kestrane_log=$3 out=$4
require_tools python3
start_emulator_test "$out" 52 53  # channel 45, channel byte 82

small="$session_dir/small"
mkdir "$small"
mount -t tmpfs -o size=512k,mode=0700 kestrane-station-log-test "$small" 2>"$session_dir/mount.stderr" || {
    echo "SKIP: a small tmpfs cannot be mounted here (it needs root): $(cat "$session_dir/mount.stderr")"
    exit $KESTRANE_SKIP
}
# The panel first, then the file system it wrote on.
disk_cleanup() {
    local status=$?
    if [ -n "${panel_pid:-}" ]; then kill "$panel_pid" 2>/dev/null || true; wait "$panel_pid" 2>/dev/null || true; fi
    umount "$small" 2>/dev/null || umount -l "$small" 2>/dev/null || true
    (exit "$status")
    session_cleanup
}
trap disk_cleanup EXIT

log_dir="$small/log"
start_panel "$program" --station-log "$log_dir"
window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
expect_start_up 82
capture "$window" "$STATUS_CROP" "$out/status-off.png"
capture "$window" "$DIGITS_CROP" "$out/digits-45.png"
click_at "$window" $POWER_AT
capture_until "$window" "$STATUS_CROP" "$out/status-on-air.png" differs "$out/status-off.png" ||
    fail "the status did not change after POWER"
click_at "$window" $UP_AT
capture_until "$window" "$DIGITS_CROP" "$out/digits-46.png" differs "$out/digits-45.png" ||
    fail "the display did not change after +"
click_at "$window" $DOWN_AT
capture_until "$window" "$DIGITS_CROP" "$out/digits-45-again.png" equals "$out/digits-45.png" ||
    fail "the display did not show 45 again after -"
wait_until 30 entries_after_at_least 0 6 || fail "the log lacks the first entries: $(log_entries)"

# Lines of the panel's stderr that name the log's folder.
log_warnings() { grep -cF -- "$log_dir" "$panel_stderr" || true; }
[ "$(log_warnings)" -eq 0 ] || fail "the log warned while it could be written: $(cat "$panel_stderr")"

# One click of "+" or "-" in turn, on the air: the channel byte sent after
# all before it, the display and the status as without the log. Adds the
# click's entry, "channel changed~BYTE", to clicked.
clicks=0 clicked=()
expected_sent=$(sent)
click_channel() {
    local at byte digits
    if [ $((clicks % 2)) -eq 0 ]; then at=$UP_AT byte=83 digits=digits-46; else at=$DOWN_AT byte=82 digits=digits-45; fi
    clicks=$((clicks + 1))
    click_at "$window" $at
    expected_sent="$expected_sent $byte"
    expect_sent "$expected_sent"
    capture_until "$window" "$DIGITS_CROP" "$out/digits-now.png" equals "$out/$digits.png" ||
        fail "click $clicks: the display is not $digits"
    capture_until "$window" "$STATUS_CROP" "$out/status-now.png" equals "$out/status-on-air.png" ||
        fail "click $clicks: the status is not ON AIR"
    clicked+=("channel changed~$byte")
}

# Clicks until stderr warns of the log (the file's last page may still take
# a few records on a full file system), then three more; the warning stays
# one line. Sets written: the last sequence on storage when the trouble began.
# $1 names the trouble, $2 the system's reason the warning must give.
click_through_trouble() {
    local trouble=$1 reason=$2 warnings_before i
    warnings_before=$(log_warnings)
    clicked=()
    for ((i = 0; i < 40; i++)); do
        # Clicks before the one that found the trouble, their entries written.
        taken=$i
        written=$(last_sequence)
        click_channel
        [ "$(log_warnings)" -eq "$warnings_before" ] || break
        clicked=()  # on storage: not waiting
    done
    [ "$(log_warnings)" -gt "$warnings_before" ] || fail "$trouble: no warning after 40 clicks: $(cat "$panel_stderr")"
    grep -F -- "$log_dir" "$panel_stderr" | tail -n 1 | grep -qF -- "$reason" ||
        fail "$trouble: the warning does not say '$reason': $(grep -F -- "$log_dir" "$panel_stderr" | tail -n 1)"
    for i in 1 2 3; do click_channel; done
    [ "$(log_warnings)" -eq $((warnings_before + 1)) ] || fail "$trouble: the log warned more than once:
$(cat "$panel_stderr")"
    [ "$(last_sequence)" = "$written" ] || fail "$trouble: entries were written after the warning: $(log_entries "$written")"
    echo "$trouble: $taken clicks written still, then ${#clicked[@]} went on with their entries waiting; stderr said once: $(grep -F -- "$log_dir" "$panel_stderr" | tail -n 1)"
}

# The log can be written again: the next click adds a "log gap" entry
# naming the reason $2, then the entries that waited and its own, in order,
# each with the bytes its click sent.
expect_gap_filled() {
    local trouble=$1 reason=$2 got event bytes details i all
    all=("${clicked[@]}")
    clicked=()
    click_channel
    all=("log gap~" "${all[@]}" "${clicked[@]}")
    wait_until 50 entries_after_at_least "$written" ${#all[@]} ||
        fail "$trouble, then a click: the log has: $(log_entries "$written")"
    sleep 0.3
    mapfile -t got < <(log_entries "$written")
    [ ${#got[@]} -eq ${#all[@]} ] || fail "$trouble, then a click: expected ${#all[@]} new entries, the log has:
$(printf '%s\n' "${got[@]}")"
    for i in "${!all[@]}"; do
        IFS='|' read -r _ event bytes details <<<"${got[$i]}"
        [ "$event~$bytes" = "${all[$i]}" ] ||
            fail "$trouble, then a click: entry $((i + 1)) is '$event~$bytes', expected '${all[$i]}'"
    done
    details=$(cut -d'|' -f4- <<<"${got[0]}")
    [[ "$details" == *"$reason"* ]] || fail "$trouble: the log gap does not name '$reason': $details"
    grep -F -- "$log_dir" "$panel_stderr" | tail -n 1 | grep -qF "works again" ||
        fail "$trouble: stderr does not say that the log works again: $(tail -n 3 "$panel_stderr")"
    echo "$trouble, then a click: a log gap ($details), the $((${#all[@]} - 2)) entries that waited and the click's own"
}

# Full: a filler takes every block left.
dd if=/dev/zero of="$small/filler" bs=4k >/dev/null 2>&1 || true
[ "$(df --output=avail -B1 "$small" | tail -n 1 | tr -d ' ')" -eq 0 ] || fail "the tmpfs is not full: $(df "$small")"
click_through_trouble "disk full" "No space left on device"
rm "$small/filler"
expect_gap_filled "disk full" "No space left on device"

# Read-only under the running panel, then writable again.
mount -o remount,ro "$small" || fail "the tmpfs cannot be made read-only under the panel"
click_through_trouble "read-only" "Read-only file system"
mount -o remount,rw "$small" || fail "the tmpfs cannot be made writable again"
expect_gap_filled "read-only" "Read-only file system"

kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended: $(cat "$panel_stderr")"
verified=$("$kestrane_log" verify "$log_dir") || fail "kestrane-log verify failed: $verified"
echo "kestrane-log verify: $verified"
