#!/usr/bin/env bash
# Module libraries that each lack entries the panel calls: the panel binds
# every entry at start and refuses such a library before any call, with a
# message box naming the file and each missing entry, the same text on
# stderr, no window of its own and exit status 1 once the box is dismissed.
# Each stand-in records every call; none may reach it.
#
# usage: missing_entry_test.sh KESTRANE MISSING_ENTRY_MODULES
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 modules=$2
require_tools Xvfb xdotool xprop
start_session_dir
export KESTRANE_STAND_IN_CALLS="$session_dir/calls"
start_xvfb

# The stand-in's folder (tests/support/stand_in_module.cmake), the entries
# it lacks, and how the message names them.
cases=(
    "without_send|DoRS232Send|has no entry DoRS232Send;"
    "without_write|DoEEPROMWrite|has no entry DoEEPROMWrite;"
    "without_read|DoEEPROMRead|has no entry DoEEPROMRead;"
    "without_in_port|DoGetInDataPort|has no entry DoGetInDataPort;"
    "without_write_and_in_port|DoEEPROMWrite DoGetInDataPort|has no entries DoEEPROMWrite and DoGetInDataPort;"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name missing naming <<<"$case"
    folder="$session_dir/$name"
    mkdir -p "$folder"
    cp "$program" "$folder/kestrane"
    cp "$modules/$name/libAVR309.so" "$folder/libAVR309.so"
    rm -f "$KESTRANE_STAND_IN_CALLS"

    start_panel "$folder/kestrane"
    box=$(find_window) || fail "$name: no message box appeared; stderr: $(cat "$panel_stderr")"
    windows=$(xdotool search --onlyvisible --pid "$panel_pid" | wc -l)
    [ "$windows" -eq 1 ] || fail "$name: expected the message box alone, found $windows windows"
    xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "$name: the window is no dialog"

    grep -qF "kestrane: The module library $folder/libAVR309.so $naming" "$panel_stderr" ||
        fail "$name: stderr does not name the file and '$naming': $(cat "$panel_stderr")"
    for entry in DoRS232Send DoEEPROMWrite DoEEPROMRead DoGetInDataPort; do
        named=no
        grep -q "$entry" "$panel_stderr" && named=yes
        expected=no
        [[ " $missing " == *" $entry "* ]] && expected=yes
        [ "$named" = "$expected" ] || fail "$name: $entry named: $named: $(cat "$panel_stderr")"
    done

    xdotool windowfocus --sync "$box"
    xdotool key Return
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "$name: the program did not end after the message box"
    status=0
    wait "$panel_pid" || status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status was $status, not 1"
    [ ! -e "$KESTRANE_STAND_IN_CALLS" ] || fail "$name: calls reached the library: $(cat "$KESTRANE_STAND_IN_CALLS")"
    echo "$name: refused at start, no call made, exit status 1; $(grep kestrane: "$panel_stderr")"
done

# The same stand-in with every entry records the window's calls: an empty
# record above means no call, not a record that is never written.
folder="$session_dir/complete"
mkdir -p "$folder"
cp "$program" "$folder/kestrane"
cp "$modules/complete/libAVR309.so" "$folder/libAVR309.so"
rm -f "$KESTRANE_STAND_IN_CALLS"
start_panel "$folder/kestrane"
find_window >/dev/null || fail "complete: the panel's window did not appear: $(cat "$panel_stderr")"
recorded() { grep -q '^DoEEPROMRead' "$KESTRANE_STAND_IN_CALLS" 2>/dev/null; }
wait_until 50 recorded || fail "complete: the stand-in recorded no call"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "complete: ran, its calls recorded"
