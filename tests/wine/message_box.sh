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

# The message box's text (its static control's), in box_text; with the
# box's own font, box_line_height is one line's height (its OK button's) and
# box_text_height the height its text takes wrapped to the box's width.
read_message_box() {
    local probe line
    probe=$(window_texts Kestrane message 0 0) || fail "no message box to read"
    line=$(grep -P '^Static\t' <<<"$probe" | awk -F'\t' '$4 != ""' | head -n 1)
    [ -n "$line" ] || fail "the message box shows no text: $probe"
    box_text=$(text_of_line "$line")
    box_text_height=$(cut -f3 <<<"$line" | cut -dx -f2)
    box_line_height=$(grep -P '^Button\t' <<<"$probe" | head -n 1 | cut -f3 | cut -dx -f2)
}

# The program's message on standard error ("kestrane: " before it) is the one
# the box shows. The station log's own notes may stand beside it (a loaded
# machine can make its first write slower than the log waits for).
expect_box_shows_stderr() {
    read_message_box
    [ "kestrane: $box_text" = "$(tr -d '\r' <"$panel_stderr" | grep -v '^kestrane: station log: ')" ] ||
        fail "the box says '$box_text', standard error '$(cat "$panel_stderr")'"
}
