#!/usr/bin/env bash
# Both installers on one 64-bit Windows: each puts its program in its own
# Program Files folder, its entries in a Start-menu folder of its own name
# and its own entry in Add/Remove Programs; silently removing either leaves
# the other's files, Start-menu entries and uninstall entry whole. With
# both installed, the 64-bit panel's box names the 32-bit install's folder
# for the vendor's library. Neither installer takes a folder that holds the
# other: silently it ends with a non-zero status and writes nothing; on the
# directory page a box says why and the page stays.
#
# usage: side_by_side_test.sh INSTALLER_X64 INSTALLER_X86 VERSION BIN_DIR AVR309_EMULATOR_TOOL
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/message_box.sh"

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
shared="$WINEPREFIX/drive_c/Kestrane"
# The folder each is installed in: its default, or C:\Kestrane for both.
folder() {
    if [ "${2:-}" = shared ]; then echo "$shared"
    elif [ "$1" = 64 ]; then echo "$WINEPREFIX/drive_c/Program Files/Kestrane"
    else echo "$WINEPREFIX/drive_c/Program Files (x86)/Kestrane"; fi
}
uninstaller() { echo "uninstall-$1-bit.exe"; }
key() { if [ "$1" = 64 ]; then echo "$uninstall_keys\\$(title "$1")"; else echo "${uninstall_keys/Software/Software\\WOW6432Node}\\$(title "$1")"; fi; }
installer() { if [ "$1" = 64 ]; then echo "$installer_x64"; else echo "$installer_x86"; fi; }
display_name() { "$wine_loader" reg query "$(key "$1")" /v DisplayName 2>/dev/null | tr -d '\r' | sed -n 's/^ *DisplayName *REG_SZ *//p'; }

install() {
    local status=0 into=()
    [ "${2:-}" = shared ] && into=('/D=C:\Kestrane')
    timeout 120 wine "$(installer "$1")" /S "${into[@]}" || status=$?
    [ "$status" -eq 0 ] || fail "the silent install of the $1-bit Kestrane ended with $status"
}
uninstall() {
    local status=0 folder menu program
    folder=$(folder "$1" "${2:-}") menu="$programs/$(title "$1")" program=$(uninstaller "$1")
    timeout 120 wine "$folder/$program" /S || status=$?
    [ "$status" -eq 0 ] || fail "the silent uninstall of the $1-bit Kestrane ended with $status"
    # The uninstaller runs on from a copy of itself in the temporary folder.
    gone() { [ ! -e "$folder/$program" ] && [ ! -e "$menu" ]; }
    wait_until 600 gone || fail "the $1-bit uninstaller left $(cd "$folder" && find . | paste -sd ' ' -)"
    timeout 60 wineserver -w || true
    [ ! -e "$folder/kestrane.exe" ] || fail "the $1-bit uninstaller left kestrane.exe"
    "$wine_loader" reg query "$(key "$1")" >/dev/null 2>&1 && fail "the $1-bit uninstall entry is still in the registry"
    echo "the $1-bit Kestrane removed"
}
expect_whole() {
    local folder menu file
    folder=$(folder "$1" "${3:-}") menu="$programs/$(title "$1")"
    for file in kestrane.exe avr309-emulator.exe kestrane-log.exe README.txt "$(uninstaller "$1")" emulator/AVR309.dll; do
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

# The 64-bit panel without a DLL of its own: the box names where the 32-bit
# Kestrane, which the vendor's library needs, is installed.
install 32
start_with_message_box 'C:\Program Files\Kestrane\kestrane.exe'
installed_step="The vendor's AVR309.dll is 32-bit and needs the 32-bit Kestrane, installed in C:\Program Files (x86)\Kestrane: put the vendor's AVR309.dll beside the kestrane.exe there."
grep -qF -- "$installed_step" "$panel_stderr" || fail "the 64-bit panel does not say '$installed_step': $(cat "$panel_stderr")"
expect_box_shows_stderr
dismiss_message_box
echo "the 64-bit panel names the 32-bit install's folder"
uninstall 64
uninstall 32

# Both pointed at C:\Kestrane: the second is refused, in either order.
state() {
    (cd "$shared" && find . -type f -exec md5sum {} + | sort)
    ls "$programs"
    for bits in 32 64; do "$wine_loader" reg query "$(key "$bits")" >/dev/null 2>&1 && echo "uninstall entry $bits"; done
    true
}
for first in 64 32; do
    second=$((96 - first))
    install "$first" shared
    expect_whole "$first" "installed in C:\\Kestrane" shared
    before=$(state)
    status=0
    timeout 120 wine "$(installer "$second")" /S '/D=C:\Kestrane' || status=$?
    [ "$status" -ne 0 ] || fail "the $second-bit installer took the folder that holds the $first-bit Kestrane"
    timeout 60 wineserver -w || true
    [ "$(state)" = "$before" ] || fail "the refused $second-bit installer wrote: $(diff <(echo "$before") <(state))"
    [ ! -e "$programs/$(title "$second")" ] || fail "the refused $second-bit installer made its Start-menu folder"
    "$wine_loader" reg query "$(key "$second")" >/dev/null 2>&1 && fail "the refused $second-bit installer wrote its uninstall entry"
    echo "silent: the $second-bit installer refused C:\\Kestrane with status $status, nothing written"

    # On the directory page: the box says why, and the page stays.
    wine "$(installer "$second")" '/D=C:\Kestrane' 2>/dev/null &
    setup_pid=$!
    session_children+=($setup_pid)
    setup_title="Kestrane $version ($second-bit) Setup"
    setup_texts() { window_texts "$setup_title"; }
    on_page() { setup_texts | grep -qF "a folder that holds the $first-bit Kestrane is refused"; }
    wait_until 600 on_page || fail "the $second-bit directory page does not say it refuses the other's folder: $(setup_texts)"
    setup_window=$(xdotool search --onlyvisible --name "^Kestrane $version \\($second-bit\\) Setup" | head -n 1)
    xdotool windowfocus --sync "$setup_window"
    xdotool key Return
    refusal="C:\Kestrane holds the $first-bit Kestrane. This $second-bit Kestrane needs a folder of its own"
    # The probe writes a backslash as two.
    says_refusal() { setup_texts | grep -qF -- "${refusal//\\/\\\\}"; }
    wait_until 100 says_refusal || fail "no box says '$refusal': $(setup_texts)"
    setup_texts | grep -qF "Choose Install Location" || fail "the directory page is gone behind the box"
    kill "$setup_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ "$(state)" = "$before" ] || fail "the refused $second-bit installer wrote: $(diff <(echo "$before") <(state))"
    echo "directory page: the $second-bit installer says '$refusal...'"
    uninstall "$first" shared
done
