# Shared by the remote-control end-to-end scripts: Debian's mosquitto on free
# ports of 127.0.0.1 with TLS, a password file and the access file of
# docs/remote-control.md made for the run, the real panel on the emulated
# module with remote control configured, and kestrane-remote's configuration
# for each operator. Source it after x_session.sh and emulator_records.sh;
# needs $remote_tool (kestrane-remote), $pki (tests/monitoring/make_test_pki.sh)
# and $log_entries (station_log_entries.py).

readonly REMOTE_SITE=e2e-site
readonly REMOTE_MAX_AGE=10

free_port() {
    local port
    while :; do
        port=$((30000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The broker's folder, certificates, accounts and both access files: the
# documented one, and one without the rule that keeps each account to its
# own name (any account may write any command topic).
make_remote_broker() {
    require_tools mosquitto_sub mosquitto_pub mosquitto_passwd openssl
    [ -x /usr/sbin/mosquitto ] || { echo "SKIP: /usr/sbin/mosquitto is not installed"; exit $KESTRANE_SKIP; }
    broker=$session_dir/broker
    mkdir -p "$broker" "$session_dir/log"
    bash "$pki" "$broker" >/dev/null 2>&1
    local account
    mosquitto_passwd -c -b "$broker/passwords" panel panel-password
    for account in alice bob carol watcher; do mosquitto_passwd -b "$broker/passwords" "$account" "$account-password"; done
    cat >"$broker/access" <<ACCESS
pattern write kestrane/+/command/%u
pattern read kestrane/+/reply/%u
pattern read kestrane/+/availability
pattern read kestrane/+/state
pattern read kestrane/+/events

user panel
topic write kestrane/$REMOTE_SITE/availability
topic write kestrane/$REMOTE_SITE/state
topic write kestrane/$REMOTE_SITE/events
topic read kestrane/$REMOTE_SITE/command/#
topic write kestrane/$REMOTE_SITE/reply/#
ACCESS
    cat >"$broker/open-access" <<ACCESS
pattern readwrite kestrane/#
ACCESS
    broker_plain=$(free_port) broker_tls=$(free_port)
}

# Starts the broker with access file $1 (access or open-access); its pid in broker_pid.
start_remote_broker() {
    cat >"$broker/mosquitto.conf" <<CONF
user $(id -un)
per_listener_settings false
allow_anonymous false
password_file $broker/passwords
acl_file $broker/$1
set_tcp_nodelay true
listener $broker_plain 127.0.0.1
listener $broker_tls 127.0.0.1
cafile $broker/ca.pem
certfile $broker/broker.pem
keyfile $broker/broker.key
CONF
    /usr/sbin/mosquitto -c "$broker/mosquitto.conf" >>"$broker/log" 2>&1 &
    broker_pid=$!
    session_children+=($broker_pid)
    wait_until 50 listening "$broker_tls" || fail "mosquitto did not start: $(cat "$broker/log")"
}

stop_remote_broker() {
    kill "$broker_pid" 2>/dev/null || true
    wait "$broker_pid" 2>/dev/null || true
    wait_until 50 eval '! listening "$broker_tls"' || fail "mosquitto did not stop"
}

# A password file of the account's own, private as the tools require.
password_file() {
    printf '%s\n' "$1-password" >"$session_dir/$1.password"
    chmod 600 "$session_dir/$1.password"
    echo "$session_dir/$1.password"
}

# The panel's monitoring configuration, remote control on for alice and bob,
# and each operator's kestrane-remote configuration.
write_remote_configurations() {
    cat >"$session_dir/monitoring.conf" <<CONF
broker mqtts://127.0.0.1:$broker_tls
site $REMOTE_SITE
username panel
password-file $(password_file panel)
ca-file $broker/ca.pem
keepalive 5
remote-control yes
operators alice bob
command-max-age $REMOTE_MAX_AGE
CONF
    local account
    for account in alice bob carol; do
        cat >"$session_dir/$account.conf" <<CONF
broker mqtts://127.0.0.1:$broker_tls
site $REMOTE_SITE
username $account
password-file $(password_file "$account")
ca-file $broker/ca.pem
command-max-age $REMOTE_MAX_AGE
CONF
    done
}

# Everything under kestrane/ as the watcher sees it, one line a message.
start_remote_watcher() {
    printf -- '-P watcher-password\n' >"$session_dir/config/mosquitto_sub"
    XDG_CONFIG_HOME=$session_dir/config mosquitto_sub -V 5 -h 127.0.0.1 -p "$broker_plain" -u watcher -q 1 \
        -t 'kestrane/#' -v >>"$session_dir/watched" 2>&1 &
    session_children+=($!)
}
watched_has() { grep -q -F -- "$1" "$session_dir/watched"; }
# The last retained state says remote control is $1.
remote_control_is() {
    grep "^kestrane/$REMOTE_SITE/state " "$session_dir/watched" | tail -n 1 | grep -q "\"remote_control\":\"$1\""
}
expect_remote_control() {
    wait_until 150 remote_control_is "$1" ||
        fail "the state never said remote_control $1: $(tail -n 5 "$session_dir/watched"); $(cat "$panel_stderr")"
}

start_remote_panel() {
    start_panel "$program" --emulator --station-log "$session_dir/log" --monitoring "$session_dir/monitoring.conf"
    window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
}

# kestrane-remote as operator $1 with the rest as its command line; its
# output in remote_said (never the password), its exit status in remote_status.
remote_as() {
    local operator=$1
    shift
    remote_status=0
    remote_said=$("$remote_tool" --config "$session_dir/$operator.conf" "$@" 2>&1) || remote_status=$?
    [[ "$remote_said" != *"$operator-password"* ]] || fail "kestrane-remote printed $operator's password: $remote_said"
}

# mosquitto_pub as operator $1 to topic $2 with payload $3, then its own
# options (v5 properties, -r): a command kestrane-remote would not send.
publish_as() {
    local operator=$1 topic=$2 payload=$3
    shift 3
    mosquitto_pub -V 5 -h 127.0.0.1 -p "$broker_plain" -u "$operator" -P "$operator-password" -q 1 \
        -t "$topic" -m "$payload" "$@"
}
command_topic() { echo "kestrane/$REMOTE_SITE/command/$1"; }
reply_topic() { echo "kestrane/$REMOTE_SITE/reply/$1"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The station log's entries after sequence $1: sequence|event|bytes|details.
entries_after() { python3 "$log_entries" "$session_dir/log" --after "${1:-0}"; }
last_sequence() { entries_after 0 | tail -n 1 | cut -d '|' -f 1; }
