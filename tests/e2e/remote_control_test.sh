#!/usr/bin/env bash
# Remote control end to end: the real panel under Xvfb on the emulated
# module, remote control configured for alice and bob, Debian's mosquitto
# with TLS, a password file and the documented access file made for the run,
# and kestrane-remote as the operator. A table of commands: the reply, the
# bytes in the emulator's serial record, the window's status, digits, TEST
# BAR mark and slider as the click makes them, and the station-log entry
# naming the operator. A table of refusals: the reason in the reply or the
# tool's words, nothing sent, the refusal entry. Then the local operator
# stops and resumes remote commands from the context menu, and a broker
# without the access rule: remote control refused, nothing acted on.
#
# usage: remote_control_test.sh KESTRANE AVR309_EMULATOR_TOOL KESTRANE_REMOTE PKI_SCRIPT LOG_ENTRIES OUTPUT_DIR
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
# alice's replies, as her own account may read them.
mosquitto_sub -V 5 -h 127.0.0.1 -p "$broker_plain" -u alice -P alice-password -q 1 -t "$(reply_topic alice)" \
    >"$session_dir/alice-replies" 2>&1 &
session_children+=($!)
start_remote_panel
expect_start_up 82
expect_remote_control accepted
# bob watches the site with kestrane-remote as the commands go.
"$remote_tool" --config "$session_dir/bob.conf" watch >"$session_dir/bob-watch" 2>&1 &
watch_pid=$!
session_children+=($watch_pid)

# The pictures the clicks make, to hold the remote effects to: OFF, channel
# 45; ON AIR after POWER. The TEST BAR mark and the slider are held to the
# picture taken just before the command that changes them (before-N), as
# their focus marks follow the window's activation.
capture "$window" "$STATUS_CROP" "$out/status-off.png"
capture "$window" "$DIGITS_CROP" "$out/digits-45.png"
"$tool" clear >/dev/null
click_at "$window" $POWER_AT
expect_sent "147 131 82"
picture_is "$window" "$STATUS_CROP" status-on-air differs status-off || fail "POWER did not change the status"
click_at "$window" $POWER_AT
expect_sent "147 131 82 171 82"
picture_is "$window" "$STATUS_CROP" status-off-again equals status-off || fail "POWER did not show OFF again"

# Each command: operator|arguments|result|bytes sent (- none)|event|crop|relation|picture it is held to
commands=(
    "alice|on-air|done|147 131 82|on air|STATUS_CROP|equals|status-on-air"
    "alice|on-air|already|-|-|STATUS_CROP|equals|status-on-air"
    "bob|channel 46|done|83|channel changed|DIGITS_CROP|differs|digits-45"
    "alice|channel 46|already|-|-|DIGITS_CROP|differs|digits-45"
    "alice|test-bar on|done|147|test bar on|TEST_SW_CROP|differs|before-5"
    "bob|fine-tuning 5|done|133|fine tuning set|TUNER_CROP|differs|before-6"
    "alice|test-bar off|done|133|test bar off|TEST_SW_CROP|equals|before-5"
    "alice|fine-tuning 3|done|131|fine tuning set|TUNER_CROP|equals|before-6"
    "bob|off-air|done|171 83|off air|STATUS_CROP|equals|status-off"
)
step=0
for row in "${commands[@]}"; do
    IFS='|' read -r operator arguments result bytes event crop relation picture <<<"$row"
    step=$((step + 1))
    "$tool" clear >/dev/null
    before=$(last_sequence)
    capture "$window" "${!crop}" "$out/before-$step.png"
    # shellcheck disable=SC2086  # the command and its argument
    remote_as "$operator" $arguments
    echo "$operator: kestrane-remote $arguments: $remote_said"
    [ "$remote_status" = 0 ] || fail "$arguments exited $remote_status: $remote_said"
    [[ "$remote_said" == "$result: "* ]] || fail "$arguments answered '$remote_said', not $result"
    [[ "$remote_said" == *"; now "* ]] || fail "$arguments gave no state: $remote_said"
    picture_is "$window" "${!crop}" "remote-$step" "$relation" "$picture" ||
        fail "after $arguments the window's ${crop%_CROP} is not as the click makes it ($relation $picture)"
    if [ "$bytes" = - ]; then
        sleep 0.3
        [ -z "$(sent)" ] || fail "$arguments was already so but sent $(sent)"
        [ "$(last_sequence)" = "$before" ] || fail "$arguments was already so but made entries: $(entries_after "$before")"
        continue
    fi
    expect_sent "$bytes"
    sequence=$(sed -n 's/^done: .* (entry \([0-9]*\)); now .*/\1/p' <<<"$remote_said")
    [ -n "$sequence" ] || fail "$arguments named no entry: $remote_said"
    entry=$(entries_after "$before" | grep "^$sequence|") || fail "no entry $sequence: $(entries_after "$before")"
    IFS='|' read -r _ entry_event entry_bytes entry_details <<<"$entry"
    [ "$entry_event" = "$event" ] || fail "entry $sequence is '$entry_event', not '$event'"
    [ "$entry_bytes" = "$bytes" ] || fail "entry $sequence has bytes '$entry_bytes', not '$bytes'"
    [[ "$entry_details" == *"by remote operator $operator, command "* ]] ||
        fail "entry $sequence does not name $operator: $entry_details"
