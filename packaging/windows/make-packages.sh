#!/usr/bin/env bash
# Lays out the Windows package's files and makes the zip and the installer
# from them. Run by the build (target windows-packages).
#
# usage: make-packages.sh BIN_DIR README OUT_DIR BASE_NAME VERSION VI_VERSION ARCH STRIP
#   BIN_DIR    the build's bin folder: kestrane.exe, avr309-emulator.exe, emulator/AVR309.dll
#   BASE_NAME  e.g. kestrane-3.05-win64: the zip's top folder, and the names
#              BASE_NAME.zip and BASE_NAME-setup.exe
#   ARCH       x86 or x64
#   STRIP      the cross binutils' strip: the packages carry no debug information
set -euo pipefail
[ $# -eq 8 ] || { sed -n 's/^# \{0,1\}//; 5,11p' "$0" >&2; exit 2; }
bin=$1 readme=$2 out=$3 base=$4 version=$5 vi_version=$6 arch=$7 strip=$8
here=$(cd "$(dirname "$0")" && pwd)

stage="$out/stage/$base"
rm -rf "$out/stage" "$out/$base.zip" "$out/$base-setup.exe"
mkdir -p "$stage/emulator"
cp "$bin/kestrane.exe" "$bin/avr309-emulator.exe" "$readme" "$stage/"
# The emulator's library only in its own folder: beside kestrane.exe it would
# be loaded in place of the vendor's.
cp "$bin/emulator/AVR309.dll" "$stage/emulator/"
"$strip" --strip-debug "$stage/kestrane.exe" "$stage/avr309-emulator.exe" "$stage/emulator/AVR309.dll"

(cd "$out/stage" && zip -q -r -X "../$base.zip" "$base")
makensis -V2 -NOCD \
    "-DVERSION=$version" "-DVI_VERSION=$vi_version" "-DARCH=$arch" \
    "-DSTAGE=$stage" "-DOUTFILE=$out/$base-setup.exe" \
    "$here/kestrane.nsi"
echo "$out/$base.zip"
echo "$out/$base-setup.exe"
