#!/usr/bin/env bash
# Remote control across restarts and cuts, end to end on the real panel under
# Xvfb, the emulated module and Debian's mosquitto with TLS and the access
# file: the broker restarted after a command, the panel killed (-9) just after
# a command was published and again as soon as the module had a command's
# bytes, and the broker stopped (SIGSTOP) for a minute while an operator
# publishes. No command is acted on twice or late: each id has at
# most one effect, each effect its entry, and a fresh command works after each.
#
# usage: remote_control_cuts_test.sh KESTRANE AVR309_EMULATOR_TOOL KESTRANE_REMOTE PKI_SCRIPT LOG_ENTRIES OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/emulator_records.sh"
source "$(dirname "$0")/remote_session.sh"

program=$1 tool=$2 remote_tool=$3 pki=$4 log_entries=$5 out=$6
start_emulator_test "$out" 52 53  # channel 45 stored, channel byte 82
make_remote_broker
start_remote_broker access
write_remote_configurations
start_remote_watcher
start_remote_panel
expect_start_up 82
expect_remote_control accepted

expiry="-D publish message-expiry-interval $REMOTE_MAX_AGE"
respond="-D publish response-topic $(reply_topic alice)"
# The effect entries of command $1.
effects_of() {
    entries_after 0 | grep -v -e '|remote command refused|' -e '|remote command taken|' | grep -c -F "command $1" || true
}
# The entry written before command $1's first byte.
taken_of() { entries_after 0 | grep -F '|remote command taken|' | grep -c -F "command $1" || true; }
on_air_command() { echo "{\"id\":\"$1\",\"on_air\":$2,\"sent\":$(now_ms)}"; }
# The broker's restart, or the panel's, is over once the state is published again.
state_count() { grep -c "^kestrane/$REMOTE_SITE/state " "$session_dir/watched" || true; }
state_count_above() { [ "$(state_count)" -gt "$1" ]; }

# The broker restarted after a command: it is not acted on again.
"$tool" clear >/dev/null
# shellcheck disable=SC2086  # the options are words
publish_as alice "$(command_topic alice)" "$(on_air_command restart-1 true)" $expiry $respond
expect_sent "147 131 82"
wait_until 30 eval '[ "$(effects_of restart-1)" = 1 ]' || fail "restart-1 has $(effects_of restart-1) effect entries"
states=$(state_count)
stop_remote_broker
start_remote_broker access
wait_until 300 state_count_above "$states" || fail "the panel did not publish its state after the broker's restart"
expect_remote_control accepted
sleep 2
[ "$(sent)" = "147 131 82" ] || fail "after the broker's restart the panel sent $(sent)"
[ "$(effects_of restart-1)" = 1 ] || fail "restart-1 was acted on again: $(effects_of restart-1) entries"
remote_as alice off-air
[ "$remote_status" = 0 ] || fail "off-air after the broker's restart: $remote_status '$remote_said'"
expect_sent "147 131 82 171 82"
echo "broker restarted: restart-1 acted on once; then $remote_said"

# The panel killed just after a command was published, before it could reply.
"$tool" clear >/dev/null
# shellcheck disable=SC2086
publish_as alice "$(command_topic alice)" "$(on_air_command kill-1 true)" $expiry $respond
kill -9 "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
cut_off=$(sent)
echo "panel killed mid-command: the module was sent '$cut_off'"
# Whatever of it went out, the command is on record with its operator: its
# "taken" entry is durable before its first byte; the effect's own entry
# follows unless the kill came between the bytes and it.
case "$cut_off" in
    "") [ "$(effects_of kill-1)" = 0 ] || fail "kill-1 has an entry but nothing was sent" ;;
    "147" | "147 131" | "147 131 82")
        [ "$(taken_of kill-1)" = 1 ] || fail "kill-1 sent '$cut_off' but is not on record as taken"
        [ "$(effects_of kill-1)" -le 1 ] || fail "kill-1 has $(effects_of kill-1) entries"
        ;;
    *) fail "kill-1 sent $cut_off" ;;
