#!/usr/bin/env bash
# The Windows panel under Wine with no AVR309.dll beside it: a message box
# appears, a top-level window that is not the panel's, and standard error
# names the file, the folder searched and the next step: the vendor's DLL
# beside kestrane.exe (the 64-bit panel says first that the vendor's 32-bit
# DLL needs the 32-bit Kestrane, and how to get it), or kestrane.exe
# --emulator, the Start-menu entry where the installer made one; the box
# says the same. Once the
# box is dismissed the program ends with status 1.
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
bits=32 other=64
[ "$KESTRANE_WINE_ARCH" = win64 ] && bits=64 other=32
if [ "$bits" = 64 ]; then
    steps=("The vendor's AVR309.dll is 32-bit and needs the 32-bit Kestrane (kestrane-"
        "-win32-setup.exe), which is not installed here. Install the 32-bit Kestrane and put the vendor's AVR309.dll beside its kestrane.exe."
        "This 64-bit Kestrane loads only a 64-bit AVR309.dll, beside kestrane.exe in $alone_on_windows.")
else
    steps=("Put the vendor's AVR309.dll beside kestrane.exe, in $alone_on_windows"
        "this $bits-bit Kestrane loads only a $bits-bit AVR309.dll (a $other-bit one needs the $other-bit Kestrane)")
fi
# In this order, the next step first.
rest=$(tr -d '\r' <"$panel_stderr")
rest=${rest#*never the current directory.}
for text in "${steps[@]}" \
    "kestrane.exe --emulator runs the panel on our emulator, without the module: \"Kestrane ($bits-bit) on the emulator\" in the Start menu where the installer put it, or kestrane.exe --emulator in the folder a zip was unpacked to."; do
    [[ "$rest" == *"$text"* ]] || fail "stderr does not say '$text' (in its place): $(cat "$panel_stderr")"
    rest=${rest#*"$text"}
done
expect_box_shows_stderr
echo "stderr, as the box shows it: $(cat "$panel_stderr")"
[ "$(polls)" -eq 0 ] || fail "the emulator was called"

dismiss_message_box
echo "message box $box_size, exit status 1; screenshot: $out/message-box.png"
