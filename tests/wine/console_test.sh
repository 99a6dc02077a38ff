#!/usr/bin/env bash
# kestrane-log.exe and the panel's caption under Wine: every verb's errors on
# standard error, none on standard output; /? as help; --version and the
# panel's caption naming the architecture; a log holding non-ASCII text shown
# redirected (UTF-8 bytes) and on a console (a pseudo-terminal, which Wine
# makes the program's console): whole UTF-8 characters, the table fitted to
# the console's 60 columns.
#
# usage: console_test.sh BIN_DIR AVR309_EMULATOR_TOOL VERSION
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 version=$3
require_tools script
start_wine_session
"$tool" reset >/dev/null
bits=32
[ "$KESTRANE_WINE_ARCH" = win64 ] && bits=64
# Wine reads the arguments and writes to a terminal in the Unix locale's encoding.
export LC_ALL=C.UTF-8

# kestrane-log.exe with its output redirected: status, stdout and stderr
# (CRs taken away) in status, out and err.
log_tool() {
    status=0
    timeout 60 "$wine_loader" "$bin/kestrane-log.exe" "$@" >"$session_dir/out" 2>"$session_dir/err" || status=$?
    out=$(tr -d '\r' <"$session_dir/out") err=$(tr -d '\r' <"$session_dir/err")
}

# The widest line of $1, in characters.
widest_line() {
    local line widest=0
    while IFS= read -r line; do
        [ ${#line} -le "$widest" ] || widest=${#line}
    done <<<"$1"
    echo "$widest"
}

log_dir="$session_dir/log"
windows_log_dir=$(windows_path "$log_dir") || fail "no Windows path for $log_dir"
note='Prüfung ✓: Öl gewechselt, Modul in /srv/kestrane/stations/hochberg-süd/module-libraries/libAVR309.so'
log_tool note "$note" "$windows_log_dir"
[ "$status" -eq 0 ] || fail "note: status $status: $err"

# Each case: arguments, exit status, what stderr must be (stdout empty).
nowhere='C:\nowhere'
cases=(
    "verify|$nowhere|1|kestrane-log: no station log at $nowhere: no such folder"
    "show|$nowhere|1|kestrane-log: no station log at $nowhere: no such folder"
    "note||2|kestrane-log: note takes the text of the note (see 'kestrane-log --help')"
    "bogus||2|kestrane-log: unknown command 'bogus' (see 'kestrane-log --help')"
    "-version||2|kestrane-log: unknown command '-version'; options take two dashes: --version"
    "show|-since|2|kestrane-log: unknown option '-since' for show; options take two dashes: --since"
)
for case in "${cases[@]}"; do
    IFS='|' read -r verb argument expected_status expected_err <<<"$case"
    log_tool "$verb" ${argument:+"$argument"}
    [ "$status" -eq "$expected_status" ] || fail "'$verb $argument': status $status, not $expected_status: $err"
    [ -z "$out" ] || fail "'$verb $argument' wrote on stdout: $out"
    [ "$err" = "$expected_err" ] || fail "'$verb $argument' said on stderr '$err', not '$expected_err'"
    echo "'$verb $argument': status $status, stderr '$err'"
done

log_tool "/?"
[ "$status" -eq 0 ] && [[ "$out" == "usage: kestrane-log COMMAND"* ]] || fail "/? printed: $out $err"
log_tool --version
[ "$out" = "kestrane-log $version (Windows, $bits-bit)" ] || fail "--version printed: $out"
echo "/? is help; --version: $out"

# Redirected: the note's UTF-8 bytes, whole, within 80 columns.
log_tool show "$windows_log_dir"
[ "$status" -eq 0 ] || fail "show: status $status: $err"
grep -qF 'Prüfung ✓: Öl gewechselt' <<<"$out" || fail "show, redirected, lacks the note's text: $out"
grep -qF 'hochberg-süd/' <<<"$out" || fail "show, redirected, lacks the path's folder: $out"
widest=$(widest_line "$out")
[ "$widest" -le 80 ] || fail "show, redirected, is $widest columns wide: $out"
echo "show, redirected: UTF-8, $widest columns"

# On a console 60 columns wide: the text as the console shows it (Wine
# writes it to the terminal in UTF-8), without the terminal's controls.
console_dir=$(printf '%q' "$windows_log_dir")
script -qec "stty cols 60 rows 50; $(printf '%q' "$wine_loader") $(printf '%q' "$bin/kestrane-log.exe") show $console_dir" \
    "$session_dir/console" >/dev/null 2>&1 </dev/null || fail "show on a console failed: $(cat "$session_dir/console")"
shown=$(sed -e '1d;$d' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$session_dir/console" | sed '/^$/d')
grep -qF 'Prüfung ✓: Öl gewechselt' <<<"$shown" || fail "show on a console lacks the note's text: $shown"
grep -qF 'hochberg-süd/' <<<"$shown" || fail "show on a console lacks the path's folder: $shown"
widest=$(widest_line "$shown")
[ "$widest" -le 60 ] || fail "show on a 60-column console is $widest columns wide: $shown"
[ "$widest" -ge 40 ] || fail "show on a 60-column console is only $widest columns wide: $shown"
iconv -f UTF-8 -t UTF-8 <<<"$shown" >/dev/null || fail "show on a console wrote text that is not UTF-8: $shown"
echo "show on a console: whole characters, $widest of 60 columns"

# The panel's caption names the architecture.
start_panel_window "$bin/kestrane.exe" --emulator
caption=$(xdotool getwindowname "$panel_window")
[ "$caption" = "Kestrane ($bits-bit)" ] || fail "the panel's caption is '$caption'"
close_panel
echo "the caption: $caption"
