#!/usr/bin/env bash
# The Windows panel under Wine on module libraries that each lack entries it
# calls: it binds every entry at start and refuses such a library before
# any call, with a message box (not the panel's window) naming the file and
# each missing entry, the same text on stderr, and exit status 1 once the
# box is dismissed. Each stand-in records every call; none may reach it.
#
# usage: missing_entry_test.sh BIN_DIR AVR309_EMULATOR_TOOL MISSING_ENTRY_MODULES OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 modules=$3 out=$4
mkdir -p "$out"
rm -f "$out"/*.png
start_wine_session
export KESTRANE_STAND_IN_CALLS="$session_dir/stand-in.calls"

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
    cp "$bin/kestrane.exe" "$folder/"
    cp "$modules/$name/AVR309.dll" "$folder/"
    rm -f "$KESTRANE_STAND_IN_CALLS"

    start_with_window any "$folder/kestrane.exe"
    sleep 0.5   # the box's contents drawn, and any other window shown
    mapfile -t shown < <(windows_of "$panel_pid")
    [ ${#shown[@]} -eq 1 ] || fail "$name: expected the message box alone, found ${#shown[@]} windows"
    box=${shown[0]}
    box_size=$(xdotool getwindowgeometry "$box" | sed -n 's/ *Geometry: //p')
    [ "$box_size" != 353x129 ] || fail "$name: the window shown has the panel's size"
    import -window "$box" "$out/message-box-$name.png"

    # The file as Windows names it: Z: and the Linux path, backslashed.
    file_on_windows="Z:${folder//\//\\}\\AVR309.dll"
    grep -qiF "kestrane: The module library $file_on_windows $naming" "$panel_stderr" ||
        fail "$name: stderr does not name $file_on_windows and '$naming': $(cat "$panel_stderr")"
    for entry in DoRS232Send DoEEPROMWrite DoEEPROMRead DoGetInDataPort; do
        named=no
        grep -q "$entry" "$panel_stderr" && named=yes
        expected=no
        [[ " $missing " == *" $entry "* ]] && expected=yes
        [ "$named" = "$expected" ] || fail "$name: $entry named: $named: $(cat "$panel_stderr")"
    done

    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_for_exit "$panel_pid"
    [ "$exit_status" -eq 1 ] || fail "$name: exit status was $exit_status, not 1"
    [ ! -e "$KESTRANE_STAND_IN_CALLS" ] || fail "$name: calls reached the library: $(cat "$KESTRANE_STAND_IN_CALLS")"
    echo "$name: refused at start, no call made, exit status 1; $(grep kestrane: "$panel_stderr" | tr -d '\r')"
done

# The same stand-in with every entry records the window's calls: an empty
# record above means no call, not a record that is never written.
folder="$session_dir/complete"
mkdir -p "$folder"
cp "$bin/kestrane.exe" "$folder/"
cp "$modules/complete/AVR309.dll" "$folder/"
rm -f "$KESTRANE_STAND_IN_CALLS"
start_panel_window "$folder/kestrane.exe"
recorded() { grep -q '^DoEEPROMRead' "$KESTRANE_STAND_IN_CALLS" 2>/dev/null; }
wait_until 100 recorded || fail "complete: the stand-in recorded no call"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "complete: ran, its calls recorded; message boxes, for a look by eye: $out/message-box-*.png"
