# Shared by the Wine tests of a panel that refuses to start: source it after
# wine_session.sh.

# Starts the program ($@) and waits for its message box, which must be its
# only window and not the panel's; its id in box, its size in box_size.
start_with_message_box() {
    start_with_window any "$@"
    sleep 0.5   # the box's contents drawn, and any other window shown
    local shown
    mapfile -t shown < <(windows_of "$panel_pid")
    [ ${#shown[@]} -eq 1 ] || fail "expected the message box alone, found ${#shown[@]} windows"
    box=${shown[0]}
    box_size=$(xdotool getwindowgeometry "$box" | sed -n 's/ *Geometry: //p')
    [ "$box_size" != 353x129 ] || fail "the window shown has the panel's size"
}

# Dismisses the box and waits for the program to end with status 1.
dismiss_message_box() {
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_for_exit "$panel_pid"
    [ "$exit_status" -eq 1 ] || fail "exit status was $exit_status, not 1"
}
