#!/usr/bin/env bash
# kestrane.exe under Wine with an AVR309.dll of the other architecture (our
# emulator's DLL from the other Windows build): found beside the program, named
# with --module-library, or in the emulator folder with --emulator. Each time
# a message box alone says that the file is a library of the other
# architecture, that this Kestrane is of its own, and which Kestrane the file
# needs; standard error says the same, nothing reaches the module, and the
# program ends with status 1.
#
# usage: wrong_architecture_test.sh BIN_DIR AVR309_EMULATOR_TOOL OTHER_BIN_DIR OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/message_box.sh"

bin=$1 tool=$2 other_bin=$3 out=$4
foreign="$other_bin/emulator/AVR309.dll"
[ -f "$foreign" ] || { echo "SKIP: no DLL of the other architecture at $foreign: build the other Windows preset"; exit 77; }
bits=32 other=64
[ "$KESTRANE_WINE_ARCH" = win64 ] && bits=64 other=32
start_wine_test "$out"

# Program folders: the foreign DLL beside kestrane.exe, none, or in its
# emulator folder.
for folder in beside exact emulator; do mkdir -p "$session_dir/$folder"; cp "$bin/kestrane.exe" "$session_dir/$folder/"; done
cp "$foreign" "$session_dir/beside/AVR309.dll"
cp "$foreign" "$session_dir/exact/foreign.dll"
mkdir -p "$session_dir/emulator/emulator"
cp "$foreign" "$session_dir/emulator/emulator/AVR309.dll"
on_windows() { echo "Z:${1//\//\\}"; }
exact=$(on_windows "$session_dir/exact/foreign.dll")

architecture="it is a $other-bit library, and this Kestrane is $bits-bit"
vendor_first="could not be loaded: $architecture; Windows loads a library only into a program of its own architecture, so this one needs the $other-bit Kestrane.<br><br>Install the $other-bit Kestrane"
[ "$bits" = 64 ] && vendor_first="so this one needs the 32-bit Kestrane.<br><br>The vendor's AVR309.dll is 32-bit and needs the 32-bit Kestrane (kestrane-"
# Each case: program folder, option, value, what stderr must say.
cases=(
    "beside|||The module library $(on_windows "$session_dir/beside/AVR309.dll") could not be loaded: $architecture"
    "beside|||so this one needs the $other-bit Kestrane."
    "beside|||Install the $other-bit Kestrane and put the vendor's AVR309.dll beside its kestrane.exe."
    "beside|||\"Kestrane ($bits-bit) on the emulator\" in the Start menu"
    # Where the other Kestrane is not installed; the vendor's DLL is 32-bit,
    # which the 64-bit panel says first.
    "beside|||$vendor_first"
    "exact|--module-library|$exact|The module library $exact could not be loaded: $architecture"
    "exact|--module-library|$exact|so this one needs the $other-bit Kestrane."
    "emulator|--emulator||The emulator's module library $(on_windows "$session_dir/emulator/emulator")\\AVR309.dll could not be loaded: $architecture"
)
for case in "${cases[@]}"; do
    IFS='|' read -r folder option value text <<<"$case"
    arguments=()
    [ -z "$option" ] || arguments+=("$option")
    [ -z "$value" ] || arguments+=("$value")
    start_with_message_box "$session_dir/$folder/kestrane.exe" "${arguments[@]}"
    import -window "$box" "$out/message-box-$folder.png"
    # <br> in a case's text is a line break; matched as written, case aside.
    text=${text//<br>/$'\n'} said=$(tr -d '\r' <"$panel_stderr")
    [[ "${said,,}" == *"${text,,}"* ]] || fail "$folder ${arguments[*]}: stderr does not say '$text': $(cat "$panel_stderr")"
    expect_box_shows_stderr
    dismiss_message_box
    [ "$(polls)" -eq 0 ] || fail "$folder ${arguments[*]}: the module was called"
    echo "$folder ${arguments[*]}: says '$text'"
done
echo "the message boxes: $out/message-box-*.png"
