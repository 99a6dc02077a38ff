#!/usr/bin/env bash
# Makes the Wine prefix that every Wine test copies: anew, explicitly
# (wineboot -i, then waiting for its wineserver to end), with Wine's own
# fonts in its Fonts folder so the dialog font is the real one.
#
# usage: make_prefix.sh PREFIX win32|win64
set -euo pipefail
prefix=$1 arch=$2
command -v wine >/dev/null 2>&1 || { echo "SKIP: wine is not installed"; exit 77; }
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

[ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; rm -rf "$prefix"; }
mkdir -p "$(dirname "$prefix")"
wineboot -i
wineserver -w
fonts=(/usr/share/wine/fonts/*.ttf)
[ -e "${fonts[0]}" ] || { echo "FAIL: no fonts in /usr/share/wine/fonts (package fonts-wine)" >&2; exit 1; }
cp "${fonts[@]}" "$prefix/drive_c/windows/Fonts/"
touch "$prefix/.kestrane-ready"
echo "Wine prefix ($arch): $prefix"
