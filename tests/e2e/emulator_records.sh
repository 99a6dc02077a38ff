# Shared by the end-to-end scripts of both windows: what the emulated module
# recorded, read with its bench tool $tool, and the checks built on it.
# Source it after x_session.sh.

# A Qt window test's start: its output folder $1 emptied of screenshots, the
# tools it needs, its session, the emulated module erased (through $tool)
# with the channel record's digit codes $2 and $3 stored, and the X server.
start_emulator_test() {
    require_tools Xvfb xdotool import compare
    mkdir -p "$1"
    rm -f "$1"/*.png
    start_session_dir
    "$tool" reset >/dev/null
    "$tool" eeprom 0 "$2"
    "$tool" eeprom 1 "$3"
    start_xvfb
}

# A Qt window test on the emulated module: start_emulator_test with output
# folder $2 and channel codes $3 and $4, the panel $1 started, its window's
# id in window, and its start-up done with channel byte $5 sent.
start_panel_on_emulator() {
    start_emulator_test "$2" "$3" "$4"
    start_panel "$1"
    window=$(find_window) || fail "the panel's window did not appear"
    expect_start_up "$5"
}

# Entries and arguments of the call log, without times and results.
calls() { "$tool" log | awk '{ line = $2; for (i = 3; i <= NF && $i != "->"; i++) line = line " " $i; print line }'; }
sent() { "$tool" sent | paste -sd ' ' -; }
polls() { calls | grep -c '^DoGetInDataPort' || true; }
polled_times() { [ "$(polls)" -ge "$1" ]; }
sent_is() { [ "$(sent)" = "$1" ]; }
expect_sent() { wait_until 50 sent_is "$1" || fail "expected serial bytes '$1', got '$(sent)'"; }
eeprom_channel() { echo "$("$tool" eeprom 0) $("$tool" eeprom 1)"; }
# The record is written after the channel byte is sent: wait for it too.
eeprom_channel_is() { [ "$(eeprom_channel)" = "$1" ]; }
expect_eeprom_channel() {
    wait_until 30 eeprom_channel_is "$1" || fail "the channel record is $(eeprom_channel), not $1"
}

# The start-up calls of a panel on an EEPROM that reads as channel byte $1:
# the load sends the channel, the first tick the off byte and the channel
# again, the record read before each channel byte.
start_up_calls() {
    printf '%s\n' "DoEEPROMRead 0" "DoEEPROMRead 1" "DoRS232Send $1" "DoRS232Send 171" \
        "DoEEPROMRead 0" "DoEEPROMRead 1" "DoRS232Send $1" "DoGetInDataPort"
}
# The start-up calls of a panel whose module does not answer: each read of
# the record fails at its first byte, so no channel byte is sent; only the
# first tick's off byte is tried.
absent_start_up_calls() {
    printf '%s\n' "DoEEPROMRead 0" "DoRS232Send 171" "DoEEPROMRead 0" "DoGetInDataPort"
}
# Two polls: the first tick has run and its repaint is done. $1: the channel
# byte of the stored channel, or "absent" for an unplugged module.
expect_start_up() {
    local expected count=8
    wait_until 100 polled_times 2 || fail "the timer did not tick: $(calls | tail -n 3)"
    if [ "$1" = absent ]; then
        expected=$(absent_start_up_calls) count=4
    else
        expected=$(start_up_calls "$1")
    fi
    [ "$(calls | head -n $count)" = "$expected" ] || fail "start-up calls were:
$(calls | head -n $count)"
}

# Unplugged, the next tick shows ERROR and nothing reaches the module. Plugged
# again, the first answering tick switches the transmitter off and tunes it to
# the stored channel: OFF as it looked at start, the serial bytes $2 (the off
# byte, then the channel byte) after those sent before, and the display as
# picture $out/$3.png. Needs $out/status-off.png and $out/status-on-air.png of
# window $1.
expect_error_then_recovery() {
    local window=$1 recovery=$2 digits=$3 before
    before=$(sent)
    "$tool" unplug >/dev/null
    capture_until "$window" "$STATUS_CROP" "$out/status-error.png" differs "$out/status-on-air.png" ||
        fail "the status did not change when the module was unplugged"
    same_picture "$out/status-error.png" "$out/status-off.png" && fail "ERROR looks the same as OFF"
    [ "$(sent)" = "$before" ] || fail "bytes reached the unplugged module: $(sent)"
    "$tool" plug >/dev/null
    expect_sent "${before:+$before }$recovery"
    capture_until "$window" "$STATUS_CROP" "$out/status-off-after-plug.png" equals "$out/status-off.png" ||
        fail "the status did not return to OFF after plugging in"
    capture_until "$window" "$DIGITS_CROP" "$out/$digits-after-plug.png" equals "$out/$digits.png" ||
        fail "the display does not show the stored channel ($digits) after plugging in"
}

# A panel started on window $1 while the module is unplugged, with channel
# byte $2 stored: its start-up calls reach nothing and it shows 21 and ERROR.
# Plugged, the first answering tick sends the off byte and the stored
# channel's byte, and the display leaves 21. POWER then puts the same digits
# on the air, and POWER again shows the status seen after plugging in: OFF.
expect_absent_start_then_recovery() {
    local window=$1 byte=$2 step action bytes status digits
    expect_start_up absent
    [ -z "$(sent)" ] || fail "bytes reached the unplugged module: $(sent)"
    capture "$window" "$STATUS_CROP" "$out/status-error.png"
    capture "$window" "$DIGITS_CROP" "$out/digits-21.png"
    # Each step: what is done, the serial bytes after it, and what the status
    # and the display (or "-": not looked at) then match or differ from.
    local steps=(
        "plug|171 $byte|status-off-after-plug differs status-error|digits-stored differs digits-21"
        "power|171 $byte 147 131 $byte|status-on-air differs status-off-after-plug|digits-on-air equals digits-stored"
        "power|171 $byte 147 131 $byte 171 $byte|status-off equals status-off-after-plug|-"
    )
    for step in "${steps[@]}"; do
        IFS='|' read -r action bytes status digits <<<"$step"
        if [ "$action" = plug ]; then "$tool" plug >/dev/null; else click_at "$window" $POWER_AT; fi
        expect_sent "$bytes"
        picture_is "$window" "$STATUS_CROP" $status || fail "after $action the status is not: $status"
        if [ "$digits" != - ]; then
            picture_is "$window" "$DIGITS_CROP" $digits || fail "after $action the display is not: $digits"
        fi
    done
}

# Captures crop $2 of window $1 into $out/$3.png until it equals (or differs
# from) $out/$5.png, $4 saying which.
picture_is() { capture_until "$1" "$2" "$out/$3.png" "$4" "$out/$5.png"; }

# Polls that found the module not answering, since the records were cleared.
failed_polls() { "$tool" log | grep -c ' DoGetInDataPort -> 1 ' || true; }
failed_polls_at_least() { [ "$(failed_polls)" -ge "$1" ]; }

# Clears the records, breaks the link with "$tool $2" and expects ERROR on
# window $1 by the second tick after it: the status then as $out/$4.png (or,
# with "new" as $4, captured and differing from OFF), nothing sent
# meanwhile. The status is kept as $out/status-$3.png.
expect_error_within_two_ticks() {
    local window=$1 breaking=$2 label=$3 reference=$4
    "$tool" clear >/dev/null
    # shellcheck disable=SC2086  # the command and its argument
    "$tool" $breaking >/dev/null
    wait_until 50 failed_polls_at_least 2 || fail "no failing poll after '$breaking'"
    capture "$window" "$STATUS_CROP" "$out/status-$label.png"
    if [ "$reference" = new ]; then
        same_picture "$out/status-$label.png" "$out/status-off.png" && fail "ERROR looks the same as OFF"
    else
        same_picture "$out/status-$label.png" "$out/$reference.png" ||
            fail "the status is not ERROR two ticks after '$breaking'"
    fi
    [ -z "$(sent)" ] || fail "bytes reached the module after '$breaking': $(sent)"
}

# Stores channel codes $4, mends the link with "$tool $2" and expects the
# first answering tick to send the off byte 171 and the channel's byte $5,
# OFF on window $1, and the display as $out/$6.png (or, with a picture
# $out/$7.png, differing from it and captured as $out/$6.png). The pictures
# are kept as $out/*-after-$3.png.
expect_recovery() {
    local window=$1 mending=$2 label=$3 codes=$4 byte=$5 digits=$6 previous=${7:-} tens units
    read -r tens units <<<"$codes"
    "$tool" eeprom 0 "$tens" && "$tool" eeprom 1 "$units"
    # shellcheck disable=SC2086
    "$tool" $mending >/dev/null
    expect_sent "171 $byte"
    capture_until "$window" "$STATUS_CROP" "$out/status-off-after-$label.png" equals "$out/status-off.png" ||
        fail "the status did not return to OFF after '$mending'"
    if [ -n "$previous" ]; then
        capture_until "$window" "$DIGITS_CROP" "$out/$digits.png" differs "$out/$previous.png" ||
            fail "the display does not change to the stored channel after '$mending'"
    else
        capture_until "$window" "$DIGITS_CROP" "$out/$digits-after-$label.png" equals "$out/$digits.png" ||
            fail "the display does not show the stored channel ($digits) after '$mending'"
    fi
}

# A panel on window $1 started OFF on channel 45 (codes 52 53): unplugged,
# ERROR by the second tick (the reference for what follows); plugged with
# channel 46 stored, OFF, 171 83 sent and 46 shown. Then the same for each
# fault of a misbehaving module and "fault none", the stored channel changed
# each time, so that the display must follow the record.
expect_error_in_each_fault() {
    local window=$1 step fault codes byte digits
    capture "$window" "$STATUS_CROP" "$out/status-off.png"
    capture "$window" "$DIGITS_CROP" "$out/digits-45.png"
    expect_error_within_two_ticks "$window" unplug error new
    expect_recovery "$window" plug plug "52 54" 83 digits-46 digits-45
    for step in "stall|52 53|82|digits-45" "short|52 54|83|digits-46" "silent|52 53|82|digits-45"; do
        IFS='|' read -r fault codes byte digits <<<"$step"
        expect_error_within_two_ticks "$window" "fault $fault" "$fault" status-error
        expect_recovery "$window" "fault none" "$fault" "$codes" "$byte" "$digits"
        echo "fault $fault: ERROR, then OFF with $(sent) sent"
    done
}
