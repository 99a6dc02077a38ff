#!/usr/bin/env bash
# kestrane.exe --help under Wine with no standard output, as from a shortcut:
# the help comes in a message box, laid out for its proportional font: each
# option on a line of its own at the left edge, its description on the lines
# below, indented, no columns aligned by spaces, and no line so long that the
# box wraps it. Dismissed, the program ends with status 0.
#
# usage: help_box_test.sh BIN_DIR AVR309_EMULATOR_TOOL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/message_box.sh"

bin=$1 tool=$2 out=$3
start_wine_test "$out"

# Standard output closed only while the program starts: it inherits that.
exec 3>&1 >&-
start_with_message_box "$bin/kestrane.exe" --help
exec >&3 3>&-
import -window "$box" "$out/help-box.png"
read_message_box

mapfile -t lines <<<"$box_text"
descriptions=0
for option in "-?, -h, --help" "-v, --version" "--emulator" "--module-library <PATH>"; do
    found=""
    for i in "${!lines[@]}"; do
        [ "${lines[$i]}" = "$option" ] || continue
        found=1
        [[ ${lines[$((i + 1))]:-} =~ ^"    "[A-Z] ]] ||
            fail "'$option' is not followed by its description, indented: '${lines[$((i + 1))]:-}'"
        descriptions=$((descriptions + 1))
    done
    [ -n "$found" ] || fail "no line of its own for '$option' in: $box_text"
done
for line in "${lines[@]}"; do
    [[ ${line#"${line%%[! ]*}"} == *"  "* ]] && fail "spaces align a column in the line '$line'"
done
grep -qF "Displays help on commandline options." <<<"$box_text" || fail "the box lacks a description: $box_text"
[ "$box_text_height" -eq $((${#lines[@]} * box_line_height)) ] ||
    fail "the box wraps lines: ${#lines[@]} lines of $box_line_height px take $box_text_height px"

xdotool windowfocus --sync "$box"
xdotool key Return
wait_for_exit "$panel_pid"
[ "$exit_status" -eq 0 ] || fail "exit status was $exit_status, not 0"
echo "help box $box_size: ${#lines[@]} lines, $descriptions options each above its indented description; screenshot: $out/help-box.png"