done
[ "$(eeprom_channel)" = "52 54" ] || fail "the channel record is $(eeprom_channel), not channel 46's"
cp "$out/remote-3.png" "$out/digits-46.png"

# The site as kestrane-remote tells it: status, and what bob watched.
remote_as alice status
[ "$remote_status" = 0 ] || fail "status exited $remote_status: $remote_said"
[ "$(head -n 1 <<<"$remote_said")" = "site $REMOTE_SITE: online" ] || fail "status said: $remote_said"
[[ "$(tail -n 1 <<<"$remote_said")" == "state: off the air, channel 46, test bar off, fine tuning 3; status OFF; remote control accepted; updated "* ]] ||
    fail "status said: $remote_said"
watched_line() { grep -q -E -- "$1" "$session_dir/bob-watch"; }
for line in '^availability: online$' '^state: on air, channel 45, test bar off, fine tuning 3; status ON AIR; ' \
    '^entry [0-9]+, [0-9-]+ [0-9:.]+( [+-][0-9:]+)?: channel changed \(from 45 to 46; .*by remote operator bob, command [0-9a-f]{16}\)$'; do
    wait_until 30 watched_line "$line" || fail "watch did not print '$line': $(cat "$session_dir/bob-watch")"
done
kill -TERM "$watch_pid"
watch_status=0
wait "$watch_pid" || watch_status=$?
[ "$watch_status" = 0 ] || fail "watch ended with $watch_status on SIGTERM"
echo "bob watched $(wc -l <"$session_dir/bob-watch") lines; status: $(paste -sd ' ' <<<"$remote_said")"

