#!/usr/bin/env bash
# Both installers on one 64-bit Windows: each puts its program in its own
# Program Files folder, its entries in a Start-menu folder of its own name
# and its own entry in Add/Remove Programs; silently removing either leaves
# the other's files, Start-menu entries and uninstall entry whole.
#
# usage: side_by_side_test.sh INSTALLER_X64 INSTALLER_X86 VERSION BIN_DIR AVR309_EMULATOR_TOOL
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

installer_x64=$1 installer_x86=$2 version=$3 bin=$4 tool=$5
[ "$KESTRANE_WINE_ARCH" = win64 ] || { echo "SKIP: both installers need a 64-bit Windows"; exit 77; }
[ -f "$installer_x64" ] || fail "$installer_x64 is missing: build the target windows-packages"
[ -f "$installer_x86" ] || { echo "SKIP: no 32-bit installer at $installer_x86: build the other Windows preset's windows-packages"; exit 77; }
start_wine_session
cd "$session_dir"
uninstall_keys='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
programs="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

# Each architecture's names and places.
title() { echo "Kestrane ($1-bit)"; }
folder() { if [ "$1" = 64 ]; then echo "$WINEPREFIX/drive_c/Program Files/Kestrane"; else echo "$WINEPREFIX/drive_c/Program Files (x86)/Kestrane"; fi; }
key() { if [ "$1" = 64 ]; then echo "$uninstall_keys\\$(title "$1")"; else echo "${uninstall_keys/Software/Software\\WOW6432Node}\\$(title "$1")"; fi; }
installer() { if [ "$1" = 64 ]; then echo "$installer_x64"; else echo "$installer_x86"; fi; }
display_name() { "$wine_loader" reg query "$(key "$1")" /v DisplayName 2>/dev/null | tr -d '\r' | sed -n 's/^ *DisplayName *REG_SZ *//p'; }

install() {
    local status=0
    timeout 120 wine "$(installer "$1")" /S || status=$?
    [ "$status" -eq 0 ] || fail "the silent install of the $1-bit Kestrane ended with $status"
}
uninstall() {
    local status=0 folder menu
    folder=$(folder "$1") menu="$programs/$(title "$1")"
    timeout 120 wine "$folder/uninstall.exe" /S || status=$?
    [ "$status" -eq 0 ] || fail "the silent uninstall of the $1-bit Kestrane ended with $status"
    # The uninstaller runs on from a copy of itself in the temporary folder.
    gone() { [ ! -e "$folder/uninstall.exe" ] && [ ! -e "$menu" ]; }
    wait_until 600 gone || fail "the $1-bit uninstaller left $(cd "$folder" && find . | paste -sd ' ' -)"
    timeout 60 wineserver -w || true
    [ ! -e "$folder/kestrane.exe" ] || fail "the $1-bit uninstaller left kestrane.exe"
    "$wine_loader" reg query "$(key "$1")" >/dev/null 2>&1 && fail "the $1-bit uninstall entry is still in the registry"
    echo "the $1-bit Kestrane removed"
}
expect_whole() {
    local folder menu file
    folder=$(folder "$1") menu="$programs/$(title "$1")"
    for file in kestrane.exe avr309-emulator.exe kestrane-log.exe README.txt uninstall.exe emulator/AVR309.dll; do
        [ -f "$folder/$file" ] || fail "$2: the $1-bit Kestrane lacks $file in $folder"
    done
    for file in "$(title "$1").lnk" "$(title "$1") on the emulator.lnk"; do
        [ -f "$menu/$file" ] || fail "$2: the $1-bit Kestrane lacks its Start-menu entry $file"
    done
    [ "$(display_name "$1")" = "Kestrane $version ($1-bit)" ] ||
        fail "$2: the $1-bit uninstall entry shows '$(display_name "$1")'"
    echo "$2: the $1-bit Kestrane is whole ($(cd "$menu" && ls | paste -sd ',' -); '$(display_name "$1")')"
}

install 32
install 64
expect_whole 32 "both installed"
expect_whole 64 "both installed"
uninstall 64
expect_whole 32 "the 64-bit one removed"
install 64
uninstall 32
expect_whole 64 "the 32-bit one removed"
