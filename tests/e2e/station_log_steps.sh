# Shared by the station-log scripts of both windows: the log folder read with
# station_log_entries.py, and a table of operator actions and link events,
# each with the entries it must add. Source it after x_session.sh and
# emulator_records.sh; the script sets tool, window and log_dir, and defines
# slider_right (a click on the slider right of its thumb) and close_the_panel.

STATION_LOG_READER="$(dirname "${BASH_SOURCE[0]}")/station_log_entries.py"
readonly STATION_LOG_READER
# The system's python3 where there is one: it starts far quicker than a
# version manager's shim, and the loops read the log often.
python=$(command -v /usr/bin/python3 || command -v python3 || echo python3)
readonly python

# The log's whole entries with a sequence above $1 (default 0), one a line:
# sequence|event|bytes|details (the details last, as they are, but for
# their line ends).
log_entries() { "$python" "$STATION_LOG_READER" "$log_dir" --after "${1:-0}"; }
# The highest sequence in the log, 0 when it is empty.
last_sequence() { log_entries | tail -n 1 | cut -d'|' -f1 | grep . || echo 0; }
entries_after_at_least() { [ "$(log_entries "$1" | wc -l)" -ge "$2" ]; }

# Forgets a panel that has ended, so that the clean-up never signals its pid.
forget_panel() {
    local kept=() pid
    for pid in "${session_children[@]}"; do [ "$pid" = "$panel_pid" ] || kept+=("$pid"); done
    session_children=("${kept[@]}")
}

# Runs one action of the table on the panel's window.
run_action() {
    case $1 in
        power) click_at "$window" $POWER_AT ;;
        up) click_at "$window" $UP_AT ;;
        down) click_at "$window" $DOWN_AT ;;
        test-bar) click_at "$window" $TEST_BAR_AT ;;
        slider-right) slider_right ;;
        unplug | plug) "$tool" "$1" >/dev/null ;;
        close) close_the_panel ;;
        *) fail "no action $1" ;;
    esac
}

# Checks the entries after sequence $2 against $3..., each "event~bytes~a
# fragment of the details", for the step named $1. Waits for them to come,
# then two ticks more, so that an entry too many shows. Their bytes, one
# after the other, must be what reached the module since the records were
# last cleared.
expect_entries() {
    local step=$1 after=$2 i event bytes fragment line got_event got_bytes got_details all_bytes=""
    shift 2
    local expected=("$@")
    wait_until 50 entries_after_at_least "$after" ${#expected[@]} ||
        fail "$step: expected ${#expected[@]} new entries, the log has:
$(log_entries "$after")"
    sleep 0.3
    local got
    mapfile -t got < <(log_entries "$after")
    [ ${#got[@]} -eq ${#expected[@]} ] || fail "$step: expected ${#expected[@]} new entries, the log has:
$(printf '%s\n' "${got[@]}")"
    for i in "${!expected[@]}"; do
        IFS='~' read -r event bytes fragment <<<"${expected[$i]}"
        line=${got[$i]}
        IFS='|' read -r _ got_event got_bytes got_details <<<"$line"
        [ "$got_event" = "$event" ] || fail "$step: entry $((i + 1)) is '$got_event', expected '$event': $line"
        [ "$got_bytes" = "$bytes" ] || fail "$step: '$event' carries bytes '$got_bytes', expected '$bytes'"
        [[ "$got_details" == *"$fragment"* ]] ||
            fail "$step: the details of '$event' are '$got_details', without '$fragment'"
        all_bytes="$all_bytes${got_bytes:+ $got_bytes}"
    done
    [ "${all_bytes# }" = "$(sent)" ] ||
        fail "$step: the entries carry bytes '${all_bytes# }', the module got '$(sent)'"
    echo "$step: $(printf '%s\n' "${got[@]}" | cut -d'|' -f2,3 | tr '|\n' ':,' | sed 's/,$//')"
}

# Runs each step of the table $@: "action|entry^entry^...", each entry as
# expect_entries takes it; the first step's action "start" has run already.
# The records are cleared before each action.
run_steps() {
    local step action expected after entries
    for step in "$@"; do
        IFS='|' read -r action expected <<<"$step"
        after=$(last_sequence)
        if [ "$action" = start ]; then
            after=0
        else
            "$tool" clear >/dev/null
            run_action "$action"
        fi
        IFS='^' read -r -a entries <<<"$expected"
        expect_entries "$action" "$after" "${entries[@]}"
    done
}

# Every entry of the log, in order, in the table $1 that kestrane-log show
# printed: a line each, beginning with its sequence, holding its event and
# ending with its bytes.
expect_shown() {
    local shown=$1 lines sequence event bytes details line at=0
    mapfile -t lines <<<"$shown"
    while IFS='|' read -r sequence event bytes details; do
        while [ $at -lt ${#lines[@]} ] && ! [[ "${lines[$at]}" =~ ^\ *$sequence\ \  ]]; do at=$((at + 1)); done
        [ $at -lt ${#lines[@]} ] || fail "kestrane-log show has no line of entry $sequence ($event) after the one before:
$shown"
        line=${lines[$at]%"${lines[$at]##*[! ]}"}
        [[ "$line" == *"  $event  "* || "$line" == *"  $event" ]] ||
            fail "kestrane-log show's line of entry $sequence lacks its event '$event': $line"
        [ -z "$bytes" ] || [[ "$line" == *"  $bytes" ]] ||
            fail "kestrane-log show's line of entry $sequence does not end with its bytes '$bytes': $line"
        at=$((at + 1))
    done < <(log_entries)
}

# The table both windows go through, on a module with channel 45 stored
# (channel byte 82): each step the action, then the entries it adds, each as
# "event~bytes~details". The fine tuning starts at 3, so the control byte is
# 131 until the slider moves to 4 (132); the off byte is the control byte +
# 40, the switch-on byte + 16. $1 names the window in "panel started".
station_log_table() {
    table=(
        "start|panel started~~window $1^channel changed~82~from none to 45^off air~171 82~start-up switched the transmitter off"
        "power|on air~147 131 82~switched on at POWER; channel 45, test bar off, fine tuning 3"
        "up|channel changed~83~from 45 to 46; stored \"46\""
        "down|channel changed~82~from 46 to 45; stored \"45\""
        "test-bar|test bar on~147~on air, channel 45"
        "test-bar|test bar off~131~on air, channel 45"
        "slider-right|fine tuning set~132~position 4"
        "power|off air~172 82~switched off at POWER; channel 45"
        "up|"
        "test-bar|test bar on~~not sent: the transmitter is off"
        "test-bar|test bar off~~not sent: the transmitter is off"
        "power|on air~148 132 82~test bar off, fine tuning 4"
        "unplug|link lost~~\"ERROR\" shown"
        "plug|link back~172 82~the module answers again"
        "close|panel closed~~the transmitter was last told: off air, channel 45, test bar off, fine tuning 4"
    )
}
