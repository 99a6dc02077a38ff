#!/usr/bin/env bash
# The installer's finish page under Wine at a given dpi (LogPixels in the
# prefix's registry): clicked through to the end, its title and its text
# each fit their controls whole, measured in the dialog's font at that dpi,
# and the text names the install folder, which AVR309.dll this architecture
# loads, and the Start-menu entry that runs the panel on the emulator; the
# 64-bit one says first that the vendor's 32-bit DLL needs the 32-bit
# Kestrane. A screenshot of the page is left for a look by eye. Finish ends
# the installer with status 0. Then the uninstaller at the same dpi: every
# text of its confirm page fits whole, and with a user's AVR309.dll in the
# folder it says that the DLL and the folder were kept.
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
text_line=$(page | grep -P "^Static\t.*\t(Copy the|The) vendor's AVR309.dll") || fail "no finish text: $(page)"
fits_control "$title_line" || fail "at $dpi dpi the finish title does not fit its control: $title_line"
fits_control "$text_line" || fail "at $dpi dpi the finish text does not fit its control: $text_line"
text=$(text_of_line "$text_line")
# What it must say, in this order.
if [ "$arch" = x64 ]; then
    parts=("The vendor's AVR309.dll is 32-bit and needs the 32-bit Kestrane (kestrane-$version-win32-setup.exe), beside its kestrane.exe."
        "This $bits-bit Kestrane loads only a $bits-bit AVR309.dll, beside kestrane.exe, into $folder")
else
    parts=("Copy the vendor's AVR309.dll (not included) beside kestrane.exe, into $folder"
        "This $bits-bit Kestrane loads only a $bits-bit AVR309.dll" "a $other-bit one needs the $other-bit Kestrane")
fi
rest=$text
for part in "${parts[@]}" "\"Kestrane ($bits-bit) on the emulator\" in the Start menu"; do
    [[ "$rest" == *"$part"* ]] || fail "the finish text does not say '$part' (in its place): $text"
    rest=${rest#*"$part"}
done
echo "at $dpi dpi: title $(cut -f3 <<<"$title_line") in $(cut -f2 <<<"$title_line"), text $(cut -f3 <<<"$text_line") in $(cut -f2 <<<"$text_line")"

xdotool windowfocus --sync "$window"
xdotool key Return
wait_for_exit "$installer_pid"
[ "$exit_status" -eq 0 ] || fail "the installer ended with $exit_status"
echo "finish page at $dpi dpi: $out/finish-$dpi.png"

# The uninstaller at the same dpi, with the vendor's library as a user
# would place it. It runs on from a copy of itself in the temporary folder.
echo "the vendor's library" >"$WINEPREFIX/drive_c/Program Files/Kestrane/AVR309.dll"
wine "$folder\\uninstall-$bits-bit.exe" 2>>"$session_dir/installer.stderr"
un_title="Kestrane $version ($bits-bit) Uninstall"
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Kestrane $version \\($bits-bit\\) Uninstall" | head -n 1)
[ -n "$window" ] || fail "the uninstaller's window did not appear"
un_page() { window_texts "$un_title"; }
# The probe writes a backslash as two.
un_page_shows() { un_page | grep -qF -- "${1//\\/\\\\}"; }
wait_until 100 un_page_shows "$folder" || fail "the uninstaller does not show its folder: $(un_page)"
sleep 0.5
import -window "$window" "$out/uninstall-$dpi.png"
mapfile -t labels < <(un_page | grep -P '^Static\t' | awk -F'\t' '$4 != ""')
[ ${#labels[@]} -gt 0 ] || fail "the uninstaller's page shows no text: $(un_page)"
for line in "${labels[@]}"; do
    fits_control "$line" || fail "at $dpi dpi the uninstaller's text does not fit its control: $line"
done
un_page | grep -qP '^Static\t.*\tFolder:$' || fail "the uninstaller's page does not label its folder: $(un_page)"
xdotool windowfocus --sync "$window"
xdotool key Return
kept="Kestrane ($bits-bit) is removed. The folder $folder and the AVR309.dll in it were kept"
wait_until 600 un_page_shows "$kept" || fail "the uninstaller does not say '$kept': $(un_page)"
box_line=$(window_texts "$un_title" message 0 0 | grep -F -- "${kept//\\/\\\\}")
fits_control "$box_line" || fail "at $dpi dpi the uninstaller's box does not hold its text: $box_line"
mapfile -t shown < <(xdotool search --onlyvisible --name "^Kestrane $version \\($bits-bit\\) Uninstall")
xdotool windowfocus --sync "${shown[-1]}"
xdotool key Return
wait_until 600 un_page_shows "Completed" || fail "the uninstaller did not complete: $(un_page)"
xdotool windowfocus --sync "$window"
xdotool key Return
un_gone() { ! xdotool search --onlyvisible --name "^Kestrane $version \\($bits-bit\\) Uninstall" >/dev/null 2>&1; }
wait_until 100 un_gone || fail "the uninstaller's window stays: $(un_page)"
[ "$(cat "$WINEPREFIX/drive_c/Program Files/Kestrane/AVR309.dll")" = "the vendor's library" ] ||
    fail "the vendor's AVR309.dll was not kept"
echo "uninstaller at $dpi dpi: its texts fit, it says '$kept'; $out/uninstall-$dpi.png"
