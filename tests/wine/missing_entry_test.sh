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
source "$(dirname "$0")/message_box.sh"

bin=$1 tool=$2 modules=$3 out=$4
mkdir -p "$out"
rm -f "$out"/*.png
start_wine_session
source "$(dirname "$0")/../e2e/missing_entry_cases.sh"

for case in "${MISSING_ENTRY_CASES[@]}"; do
    IFS='|' read -r name missing naming <<<"$case"
    place_stand_in "$name" "$bin/kestrane.exe" AVR309.dll "$modules"

    start_with_message_box "$folder/kestrane.exe"
    import -window "$box" "$out/message-box-$name.png"
    # The file as Windows names it: Z: and the Linux path, backslashed.
    expect_refusal "$name" "Z:${folder//\//\\}\\AVR309.dll" "$naming" "$panel_stderr" "$missing"
    dismiss_message_box
    expect_no_call "$name"
    echo "$name: refused at start, no call made, exit status 1; $(grep kestrane: "$panel_stderr" | tr -d '\r')"
done

# The same stand-in with every entry records the window's calls: an empty
# record above means no call, not a record that is never written.
place_stand_in complete "$bin/kestrane.exe" AVR309.dll "$modules"
start_panel_window "$folder/kestrane.exe"
wait_until 100 stand_in_recorded_load || fail "complete: the stand-in recorded no call"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "complete: ran, its calls recorded; message boxes, for a look by eye: $out/message-box-*.png"
