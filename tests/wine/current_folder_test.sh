#!/usr/bin/env bash
# An AVR309.dll in the current folder is never loaded by the Windows panel
# under Wine: a decoy that leaves the marker file KESTRANE_DECOY_MARKER names
# (here AVR309.dll.loaded beside it) as it is loaded lies in the folder the
# panel starts in, and the marker must not appear, whether the panel finds no
# library (message box, status 1), finds the emulator's beside itself, or is
# told --emulator. Loaded on purpose first, the decoy shows that its marker
# works.
#
# usage: current_folder_test.sh BIN_DIR AVR309_EMULATOR_TOOL DECOY_MODULE OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 decoy=$3 out=$4
mkdir -p "$out"
start_wine_session
"$tool" reset >/dev/null
work="$session_dir/work"
marker="$work/AVR309.dll.loaded"
export KESTRANE_DECOY_MARKER=$marker
mkdir -p "$work" "$session_dir/alone" "$session_dir/beside" "$session_dir/emulator_only/emulator"
cp "$decoy" "$work/AVR309.dll"
for folder in alone beside emulator_only; do cp "$bin/kestrane.exe" "$session_dir/$folder/"; done
cp "$bin/AVR309.dll" "$session_dir/beside/"
cp "$bin/emulator/AVR309.dll" "$session_dir/emulator_only/emulator/"
cd "$work"

start_panel_window "$session_dir/beside/kestrane.exe" --module-library "$(windows_path "$work/AVR309.dll")"
[ -e "$marker" ] || fail "the decoy, loaded by its full path, left no marker"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
rm -f "$marker"
echo "the decoy marks its loading"

# Each run: program folder, option, what it must come to (window or box).
runs=(
    "alone||box"
    "beside||window"
    "emulator_only|--emulator|window"
)
for run in "${runs[@]}"; do
    IFS='|' read -r folder option outcome <<<"$run"
    "$tool" clear >/dev/null
    if [ "$outcome" = window ]; then
        start_panel_window "$session_dir/$folder/kestrane.exe" $option
        expect_start_up 58
        kill "$panel_pid"
        wait "$panel_pid" 2>/dev/null || true
    else
        start_with_window any "$session_dir/$folder/kestrane.exe" $option
        xdotool windowfocus --sync "$panel_window"
        xdotool key Return
        wait_for_exit "$panel_pid"
        [ "$exit_status" -eq 1 ] || fail "$folder: exit status $exit_status, not 1"
    fi
    [ ! -e "$marker" ] || fail "$folder $option: the AVR309.dll of the current folder was loaded"
    echo "$folder $option: $outcome, the current folder's AVR309.dll left alone"
done
