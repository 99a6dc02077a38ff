#!/usr/bin/env bash
# The installer's finish page under Wine at a given dpi (LogPixels in the
# prefix's registry): clicked through to the end, its title and its text
# each fit their controls whole, measured in the dialog's font at that dpi,
# and the text names the install folder, which AVR309.dll this architecture
# loads, and the Start-menu entry that runs the panel on the emulator. A
# screenshot of the page is left for a look by eye. Finish ends the
# installer with status 0.
#
# usage: finish_page_test.sh INSTALLER ARCH(x86|x64) VERSION DPI BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

installer=$1 arch=$2 version=$3 dpi=$4 bin=$5 tool=$6 out=$7
[ -f "$installer" ] || fail "$installer is missing: build the target windows-packages"
bits=32 other=64
[ "$arch" = x64 ] && bits=64 other=32
mkdir -p "$out"
rm -f "$out/finish-$dpi.png"
# Room for the installer's window at 192 dpi.
xvfb_screen=1600x1200x24
start_wine_session
cd "$session_dir"
for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$wine_loader" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
done
timeout 60 wineserver -w || true

# The installer is a 32-bit program on both kinds.
title="Kestrane $version ($bits-bit) Setup"
wine "$installer" 2>"$session_dir/installer.stderr" &
installer_pid=$!
session_children+=($installer_pid)
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Kestrane $version \\($bits-bit\\) Setup" | head -n 1)
[ -n "$window" ] || fail "the installer's window did not appear"
page() { window_texts "$title"; }
page_shows() { page | grep -qF "$1"; }
wait_until 100 page_shows "Choose Install Location" || fail "the installer did not show the folder page: $(page)"
xdotool windowfocus --sync "$window"
xdotool key Return
wait_until 600 page_shows "is installed" || fail "the installer did not reach the finish page: $(page)"
sleep 0.5   # the page drawn
import -window "$window" "$out/finish-$dpi.png"

folder='C:\Program Files\Kestrane'
title_line=$(window_texts "$title" "MS Shell Dlg" 12 700 | grep -P '^Static\t.*\tKestrane [^\t]* is installed$') ||
    fail "no finish title: $(page)"
text_line=$(page | grep -P "^Static\t.*\tCopy the vendor's AVR309.dll") || fail "no finish text: $(page)"
fits_control "$title_line" || fail "at $dpi dpi the finish title does not fit its control: $title_line"
fits_control "$text_line" || fail "at $dpi dpi the finish text does not fit its control: $text_line"
text=$(text_of_line "$text_line")
for part in "beside kestrane.exe, into $folder" "This $bits-bit Kestrane loads only a $bits-bit AVR309.dll" \
    "a $other-bit one needs the $other-bit Kestrane" "\"Kestrane ($bits-bit) on the emulator\" in the Start menu"; do
    grep -qF -- "$part" <<<"$text" || fail "the finish text does not say '$part': $text"
done
echo "at $dpi dpi: title $(cut -f3 <<<"$title_line") in $(cut -f2 <<<"$title_line"), text $(cut -f3 <<<"$text_line") in $(cut -f2 <<<"$text_line")"

xdotool windowfocus --sync "$window"
xdotool key Return
wait_for_exit "$installer_pid"
[ "$exit_status" -eq 0 ] || fail "the installer ended with $exit_status"
echo "finish page at $dpi dpi: $out/finish-$dpi.png"
