#!/usr/bin/env bash
# The Windows panel under Wine on module libraries that each lack entries it
# calls: it binds every entry at start and refuses such a library before
# any call, with a message box (not the panel's window) naming the file and
# each missing entry and the next step, the same text on stderr, and exit
# status 1 once the box is dismissed. A library with the entries under
# decorated names only is refused alike, and the message names them. Each
# stand-in records every call; none may reach it.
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

# The next step after the refusal: the vendor's library in its place (on
# the 64-bit panel, first that it needs the 32-bit Kestrane), or the emulator.
expect_next_step() {
    local next said
    next="Put the vendor's AVR309.dll in its place, beside kestrane.exe in Z:${folder//\//\\}."
    [ "$KESTRANE_WINE_ARCH" = win64 ] && next="The vendor's AVR309.dll is 32-bit and needs the 32-bit Kestrane (kestrane-"
    said=$(tr -d '\r' <"$panel_stderr")
    [[ "$said" == *"before sending anything to the module."*"$next"*"\"Kestrane ("*"-bit) on the emulator\" in the Start menu"* ]] ||
        fail "$1: stderr does not give the next step '$next': $said"
}

for case in "${MISSING_ENTRY_CASES[@]}"; do
    IFS='|' read -r name missing naming <<<"$case"
    place_stand_in "$name" "$bin/kestrane.exe" AVR309.dll "$modules"

    start_with_message_box "$folder/kestrane.exe"
    import -window "$box" "$out/message-box-$name.png"
    # The file as Windows names it: Z: and the Linux path, backslashed.
    expect_refusal "$name" "Z:${folder//\//\\}\\AVR309.dll" "$naming" "$panel_stderr" "$missing"
    expect_next_step "$name"
    dismiss_message_box
    expect_no_call "$name"
    echo "$name: refused at start, no call made, exit status 1; $(grep kestrane: "$panel_stderr" | tr -d '\r')"
done

# Every entry under its decorated name only: refused, the decorated names
# named, never bound.
place_stand_in decorated "$bin/kestrane.exe" AVR309.dll "$modules"
start_with_message_box "$folder/kestrane.exe"
import -window "$box" "$out/message-box-decorated.png"
expect_refusal decorated "Z:${folder//\//\\}\\AVR309.dll" \
    "has no entries DoRS232Send, DoEEPROMWrite, DoEEPROMRead and DoGetInDataPort;" "$panel_stderr" \
    "DoRS232Send DoEEPROMWrite DoEEPROMRead DoGetInDataPort"
for text in "It exports DoRS232Send@4, DoEEPROMWrite@8, DoEEPROMRead@8 and DoGetInDataPort@4 instead: decorated names" \
    "the panel binds only the plain names." "Ask for a build that exports the plain names."; do
    grep -qF -- "$text" "$panel_stderr" || fail "decorated: stderr does not say '$text': $(cat "$panel_stderr")"
done
expect_next_step decorated
expect_box_shows_stderr
dismiss_message_box
expect_no_call decorated
echo "decorated: refused, its decorated names named; $(grep kestrane: "$panel_stderr" | tr -d '\r')"

# The same stand-in with every entry records the window's calls: an empty
# record above means no call, not a record that is never written.
place_stand_in complete "$bin/kestrane.exe" AVR309.dll "$modules"
start_panel_window "$folder/kestrane.exe"
wait_until 100 stand_in_recorded_load || fail "complete: the stand-in recorded no call"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "complete: ran, its calls recorded; message boxes, for a look by eye: $out/message-box-*.png"
