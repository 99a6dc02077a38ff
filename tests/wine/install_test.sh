#!/usr/bin/env bash
# The NSIS installer under Wine: a silent install (/S) puts the program in
# Program Files (the 64-bit one in the 64-bit folder and registry view), with
# the emulator's DLL in its own folder, two Start-menu entries (the panel,
# and the panel on the emulator) in a folder named for its architecture, and
# an entry in Add/Remove Programs of that name; the
# installed panel starts on the emulator from there; the uninstaller is
# named for its architecture; a silent uninstall takes all of that away
# again but leaves a vendor's AVR309.dll that the user placed beside
# kestrane.exe.
#
# usage: install_test.sh INSTALLER ARCH(x86|x64) VERSION BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

installer=$1 arch=$2 version=$3 bin=$4 tool=$5 out=$6
[ -f "$installer" ] || fail "$installer is missing: build the target windows-packages"
mkdir -p "$out"
start_wine_session
cd "$session_dir"
bits=32
[ "$arch" = x64 ] && bits=64
title="Kestrane ($bits-bit)"
uninstaller="uninstall-$bits-bit.exe"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title"
folder="$WINEPREFIX/drive_c/Program Files/Kestrane"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$title"

# One value of the uninstall entry in the registry view of the program's
# kind. The installer and the uninstaller are 32-bit programs on both kinds.
uninstall_value() { "$wine_loader" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

status=0
timeout 120 wine "$installer" /S || status=$?
[ "$status" -eq 0 ] || fail "the silent install ended with $status"

for file in kestrane.exe avr309-emulator.exe kestrane-log.exe README.txt "$uninstaller" emulator/AVR309.dll; do
    [ -f "$folder/$file" ] || fail "$file was not installed in $folder"
done
[ ! -e "$folder/AVR309.dll" ] || fail "an AVR309.dll was installed beside kestrane.exe"
[ -f "$menu/$title.lnk" ] || fail "no Start-menu entry for the panel"
[ -f "$menu/$title on the emulator.lnk" ] || fail "no Start-menu entry for the panel on the emulator"
strings -el "$menu/$title on the emulator.lnk" | grep -qx -- --emulator ||
    fail "the emulator's Start-menu entry does not pass --emulator"
strings -el "$menu/$title.lnk" | grep -q -- --emulator && fail "the panel's Start-menu entry passes --emulator"

[ "$(uninstall_value DisplayVersion)" = "$version" ] || fail "Add/Remove Programs shows version '$(uninstall_value DisplayVersion)'"
[ "$(uninstall_value DisplayName)" = "Kestrane $version (${title#Kestrane (}" ] ||
    fail "Add/Remove Programs shows the name '$(uninstall_value DisplayName)'"
[ "$(uninstall_value UninstallString)" = "\"C:\\Program Files\\Kestrane\\$uninstaller\"" ] ||
    fail "the uninstall command is '$(uninstall_value UninstallString)'"
if [ "$arch" = x64 ]; then
    "$wine_loader" reg query "${key/Software/Software\\WOW6432Node}" >/dev/null 2>&1 &&
        fail "the 64-bit installer wrote its uninstall entry to the 32-bit registry view"
fi
# README.txt's first word on the module's library: the vendor's DLL is
# 32-bit, so the 64-bit one names the 32-bit Kestrane before its own folder.
module_text=$(tr -d '\r' <"$folder/README.txt" | sed -n '/^The interface module$/,/^The Start menu/p' | tr -s ' \n' ' ')
if [ "$arch" = x64 ]; then
    first="The vendor's AVR309.dll is 32-bit and needs the 32-bit Kestrane (kestrane-$version-win32-setup.exe, installed by default in C:\\Program Files (x86)\\Kestrane): put it beside that one's kestrane.exe. This 64-bit Kestrane loads only a 64-bit AVR309.dll"
else
    first="Put it in the panel's folder, beside kestrane.exe (with the installer: the install folder"
fi
grep -qF -- "not part of this package. $first" <<<"$module_text" || fail "README.txt does not begin with '$first': $module_text"
grep -qF "refuses a folder that holds the other one" <<<"$(tr -d '\r' <"$folder/README.txt" | tr -s ' \n' ' ')" ||
    fail "README.txt does not say that each Kestrane needs a folder of its own"
echo "installed in C:\\Program Files\\Kestrane: $(cd "$folder" && find . -type f | sort | paste -sd ' ' -)"

"$tool" reset >/dev/null
start_panel_window 'C:\Program Files\Kestrane\kestrane.exe' --emulator
expect_start_up 58
import -window "$panel_window" "$out/installed-panel.png"
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
echo "the installed panel ran on the emulator"

# The vendor's library, as the user would place it; a stand-in will do.
echo "the vendor's library" >"$folder/AVR309.dll"
status=0
timeout 120 wine "$folder/$uninstaller" /S || status=$?
[ "$status" -eq 0 ] || fail "the silent uninstall ended with $status"
# The uninstaller runs on from a copy of itself in the temporary folder.
uninstalled() { [ ! -e "$folder/$uninstaller" ] && [ ! -e "$menu" ]; }
wait_until 600 uninstalled || fail "the uninstaller left $(cd "$folder" && find . | paste -sd ' ' -)"
timeout 60 wineserver -w || true
[ "$(cd "$folder" && find . -mindepth 1)" = ./AVR309.dll ] ||
    fail "after uninstalling, the folder holds: $(cd "$folder" && find . -mindepth 1 | paste -sd ' ' -)"
[ "$(cat "$folder/AVR309.dll")" = "the vendor's library" ] || fail "the vendor's AVR309.dll was changed"
"$wine_loader" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is still in the registry"
echo "uninstalled; the vendor's AVR309.dll stays"
