# Shared by the end-to-end scripts of both windows: what the emulated module
# recorded, read with its bench tool $tool, and the checks built on it.
# Source it after x_session.sh.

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
# Two polls: the first tick has run and its repaint is done.
expect_start_up() {
    wait_until 100 polled_times 2 || fail "the timer did not tick: $(calls | tail -n 3)"
    [ "$(calls | head -n 8)" = "$(start_up_calls "$1")" ] || fail "start-up calls were:
$(calls | head -n 8)"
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
    local window=$1 channel_byte=$2
    expect_start_up 58
    [ -z "$(sent)" ] || fail "bytes reached the unplugged module: $(sent)"
    capture "$window" "$STATUS_CROP" "$out/status-error.png"
    capture "$window" "$DIGITS_CROP" "$out/digits-21.png"
    "$tool" plug >/dev/null
    expect_sent "171 $channel_byte"
    capture_until "$window" "$STATUS_CROP" "$out/status-off-after-plug.png" differs "$out/status-error.png" ||
        fail "the status did not leave ERROR after plugging in"
    capture_until "$window" "$DIGITS_CROP" "$out/digits-stored.png" differs "$out/digits-21.png" ||
        fail "the display still shows 21 after plugging in"
    click_at "$window" $POWER_AT
    expect_sent "171 $channel_byte 147 131 $channel_byte"
    capture_until "$window" "$STATUS_CROP" "$out/status-on-air.png" differs "$out/status-off-after-plug.png" ||
        fail "the status did not change after POWER"
    capture_until "$window" "$DIGITS_CROP" "$out/digits-on-air.png" equals "$out/digits-stored.png" ||
        fail "the display on the air differs from the one after plugging in"
    click_at "$window" $POWER_AT
    expect_sent "171 $channel_byte 147 131 $channel_byte 171 $channel_byte"
    capture_until "$window" "$STATUS_CROP" "$out/status-off.png" equals "$out/status-off-after-plug.png" ||
        fail "OFF after POWER looks different from the status after plugging in"
}
