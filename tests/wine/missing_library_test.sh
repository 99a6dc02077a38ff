#!/usr/bin/env bash
# The Windows panel under Wine with no AVR309.dll beside it: a message box
# appears, a top-level window that is not the panel's, and standard error
# names the file; once the box is dismissed the program ends with status 1.
#
# usage: missing_library_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/message_box.sh"

bin=$1 tool=$2 out=$3
mkdir -p "$out"
rm -f "$out"/*.png
start_wine_session
alone="$session_dir/alone"
mkdir -p "$alone"
cp "$bin/kestrane.exe" "$alone/"

start_with_message_box "$alone/kestrane.exe"
import -window "$box" "$out/message-box.png"

grep -q 'AVR309.dll' "$panel_stderr" || fail "stderr does not name the library: $(cat "$panel_stderr")"
# The program's folder as Windows names it: Z: and the Linux path, backslashed.
alone_on_windows="Z:${alone//\//\\}"
grep -qiF "Looked in the program's own folder ($alone_on_windows)" "$panel_stderr" ||
    fail "stderr does not name the folder searched ($alone_on_windows): $(cat "$panel_stderr")"
echo "stderr: $(cat "$panel_stderr")"
[ "$(polls)" -eq 0 ] || fail "the emulator was called"

dismiss_message_box
echo "message box $box_size, exit status 1; screenshot: $out/message-box.png"
