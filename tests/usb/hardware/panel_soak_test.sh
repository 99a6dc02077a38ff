#!/usr/bin/env bash
# The real panel on the real module's library, the fake module on a mock bus
# unplugged and plugged again CYCLES times (each time at the next device
# number), with random clicks of POWER, "+", "-" and TEST BAR between and
# during the outages. The script keeps its own account of what the panel
# must have sent from the clicks it made, and after each step checks that
# account against the serial bytes and the EEPROM record the module holds,
# the station log's entries, and the window's status and display. Pictures
# are learnt the first time each state is shown (OFF from start-up) and must
# differ from every other state's picture and look the same every later time.
# At the end kestrane-log must find the log intact, its entries' bytes must
# be every byte the module got, and each "link lost" entry must name the
# latest entries that sent bytes, or say nothing was sent.
# The seed is printed; KESTRANE_SOAK_SEED replays it.
#
# usage: panel_soak_test.sh KESTRANE LIBAVR309 MOCK_MODULE_SERVER KESTRANE_LOG OUTPUT_DIR [CYCLES]
set -euo pipefail
here=$(dirname "$0")
source "$here/../../e2e/x_session.sh"
source "$here/../../e2e/station_log_steps.sh"
source "$here/mock_module_session.sh"

program=$1 library=$2 server=$3 kestrane_log=$4 out=$5 cycles=${6:-24}
require_tools Xvfb xdotool import compare umockdev-wrapper python3
seed=${KESTRANE_SOAK_SEED:-$(($(date +%s%N) / 1000 % 32768))}
echo "seed $seed (KESTRANE_SOAK_SEED=$seed replays it), $cycles cycles"
RANDOM=$seed
mkdir -p "$out"
rm -f "$out"/*.png
start_session_dir
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
log_dir="$session_dir/log"
start_mock_server "$server" 52 53  # channel 45 stored
start_xvfb
start_panel_on_mock_bus "$program" --module-library "$(realpath "$library")" --station-log "$log_dir"
window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"

# The account: what the transmitter was told and what the module stores.
power=0 test_bar=0 record=45 shown=45
expected_sent="82 171 82"
entry_count=3  # panel started, channel changed, off air
step="start-up"
clamped() {
    local n=$((10#$1))
    ((n < 21)) && n=21
    ((n > 69)) && n=69
    echo "$n"
}
send() { expected_sent+=" $*"; }

# One click the panel takes; says whether it leaves a trace (bytes or an entry).
take() {
    case $1 in
        power)
            if ((power)); then send 171; else send 147 131; fi
            power=$((1 - power)) shown=$(clamped "$record")
            send $((shown + 37))
            entry_count=$((entry_count + 1))
            ;;
        up | down)
            ((power)) || return 0
            local delta=-1
            [ "$1" = up ] && delta=1
            local stepped=$((shown + delta))
            record=$stepped shown=$(clamped "$stepped")
            send $((shown + 37))
            entry_count=$((entry_count + 1))
            ;;
        test-bar)
            test_bar=$((1 - test_bar))
            if ((power)); then send $((test_bar ? 147 : 131)); fi
            entry_count=$((entry_count + 1))
            ;;
    esac
}
leaves_trace() { [ "$1" = power ] || [ "$1" = test-bar ] || ((power)); }
click() {
    case $1 in
        power) click_at "$window" $POWER_AT ;;
        up) click_at "$window" $UP_AT ;;
        down) click_at "$window" $DOWN_AT ;;
        test-bar) click_at "$window" $TEST_BAR_AT ;;
    esac
}
controls=(power up down test-bar)
random_control() { echo "${controls[RANDOM % 4]}"; }

entries_are() { [ "$(log_entries | wc -l)" -ge "$1" ]; }
# The module got exactly the account's bytes and the log has exactly its entries.
expect_account() {
    wait_until 50 sent_is "$expected_sent" ||
        fail "$step: the module got '$(sent)', expected '$expected_sent'"
    wait_until 50 entries_are "$entry_count" || fail "$step: expected $entry_count entries, the log has:
$(log_entries)"
    [ "$(log_entries | wc -l)" -eq "$entry_count" ] || fail "$step: expected $entry_count entries, the log has:
$(log_entries)"
    local stored
    stored=$(ask eeprom)
    [ "$stored" = "$((48 + 10#${record:0:1})) $((48 + 10#${record:1:1}))" ] ||
        fail "$step: the EEPROM holds '$stored', expected the record \"$record\""
}

# The crop $2 settled on the picture learnt as $out/$1.png; a picture not
# learnt yet is taken once two captures agree and it differs from every
# other picture of its kind ($3: status or digits).
expect_picture() {
    local name=$1 crop=$2 kind=$3 reference="$out/$1.png" now="$session_dir/now.png" last="$session_dir/last.png"
    if [ -f "$reference" ]; then
        capture_until "$window" "$crop" "$now" equals "$reference" || {
            cp "$now" "$out/seen-$step-$name.png"
            fail "$step: the window does not show $name (what it shows: $out/seen-$step-$name.png)"
        }
        return 0
    fi
    local i other unlike
    rm -f "$last"
    for ((i = 0; i < 50; i++)); do
        capture "$window" "$crop" "$now"
        unlike=1
        for other in "$out/$kind"-*.png; do
            [ -f "$other" ] && same_picture "$now" "$other" && unlike=0
        done
        if ((unlike)) && [ -f "$last" ] && same_picture "$now" "$last"; then
            cp "$now" "$reference"
            return 0
        fi
        cp "$now" "$last"
        sleep 0.1
    done
    cp "$now" "$out/seen-$step-$name.png"
    fail "$step: the window shows $name like another state, or it does not settle ($out/seen-$step-$name.png)"
}
expect_window() {
    local status=$1
    expect_picture "status-$status" "$STATUS_CROP" status
    expect_picture "digits-$shown" "$DIGITS_CROP" digits
}

expect_account
expect_window OFF

# The byte-carrying entries after the latest "link lost": what the next one may name.
link_lost_names() {
    "$python" - "$1" <<'PY'
import sys
after = []
for line in sys.stdin:
    sequence, event, sent, details = line.rstrip("\n").split("|", 3)
    if event == "link lost":
        after = []
    elif sent:
        after.append(f"{event} ({sent})")
lost = sys.argv[1]
if "nothing was sent since the module last answered" in lost:
    sys.exit(0)
marker = "possibly not taken: "
if marker not in lost:
    sys.exit(f"the entry neither names nor denies what was sent: {lost}")
named = lost.split(marker, 1)[1].split(" and ")[0].split(", ")
more = lost.split(marker, 1)[1].split(" and ")[1].split(" ")[0] if " and " in lost.split(marker, 1)[1] else "0"
suffix = after[len(after) - len(named) - int(more):] if len(named) + int(more) <= len(after) else None
if suffix is None or suffix[:len(named)] != named:
    sys.exit(f"it names {named}, but the latest entries that sent bytes were {after}")
PY
}

for ((cycle = 1; cycle <= cycles; cycle++)); do
    # Between outages: clicks, the last one leaving a trace so that the
    # account knows it was taken before the module goes.
    count=$((RANDOM % 5))
    for ((i = 1; i <= count; i++)); do
        control=$(random_control)
        while ((i == count)) && ! leaves_trace "$control"; do control=$(random_control); done
        step="cycle $cycle, $control"
        click "$control"
        take "$control"
        expect_account
    done
    step="cycle $cycle, before unplug"
    expect_window "$( ((power)) && echo ON-AIR || echo OFF)"
    # Half the time two answered polls follow the last bytes: then nothing
    # can be in doubt when the link is lost.
    answered_since=0
    if ((RANDOM % 2)); then
        answered_since=1
        polls_now=$(polls)
        wait_until 50 polled_times $((polls_now + 2)) || fail "$step: the panel stopped polling"
    fi
    before=$(log_entries)

    step="cycle $cycle, unplugged"
    ask unplug >/dev/null
    entry_count=$((entry_count + 1))
    wait_until 50 entries_are "$entry_count" || fail "$step: no entry came: $(log_entries | tail -n 3)"
    lost=$(log_entries | sed -n "${entry_count}p")
    [ "$(cut -d'|' -f2 <<<"$lost")" = "link lost" ] || fail "$step: the entry is not \"link lost\": $lost"
    problem=$(link_lost_names "$lost" <<<"$before") || fail "$step: \"link lost\": $problem"
    if ((answered_since)) && [[ "$lost" != *"nothing was sent since the module last answered"* ]]; then
        fail "$step: the module answered after the last bytes, yet: $lost"
    fi
    expect_window ERROR
    # Clicks while "ERROR" is shown: each control refused once, nothing sent;
    # the last one a control not refused yet, so that its entry shows all
    # were taken before the module is back.
    refused=()
    count=$((RANDOM % 5))
    for ((i = 1; i <= count; i++)); do
        control=$(random_control)
        if ((i == count)) && [[ " ${refused[*]} " == *" $control "* ]]; then continue; fi
        click "$control"
        if [[ " ${refused[*]} " != *" $control "* ]]; then
            refused+=("$control")
            entry_count=$((entry_count + 1))
        fi
    done
    step="cycle $cycle, clicks during the outage (${refused[*]:-none})"
    expect_account
    refusals=$(log_entries | tail -n ${#refused[@]} | cut -d'|' -f2 | grep -c '^click refused$' || true)
    [ "$refusals" -eq ${#refused[@]} ] || fail "$step: the last entries are not refused clicks:
$(log_entries | tail -n $((${#refused[@]} + 1)))"
    expect_window ERROR

    step="cycle $cycle, plugged in as $(ask plug | cut -d' ' -f3)"
    power=0 shown=$(clamped "$record")
    send 171 $((shown + 37))
    entry_count=$((entry_count + 1))
    expect_account
    back=$(log_entries | tail -n 1 | cut -d'|' -f2,3)
    [ "$back" = "link back|171 $((shown + 37))" ] || fail "$step: the last entry is '$back'"
    expect_window OFF
done

step="end"
end_panel_and_mock_server
verified=$("$kestrane_log" verify "$log_dir") || fail "kestrane-log verify failed: $verified"
[[ "$verified" == *"chain intact"* ]] || fail "kestrane-log verify says: $verified"
logged=$(log_entries | cut -d'|' -f3 | grep . | paste -sd ' ' -)
[ "$logged" = "$expected_sent" ] || fail "the entries carry bytes '$logged', the module got '$expected_sent'"
[ "$(log_entries | cut -d'|' -f2 | grep -c '^link lost$')" -eq "$cycles" ] || fail "not $cycles \"link lost\" entries"
echo "kestrane-log verify: $verified"
echo "$cycles replugs, $(wc -w <<<"$expected_sent") bytes sent, $(log_entries | wc -l) entries: as the clicks made them"
