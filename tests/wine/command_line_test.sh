#!/usr/bin/env bash
# kestrane.exe's command line under Wine, with its output redirected (so no
# message box): version (naming the architecture) and help (also for /?) on
# standard output with status 0, options it cannot use on standard error
# with status 2, quoted in single quotes, a long option written with one
# dash named with its two, before any module library is loaded.
#
# usage: command_line_test.sh BIN_DIR AVR309_EMULATOR_TOOL VERSION
set -euo pipefail
source "$(dirname "$0")/wine_session.sh"

bin=$1 tool=$2 version=$3
start_wine_session
"$tool" reset >/dev/null

bits=32
[ "$KESTRANE_WINE_ARCH" = win64 ] && bits=64
# Each case: arguments, exit status, the stream that must hold the text, the text.
cases=(
    "--version|0|stdout|$version"
    "--version|0|stdout|Kestrane $version (Windows, $bits-bit)"
    "--help|0|stdout|--emulator"
    "--help|0|stdout|--module-library"
    "/?|0|stdout|--module-library <PATH>"
    "--module-library AVR309.dll|2|stderr|absolute"
    "--module-library AVR309.dll|2|stderr|--module-library needs an absolute path, not 'AVR309.dll'"
    "--module-library|2|stderr|Missing value after '--module-library'."
    "--no-such-option|2|stderr|Unknown option 'no-such-option'."
    "-emulator|2|stderr|Unknown option '-emulator'; options take two dashes: --emulator"
    "surplus|2|stderr|surplus"
    "surplus|2|stderr|unexpected argument 'surplus'"
)
for case in "${cases[@]}"; do
    IFS='|' read -r arguments status stream text <<<"$case"
    actual=0
    # shellcheck disable=SC2086  # the arguments are words
    timeout 60 "$wine_loader" "$bin/kestrane.exe" $arguments >"$session_dir/stdout" 2>"$session_dir/stderr" || actual=$?
    [ "$actual" -eq "$status" ] || fail "'$arguments' ended with $actual, not $status; stderr: $(cat "$session_dir/stderr")"
    grep -qF -- "$text" "$session_dir/$stream" ||
        fail "'$arguments': $stream does not say '$text': $(cat "$session_dir/$stream")"
    echo "'$arguments': status $actual, $stream says '$text'"
done
[ "$(polls)" -eq 0 ] || fail "a command-line case reached the module"