esac
"$tool" clear >/dev/null
states=$(state_count)
start_remote_panel
expect_start_up 82
wait_until 100 state_count_above "$states" || fail "the restarted panel published no state"
expect_remote_control accepted
sleep 2
[ "$(calls | grep -c 'DoRS232Send 147' || true)" = 0 ] || fail "kill-1 was acted on after the restart: $(sent)"
[ "$(effects_of kill-1)" -le 1 ] && [ "$(taken_of kill-1)" -le 1 ] || fail "kill-1 was acted on twice"
remote_as alice on-air
[ "$remote_status" = 0 ] || fail "on-air after the panel's restart: $remote_status '$remote_said'"
echo "panel restarted: kill-1 not acted on again; then $remote_said"

# The panel killed as soon as the module has a command's bytes, before or
# while it writes the effect's entry or replies: the command is on record
# as taken, its effect has at most its one entry, and it is not acted on again.
remote_as alice off-air
[ "$remote_status" = 0 ] || fail "off-air before the second kill: $remote_status '$remote_said'"
"$tool" clear >/dev/null
# shellcheck disable=SC2086
publish_as alice "$(command_topic alice)" "$(on_air_command kill-2 true)" $expiry $respond
wait_until 50 sent_is "147 131 82" || fail "kill-2 was not acted on: $(sent)"
kill -9 "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
[ "$(taken_of kill-2)" = 1 ] || fail "kill-2 was sent but is not on record as taken"
[ "$(effects_of kill-2)" -le 1 ] || fail "kill-2 has $(effects_of kill-2) entries"
"$tool" clear >/dev/null
states=$(state_count)
start_remote_panel
expect_start_up 82
wait_until 100 state_count_above "$states" || fail "the panel restarted after kill-2 published no state"
expect_remote_control accepted
sleep 2
[ "$(calls | grep -c 'DoRS232Send 147' || true)" = 0 ] || fail "kill-2 was acted on after the restart: $(sent)"
[ "$(effects_of kill-2)" -le 1 ] && [ "$(taken_of kill-2)" = 1 ] || fail "kill-2 was acted on again after the restart"
remote_as alice on-air
[ "$remote_status" = 0 ] || fail "on-air after the second restart: $remote_status '$remote_said'"
echo "panel killed after acting: kill-2 taken once, $(effects_of kill-2) effect entry; then $remote_said"

# The broker stopped for a minute: a command published meanwhile arrives a
# minute old and is not acted on; kestrane-remote says it could not send.
remote_as alice off-air
[ "$remote_status" = 0 ] || fail "off-air before the cut: $remote_status '$remote_said'"
"$tool" clear >/dev/null
before=$(last_sequence)
kill -STOP "$broker_pid"
# shellcheck disable=SC2086
timeout 90 mosquitto_pub -V 5 -h 127.0.0.1 -p "$broker_plain" -u alice -P alice-password -q 1 \
    -t "$(command_topic alice)" -m "$(on_air_command cut-1 true)" $expiry $respond >/dev/null 2>&1 &
late_publisher=$!
session_children+=($late_publisher)
remote_as alice on-air --wait 3
[ "$remote_status" = 4 ] || fail "on-air to a stopped broker exited $remote_status: $remote_said"
echo "to a stopped broker: $remote_said"
sleep 60
kill -CONT "$broker_pid"
wait "$late_publisher" 2>/dev/null || true
wait_until 300 remote_control_is accepted || fail "remote control did not come back after the cut"
sleep 3
[ "$(calls | grep -c 'DoRS232Send 147' || true)" = 0 ] || fail "cut-1 was acted on late: $(sent)"
[ "$(effects_of cut-1)" = 0 ] || fail "cut-1 has an effect entry"
echo "after the cut: $(entries_after "$before" | grep -c . || true) entries, none an effect of cut-1"
remote_as alice on-air
[ "$remote_status" = 0 ] || fail "on-air after the cut: $remote_status '$remote_said'"
echo "after the cut: $remote_said"
grep -q -e 'panel-password' -e 'alice-password' "$panel_stderr" && fail "a password was printed: $(cat "$panel_stderr")"
echo "the station log's entries:"
entries_after 0
