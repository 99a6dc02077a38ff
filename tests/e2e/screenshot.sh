#!/usr/bin/env bash
# Takes a screenshot of the real panel window under a virtual X server, once
# start-up is done, on the emulated module with a fresh state.
#
# usage: tests/e2e/screenshot.sh OUTPUT.png [CHANNEL [BIN_DIR]]
#   CHANNEL  the channel stored in the module's EEPROM before start (default 21)
#   BIN_DIR  folder holding kestrane, libAVR309.so and avr309-emulator
#            (default: build/default/bin of this checkout)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${KESTRANE_CONTROL_POSITIONS:=$here/../../build/default/panel/form/control_positions.sh}"
source "$here/x_session.sh"

[ $# -ge 1 ] || { sed -n 's/^# \{0,1\}//; 5,8p' "$0" >&2; exit 2; }
output=$1 channel=${2:-21} bin=${3:-$here/../../build/default/bin}
[[ "$channel" =~ ^[0-9][0-9]$ ]] || fail "CHANNEL must be two digits"
[ -x "$bin/kestrane" ] || fail "$bin/kestrane not found; build first"
require_tools Xvfb xdotool import
tool="$bin/avr309-emulator"

start_session_dir
"$tool" reset >/dev/null
"$tool" eeprom 0 $((48 + 10#${channel:0:1})) && "$tool" eeprom 1 $((48 + 10#${channel:1:1}))
start_xvfb
start_panel "$bin/kestrane" --emulator
window=$(find_window) || fail "the panel's window did not appear: $(cat "$panel_stderr")"
# Two polls: the first tick has completed start-up and its repaint is done.
polled_twice() { [ "$("$tool" log | grep -c ' DoGetInDataPort ')" -ge 2 ]; }
wait_until 100 polled_twice || fail "start-up did not complete"
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "$output"
