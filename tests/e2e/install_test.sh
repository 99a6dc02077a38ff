#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, the module library
# beside it, the .desktop file and the icon it names; and the installed
# program finds the library beside itself.
#
# usage: install_test.sh BUILD_DIR AVR309_EMULATOR_TOOL
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

build=$1 tool=$2
start_session_dir
prefix="$session_dir/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/kestrane" ] || fail "bin/kestrane was not installed"
[ -f "$prefix/bin/libAVR309.so" ] || fail "the module library was not installed beside the program"
desktop="$prefix/share/applications/kestrane.desktop"
[ -f "$desktop" ] || fail "$desktop was not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "icon $icon was not installed"

# The installed program, on the offscreen platform, completes start-up.
QT_QPA_PLATFORM=offscreen start_panel "$prefix/bin/kestrane"
polled() { "$tool" log | grep -q ' DoGetInDataPort '; }
wait_until 100 polled || fail "the installed program did not reach the module: $(cat "$panel_stderr")"
[ "$("$tool" sent | paste -sd ' ' -)" = "58 171 58" ] || fail "unexpected start-up bytes: $("$tool" sent)"
echo "installed under $prefix and started on $(ls "$prefix/bin/libAVR309.so")"
