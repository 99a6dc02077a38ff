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

# Unplugged, the next tick shows ERROR; plugged again, OFF as it looked at
# start, and nothing is sent meanwhile. Needs $out/status-off.png and
# $out/status-on-air.png of window $1.
expect_error_then_off() {
    local window=$1 before
    before=$(sent)
    "$tool" unplug >/dev/null
    capture_until "$window" "$STATUS_CROP" "$out/status-error.png" differs "$out/status-on-air.png" ||
        fail "the status did not change when the module was unplugged"
    same_picture "$out/status-error.png" "$out/status-off.png" && fail "ERROR looks the same as OFF"
    "$tool" plug >/dev/null
    capture_until "$window" "$STATUS_CROP" "$out/status-off-after-plug.png" equals "$out/status-off.png" ||
        fail "the status did not return to OFF after plugging in"
    [ "$(sent)" = "$before" ] || fail "bytes were sent during unplug and plug: $(sent)"
}
