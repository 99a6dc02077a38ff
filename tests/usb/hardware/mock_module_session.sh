# Shared by the scripts that run the panel on the fake module: the mock
# module server under umockdev-wrapper, spoken to one line at a time. Source
# it after x_session.sh, once start_session_dir has run.

# Starts the server on $1 with the channel record $2 $3; sets mock_server
# (its pid) and mock_dir (the mock bus folder the panel is started in).
# Plain descriptors on FIFOs, not a coproc: command substitutions use them too.
start_mock_server() {
    mkfifo "$session_dir/to-mock" "$session_dir/from-mock"
    umockdev-wrapper "$1" "$2" "$3" <"$session_dir/to-mock" >"$session_dir/from-mock" \
        2>"$session_dir/server.stderr" &
    mock_server=$!
    session_children+=("$mock_server")
    exec {to_mock}>"$session_dir/to-mock" {from_mock}<"$session_dir/from-mock"
    local banner
    IFS= read -r -t 20 banner <&"$from_mock" ||
        fail "the mock module server did not start: $(cat "$session_dir/server.stderr")"
    mock_dir=${banner#ready UMOCKDEV_DIR=}
    [ -n "$mock_dir" ] && [ -d "$mock_dir" ] || fail "no mock bus folder in '$banner'"
}

ask() {
    echo "$1" >&"$to_mock"
    local answer
    IFS= read -r -t 20 answer <&"$from_mock" || fail "the mock module server did not answer '$1'"
    echo "$answer"
}

sent() { ask serial; }
sent_is() { [ "$(sent)" = "$1" ]; }
expect_sent() { wait_until 50 sent_is "$1" || fail "expected serial bytes '$1', got '$(sent)'"; }
polls() { ask polls; }
polled_times() { [ "$(polls)" -ge "$1" ]; }

# Runs the panel on the mock bus with the arguments after it; sets panel_pid
# and panel_stderr.
start_panel_on_mock_bus() {
    panel_stderr="$session_dir/panel.stderr"
    LD_PRELOAD="libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}" UMOCKDEV_DIR="$mock_dir" \
        "$@" 2>"$panel_stderr" &
    panel_pid=$!
    session_children=("$panel_pid" "${session_children[@]}")
}

# The panel goes first, so nothing holds the mock device while the bus is
# taken down. Killed, the server would leave its mock bus folder in /tmp; on
# quit it removes it.
end_panel_and_mock_server() {
    kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended early: $(cat "$panel_stderr")"
    kill "$panel_pid"
    wait "$panel_pid" 2>/dev/null || true
    echo quit >&"$to_mock"
    if wait_until 200 bash -c "! kill -0 $mock_server 2>/dev/null"; then
        wait "$mock_server" || fail "the mock module server ended with status $?: $(cat "$session_dir/server.stderr")"
    else
        kill -9 "$mock_server" 2>/dev/null || true
        rm -rf "$mock_dir"
        fail "the mock module server did not end within 20 s of quit: $(cat "$session_dir/server.stderr")"
    fi
}
