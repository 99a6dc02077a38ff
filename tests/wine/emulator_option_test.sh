#!/usr/bin/env bash
# "kestrane --emulator" under Wine loads emulator\AVR309.dll from the
# program's folder, whether or not an AVR309.dll lies beside the program,
# and then shows "EMULATOR" where a module library without the emulator's
# mark leaves the credit line.
#
# usage: emulator_option_test.sh BIN_DIR AVR309_EMULATOR_TOOL UNMARKED_MODULE OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 unmarked=$3 out=$4
start_wine_test "$out"
export KESTRANE_STAND_IN_CALLS="$session_dir/stand-in.calls"

# Program folders: beside kestrane.exe the unmarked library, the emulator's
# folder, or both.
for folder in credit bare both; do mkdir -p "$session_dir/$folder"; cp "$bin/kestrane.exe" "$session_dir/$folder/"; done
cp "$unmarked" "$session_dir/credit/AVR309.dll"
cp "$unmarked" "$session_dir/both/AVR309.dll"
for folder in bare both; do mkdir -p "$session_dir/$folder/emulator"; cp "$bin/emulator/AVR309.dll" "$session_dir/$folder/emulator/"; done

stand_in_polled_twice() { [ "$(grep -c '^DoGetInDataPort' "$KESTRANE_STAND_IN_CALLS" 2>/dev/null)" -ge 2 ]; }

# Each run: program folder, option, the library that must get the calls.
runs=(
    "credit||unmarked"
    "bare|--emulator|emulator"
    "both|--emulator|emulator"
)
for run in "${runs[@]}"; do
    IFS='|' read -r folder option loaded <<<"$run"
    "$tool" clear >/dev/null
    rm -f "$KESTRANE_STAND_IN_CALLS"
    start_panel_window "$session_dir/$folder/kestrane.exe" $option
    if [ "$loaded" = emulator ]; then
        expect_start_up 58
        [ ! -e "$KESTRANE_STAND_IN_CALLS" ] || fail "$folder $option: the library beside the program was called"
    else
        wait_until 100 stand_in_polled_twice || fail "$folder: the library beside the program was not called"
        [ "$(polls)" -eq 0 ] || fail "$folder: the emulator was called"
    fi
    # Away from the window, so no tooltip covers the label.
    xdotool mousemove 790 590
    sleep 0.3
    capture "$panel_window" "$LABEL1_CROP" "$out/label1-$folder.png"
    kill "$panel_pid"
    wait "$panel_pid" 2>/dev/null || true
    echo "$folder $option: ran on the $loaded library"
done

same_picture "$out/label1-bare.png" "$out/label1-credit.png" &&
    fail "on the emulator Label1 looks as it does on a library without the mark"
same_picture "$out/label1-bare.png" "$out/label1-both.png" ||
    fail "Label1 on the emulator differs with and without a library beside the program"
echo "Label1, for a look by eye: $out/label1-credit.png $out/label1-bare.png"