# The refusals. Each: how|operator|what|reason. "tool": kestrane-remote's
# arguments; "pub": a payload and mosquitto_pub's options, SENT replaced by
# the time now in ms, OLD and AHEAD by a minute before and after it; the
# expiry and response topic of kestrane-remote unless the options give others.
expiry="-D publish message-expiry-interval $REMOTE_MAX_AGE"
respond="-D publish response-topic $(reply_topic alice)"
refusals=(
    "tool|alice|channel 50|off the air: a channel would not be sent"
    "tool|carol|on-air|operator not listed"
    "pub|alice|{\"id\":\"retained-1\",\"on_air\":true,\"sent\":SENT}|-r $expiry $respond|retained message"
    "pub|alice|{\"id\":\"no-expiry-1\",\"on_air\":true,\"sent\":SENT}|$respond|no message expiry"
    "pub|alice|{\"id\":\"long-expiry-1\",\"on_air\":true,\"sent\":SENT}|-D publish message-expiry-interval 60 $respond|message expiry longer than the command max age"
    "pub|alice|{\"id\":\"old-1\",\"on_air\":true,\"sent\":OLD}|$expiry $respond|sent longer ago than the command max age"
    "pub|alice|{\"id\":\"ahead-1\",\"on_air\":true,\"sent\":AHEAD}|$expiry $respond|sent ahead of the site's clock"
    "pub|alice|{\"id\":\"bad-json-1\",\"on_air\":true|$expiry $respond|not a JSON object"
    "pub|alice|{\"id\":\"unknown-1\",\"on_air\":true,\"sent\":SENT,\"volume\":3}|$expiry $respond|unknown key 'volume'"
    "pub|alice|{\"id\":\"two-1\",\"on_air\":true,\"test_bar\":true,\"sent\":SENT}|$expiry $respond|more than one action"
    "pub|alice|{\"id\":\"range-1\",\"fine_tuning\":8,\"sent\":SENT}|$expiry $respond|value out of range for 'fine_tuning'"
    "pub|alice|{\"id\":\"bad id!\",\"on_air\":true,\"sent\":SENT}|$expiry $respond|bad id"
    "again|alice|{\"id\":\"twice-1\",\"test_bar\":false,\"sent\":SENT}|$expiry $respond|id seen before"
)
for row in "${refusals[@]}"; do
    IFS='|' read -r how operator what options reason <<<"$row"
    [ "$how" != tool ] || reason=$options
    "$tool" clear >/dev/null
    before=$(last_sequence)
    sleep 1.1  # one refusal entry per operator a second
    if [ "$how" = tool ]; then
        # shellcheck disable=SC2086
        remote_as "$operator" $what
        echo "$operator: kestrane-remote $what: $remote_said"
        [ "$remote_status" = 1 ] || fail "$what exited $remote_status: $remote_said"
        [ "$remote_said" = "refused: $reason" ] || fail "$what: '$remote_said', not refused: $reason"
    else
        now=$(now_ms)
        payload=${what//SENT/$now}
        payload=${payload//OLD/$((now - 60000))}
        payload=${payload//AHEAD/$((now + 60000))}
        if [ "$how" = again ]; then
            # shellcheck disable=SC2086  # the options are words
            publish_as "$operator" "$(command_topic "$operator")" "$payload" $options
            wait_until 50 grep -q '"id":"twice-1","result":"already"' "$session_dir/alice-replies" ||
                fail "the first of twice-1 got no reply: $(cat "$session_dir/alice-replies")"
            before=$(last_sequence)
            sleep 1.1
        fi
        replies=$(wc -l <"$session_dir/alice-replies")
        # shellcheck disable=SC2086
        publish_as "$operator" "$(command_topic "$operator")" "$payload" $options
        id=$(sed -n 's/^{"id":"\([^"]*\)".*/\1/p' <<<"$payload")
        replied() { [ "$(wc -l <"$session_dir/alice-replies")" -gt "$replies" ]; }
        wait_until 50 replied || fail "$id: no reply: $(tail -n 3 "$session_dir/alice-replies")"
        reply=$(tail -n +$((replies + 1)) "$session_dir/alice-replies")
        grep -q '"result":"refused"' <<<"$reply" || fail "$id: not refused: $reply"
        grep -q -F -- "$reason" <<<"$reply" || fail "$id: the reply does not say '$reason': $reply"
        echo "$operator: $payload: $reply"
    fi
    refusal_entry() { entries_after "$before" | grep '|remote command refused|' | grep -q -F -- "$reason"; }
    wait_until 30 refusal_entry || fail "no refusal entry saying '$reason': $(entries_after "$before")"
    entries_after "$before" | grep -v '|remote command refused|' | grep -q . &&
        fail "a refusal made other entries: $(entries_after "$before")"
    sleep 0.3
    [ -z "$(sent)" ] || fail "a refused command sent $(sent)"
done

# alice writing under bob's name: the broker refuses it; nothing reaches the panel.
"$tool" clear >/dev/null
before=$(last_sequence)
publish_as alice "$(command_topic bob)" "{\"id\":\"as-bob-1\",\"on_air\":true,\"sent\":$(now_ms)}" \
    $expiry >/dev/null 2>&1 || true
sleep 1
[ -z "$(sent)" ] || fail "a command under another's name sent $(sent)"
[ "$(last_sequence)" = "$before" ] || fail "a command under another's name made entries: $(entries_after "$before")"

# While ERROR is shown: the module does not answer.
"$tool" unplug >/dev/null
wait_until 50 failed_polls_at_least 1 || fail "no failing poll after unplug"
sleep 0.3
"$tool" clear >/dev/null
sleep 1.1
remote_as alice on-air
[ "$remote_status" = 1 ] && [ "$remote_said" = "refused: the module does not answer" ] ||
    fail "on-air while ERROR: $remote_status '$remote_said'"
"$tool" plug >/dev/null
expect_sent "171 83"

# The local operator stops remote commands from the context menu, then resumes them.
toggle_remote_from_menu() {
    xdotool mousemove --window "$window" $LABEL2_AT click 3
    sleep 0.5
    xdotool key Down Return
}
before=$(last_sequence)
toggle_remote_from_menu
expect_remote_control stopped
sleep 1.1
"$tool" clear >/dev/null
remote_as alice on-air
[ "$remote_status" = 1 ] && [ "$remote_said" = "refused: the local operator has stopped remote commands" ] ||
    fail "on-air while stopped: $remote_status '$remote_said'"
sleep 0.3
[ -z "$(sent)" ] || fail "a command while stopped sent $(sent)"
entries_after "$before" | grep -q '|remote commands stopped|' || fail "no stop entry: $(entries_after "$before")"
toggle_remote_from_menu
expect_remote_control accepted
entries_after "$before" | grep -q '|remote commands resumed|' || fail "no resume entry: $(entries_after "$before")"
remote_as alice on-air
[ "$remote_status" = 0 ] || fail "on-air after resuming: $remote_status '$remote_said'"
expect_sent "147 131 83"

# A broker that lets any account write any command topic fails the probe:
# remote control is refused for the connection, nothing is acted on.
stop_remote_broker
start_remote_broker open-access
expect_remote_control refused
"$tool" clear >/dev/null
before=$(last_sequence)
remote_as alice off-air --wait 3
[ "$remote_status" = 3 ] || fail "off-air with the probe failed exited $remote_status: $remote_said"
echo "alice: off-air on an open broker: $remote_said"
[ -z "$(sent)" ] || fail "a command on an open broker sent $(sent)"
entries_after 0 | grep -q '|monitoring problem|' || fail "no monitoring problem entry for the probe"
grep -q -e 'panel-password' -e 'alice-password' "$panel_stderr" && fail "a password was printed: $(cat "$panel_stderr")"
kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
echo "the station log's entries:"
entries_after 0
