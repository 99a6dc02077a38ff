#!/usr/bin/env bash
# The zip: exactly the program, the emulator's DLL in its own folder (never
# beside the program), the bench tool, the station log's tool and README.txt,
# in one top folder;
# README.txt in CRLF says where the vendor's DLL goes and which architecture
# it must be, how a zip is started (kestrane.exe in the folder unpacked;
# the zip makes no Start-menu entries) and the installer's entries; and the unpacked
# program runs under Wine on the emulator with --emulator.
#
# usage: zip_test.sh ZIP AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

zip=$1 tool=$2 out=$3
require_tools unzip
[ -f "$zip" ] || fail "$zip is missing: build the target windows-packages"
mkdir -p "$out"
base=$(basename "$zip" .zip)
expected="$base/
$base/README.txt
$base/avr309-emulator.exe
$base/emulator/
$base/emulator/AVR309.dll
$base/kestrane-log.exe
$base/kestrane.exe"
[ "$(unzip -Z1 "$zip" | sort)" = "$expected" ] || fail "the zip holds:
$(unzip -Z1 "$zip" | sort)"

bin=/nonexistent
start_wine_session
unzip -q "$zip" -d "$session_dir/unpacked"
bin="$session_dir/unpacked/$base"
export KESTRANE_WINE_BIN=$bin
readme="$bin/README.txt"
grep -q $'\r$' "$readme" || fail "README.txt does not end its lines in CRLF"
bits=32 other=64
[ "$KESTRANE_WINE_ARCH" = win64 ] && bits=64 other=32
for text in "beside kestrane.exe" "kestrane --emulator" "Windows 7 or later" "emulator\\AVR309.dll" \
    "avr309-emulator.exe" "kestrane-log.exe" "Kestrane: it loads only a $bits-bit AVR309.dll" \
    "AVR309.dll that is $other-bit needs the $other-bit Kestrane" "\"Kestrane ($bits-bit) on the emulator\"" \
    "makes no Start-menu entries" "kestrane.exe --emulator in that folder runs"; do
    grep -qF -- "$text" "$readme" || fail "README.txt does not say '$text'"
done

"$tool" reset >/dev/null
start_panel_window "$bin/kestrane.exe" --emulator
expect_start_up 58
import -window "$panel_window" "$out/window-from-zip.png"
echo "$(basename "$zip"): $(unzip -Z1 "$zip" | paste -sd ' ' -); the unpacked panel runs on the emulator"
