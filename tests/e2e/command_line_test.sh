#!/usr/bin/env bash
# The panel's command line: help and version with no display, the usage
# errors (exit 2, nothing started), and the two ways of naming the module
# library, each seen in the emulator's call log of a real start.
#
# usage: command_line_test.sh KESTRANE EMULATOR_LIBRARY AVR309_EMULATOR_TOOL VERSION
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 emulator_library=$2 tool=$3 version=$4
start_session_dir

# Arguments | exit status | text the output must hold
while IFS='|' read -r arguments expected_status expected_text; do
    status=0
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" $arguments 2>&1) || status=$?
    [ "$status" -eq "$expected_status" ] || fail "kestrane $arguments: exit status $status, expected $expected_status: $output"
    grep -qF -- "$expected_text" <<<"$output" || fail "kestrane $arguments printed: $output"
done <<CASES
--version|0|Kestrane $version
--help|0|--module-library <PATH>
--help|0|--emulator
--module-library libAVR309.so|2|needs an absolute path
--module-library ./lib/libAVR309.so|2|needs an absolute path
--module-library|2|Missing value after '--module-library'
--emulator --module-library /usr/lib/libAVR309.so|2|exclude each other
--no-such-option|2|Unknown option 'no-such-option'
stray|2|unexpected argument "stray"
CASES
echo "help, version and usage errors as expected"

require_tools Xvfb xdotool
start_xvfb
calls() { "$tool" log | awk '{ print $2 }' | sort -u | paste -sd ' ' -; }
polled() { calls | grep -q DoGetInDataPort; }

# Run from a folder with nothing beside the program but its emulator folder.
# Arguments: a name for the run, then the panel's arguments.
run_panel() {
    local name=$1 window
    shift
    "$tool" reset >/dev/null
    start_panel "$@"
    window=$(find_window) || fail "$name: the window did not appear: $(cat "$panel_stderr")"
    wait_until 100 polled || fail "$name: the module library named was not used"
    kill "$panel_pid"
    wait "$panel_pid" 2>/dev/null || true
    echo "$name: the window came up on the library named"
}

install_dir="$session_dir/program"
mkdir -p "$install_dir/emulator" "$session_dir/elsewhere"
cp "$program" "$install_dir/kestrane"
cp "$emulator_library" "$install_dir/emulator/"
cp "$emulator_library" "$session_dir/elsewhere/"

run_panel "--emulator" "$install_dir/kestrane" --emulator
run_panel "--module-library" "$install_dir/kestrane" --module-library "$session_dir/elsewhere/$(basename "$emulator_library")"
