#!/usr/bin/env bash
# The real panel under Xvfb on the emulated module, publishing to Debian's
# mosquitto over TLS with --monitoring: "online", the state at start, the
# station log's entries in order and as the log holds them, POWER seen in
# both; then kill -9 of the panel and its availability is "offline".
#
# usage: panel_monitoring_test.sh KESTRANE AVR309_EMULATOR_TOOL PKI_SCRIPT OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/../e2e/x_session.sh"
source "$(dirname "$0")/../e2e/emulator_records.sh"

program=$1 tool=$2 pki=$3 out=$4
require_tools mosquitto_sub mosquitto_passwd openssl
[ -x /usr/sbin/mosquitto ] || { echo "SKIP: /usr/sbin/mosquitto is not installed"; exit $KESTRANE_SKIP; }
start_emulator_test "$out" 52 53  # channel 45 stored, channel byte 82

free_port() {
    local port
    while :; do
        port=$((30000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

broker=$session_dir/broker
mkdir -p "$broker" "$session_dir/log" "$session_dir/config"
bash "$pki" "$broker"
mosquitto_passwd -c -b "$broker/passwords" panel panel-password
mosquitto_passwd -b "$broker/passwords" watcher watcher-password
plain=$(free_port) tls=$(free_port)
cat >"$broker/mosquitto.conf" <<EOF
user $(id -un)
per_listener_settings false
allow_anonymous false
password_file $broker/passwords
listener $plain 127.0.0.1
listener $tls 127.0.0.1
cafile $broker/ca.pem
certfile $broker/broker.pem
keyfile $broker/broker.key
EOF
/usr/sbin/mosquitto -c "$broker/mosquitto.conf" >"$broker/log" 2>&1 &
session_children+=($!)
wait_until 50 listening "$tls" || fail "mosquitto did not start: $(cat "$broker/log")"

# The watcher's password in mosquitto_sub's own options file, off its command line.
printf -- '-P watcher-password\n' >"$session_dir/config/mosquitto_sub"
XDG_CONFIG_HOME=$session_dir/config mosquitto_sub -h 127.0.0.1 -p "$plain" -u watcher -q 1 \
    -t 'kestrane/+/#' -v >"$session_dir/watched" 2>&1 &
session_children+=($!)

printf '%s\n' panel-password >"$session_dir/password"
chmod 600 "$session_dir/password"
cat >"$session_dir/monitoring.conf" <<EOF
broker mqtts://127.0.0.1:$tls
site e2e-site
username panel
password-file $session_dir/password
ca-file $broker/ca.pem
keepalive 5
EOF

start_panel "$program" --emulator --station-log "$session_dir/log" --monitoring "$session_dir/monitoring.conf"
window=$(find_window) || fail "the panel's window did not appear"
expect_start_up 82

watched() { grep -c -F -- "$1" "$session_dir/watched" >/dev/null; }
expect_watched() { wait_until 100 watched "$1" || fail "the watcher was not told $1: $(cat "$session_dir/watched")"; }
expect_watched 'kestrane/e2e-site/availability online'
expect_watched 'kestrane/e2e-site/events {"sequence":1,'
expect_watched '"status":"OFF","emulator":true,"version":"'

"$tool" clear >/dev/null
click_at "$window" $POWER_AT
expect_sent "147 131 82"
expect_watched '"event":"on air"'
expect_watched 'kestrane/e2e-site/state {"on_air":true,"channel":45,'

# The events in sequence order, each with the chain value its record holds.
events=$(grep '^kestrane/e2e-site/events ' "$session_dir/watched")
sequences=$(sed 's/.*"sequence":\([0-9]*\),.*/\1/' <<<"$events" | paste -sd ' ' -)
[ "$sequences" = "$(seq -s ' ' 1 "$(wc -l <<<"$events")")" ] || fail "events out of order: $sequences"
while read -r chain; do
    grep -q -F ",$chain" "$session_dir"/log/station-log-*.csv || fail "no record of the log has chain $chain"
done < <(sed 's/.*"chain":"\([0-9a-f]*\)".*/\1/' <<<"$events")
grep -q -e 'panel-password' -e 'monitoring:' "$panel_stderr" && fail "the panel said: $(cat "$panel_stderr")"

kill -9 "$panel_pid"
expect_watched 'kestrane/e2e-site/availability offline'
echo "watched:"
cat "$session_dir/watched"
