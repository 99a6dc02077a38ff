#!/usr/bin/env bash
# The panel's command line: help and version with no display, the usage
# errors (exit 2, nothing started), a display that cannot be opened (exit 1
# and one line saying so), Qt's own options, and the ways of naming the
# module library, each seen in the emulator's call log of a real start and
# in the files the panel has mapped.
#
# usage: command_line_test.sh KESTRANE EMULATOR_LIBRARY AVR309_EMULATOR_TOOL VERSION
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

program=$1 emulator_library=$2 tool=$3 version=$4
start_session_dir

# An X display nothing listens on.
unreachable=99
while [ -e "/tmp/.X11-unix/X$unreachable" ]; do unreachable=$((unreachable + 1)); done

# Files that no module library can be, and a folder whose name is not UTF-8.
not_utf8=$'\xff'
mkdir -p "$session_dir/folder" "$session_dir/$not_utf8"
mkfifo "$session_dir/fifo"

# Environment | arguments | exit status | text the output must hold; the
# environment has no display unless the case names one.
while IFS='|' read -r environment arguments expected_status expected_text; do
    status=0
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment "$program" $arguments 2>&1) || status=$?
    [ "$status" -eq "$expected_status" ] || fail "kestrane $arguments: exit status $status, expected $expected_status: $output"
    grep -qF -- "$expected_text" <<<"$output" || fail "kestrane $arguments printed: $output"
    [ "$expected_status" -ne 1 ] || [ "$(wc -l <<<"$output")" -eq 1 ] || fail "kestrane $arguments: more than one line: $output"
done <<CASES
|--version|0|Kestrane $version
|--version|0|Kestrane $version (Linux, $(uname -m))
|/?|0|--module-library <PATH>
|-emulator|2|Unknown option '-emulator'; options take two dashes: --emulator
|--help|0|--module-library <PATH>
|--help|0|--emulator
DISPLAY=:$unreachable|--help|0|--emulator
|-platform offscreen --version|0|Kestrane $version
|--module-library libAVR309.so|2|needs an absolute path
|--module-library ./lib/libAVR309.so|2|needs an absolute path
|--module-library|2|Missing value after '--module-library'
|--emulator --module-library /usr/lib/libAVR309.so|2|exclude each other
|--no-such-option|2|Unknown option 'no-such-option'
DISPLAY=:$unreachable|--no-such-option|2|Unknown option 'no-such-option'
|stray|2|unexpected argument 'stray'
|--module-library $session_dir/folder|2|--module-library $session_dir/folder: it is a directory; name the module library's file itself, such as $session_dir/folder/libAVR309.so
|--module-library /dev/zero|2|--module-library /dev/zero: it is not a regular file (a character device)
|--module-library $session_dir/fifo|2|--module-library $session_dir/fifo: it is not a regular file (a FIFO)
|--module-library=$session_dir/fifo|2|it is not a regular file (a FIFO)
|--module-library $session_dir/$not_utf8|2|--module-library $session_dir/\xff: it is a directory
|--emulator|1|kestrane: no display could be opened (DISPLAY is not set); run it in a desktop session, or with no screen under a virtual X server, for example: xvfb-run kestrane --emulator
DISPLAY=:$unreachable|--emulator|1|no display could be opened (the X display ":$unreachable" cannot be reached)
DISPLAY=:$unreachable|-platform xcb --emulator|1|(the X display ":$unreachable" cannot be reached, Qt platform xcb)
DISPLAY=:$unreachable QT_QPA_PLATFORM=xcb|--emulator|1|(the X display ":$unreachable" cannot be reached, Qt platform xcb)
|-display :$unreachable --emulator|1|(the X display ":$unreachable" cannot be reached)
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$session_dir/no-compositor|--emulator|1|no Wayland compositor answers at "$session_dir/no-compositor", Qt platform wayland
CASES
echo "help, version, usage errors and the missing display as expected"

require_tools Xvfb xdotool
start_xvfb
calls() { "$tool" log | awk '{ print $2 }' | sort -u | paste -sd ' ' -; }
polled() { calls | grep -q DoGetInDataPort; }
mapped_libraries() { LC_ALL=C grep -ao '/[^ ]*libAVR309\.so$' "/proc/$panel_pid/maps" | LC_ALL=C sort -u || true; }

# Run from a folder with nothing beside the program but its emulator folder.
# Arguments: a name for the run, the file that must be the one mapped, then
# the panel's arguments. On the offscreen platform there is no window to see.
run_panel() {
    local name=$1 expected_library=$2 window
    shift 2
    "$tool" reset >/dev/null
    start_panel "$@"
    if [[ " $* " != *" -platform offscreen "* ]]; then
        window=$(find_window) || fail "$name: the window did not appear: $(cat "$panel_stderr")"
    fi
    wait_until 100 polled || fail "$name: the module library named was not used: $(cat "$panel_stderr")"
    [ "$(mapped_libraries)" = "$expected_library" ] ||
        fail "$name: mapped '$(mapped_libraries)', not $expected_library"
    kill "$panel_pid"
    wait "$panel_pid" 2>/dev/null || true
    echo "$name: the window came up on the library named"
}

install_dir="$session_dir/program"
mkdir -p "$install_dir/emulator" "$session_dir/elsewhere"
cp "$program" "$install_dir/kestrane"
cp "$emulator_library" "$install_dir/emulator/"
cp "$emulator_library" "$session_dir/elsewhere/"

library_name=$(basename "$emulator_library")
run_panel "--emulator" "$install_dir/emulator/$library_name" "$install_dir/kestrane" --emulator
run_panel "--module-library" "$session_dir/elsewhere/$library_name" \
    "$install_dir/kestrane" --module-library "$session_dir/elsewhere/$library_name"

# Qt's own options are Qt's: taken by it, and the panel starts.
run_panel "-platform offscreen" "$install_dir/emulator/$library_name" \
    "$install_dir/kestrane" -platform offscreen --emulator
run_panel "Qt's window options" "$install_dir/emulator/$library_name" \
    "$install_dir/kestrane" -style Fusion -reverse --emulator

# A name that is not UTF-8 is loaded as the bytes it is.
cp "$emulator_library" "$session_dir/$not_utf8/"
run_panel "--module-library, a name not UTF-8" "$session_dir/$not_utf8/$library_name" \
    "$install_dir/kestrane" --module-library "$session_dir/$not_utf8/$library_name"

# at/link/.. is where the link leads's parent, as the kernel resolves it;
# read as text it would be at/, where a file that is no library lies.
mkdir -p "$session_dir/target/inner" "$session_dir/at"
cp "$emulator_library" "$session_dir/target/"
echo "not a library" >"$session_dir/at/$library_name"
ln -s "$session_dir/target/inner" "$session_dir/at/link"
run_panel "--module-library through a link and .." "$session_dir/target/$library_name" \
    "$install_dir/kestrane" --module-library "$session_dir/at/link/../$library_name"
