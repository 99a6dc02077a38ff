#!/usr/bin/env bash
# A probe that keeps to its target's arrows builds; one that includes a
# header of a library its target does not link fails, and fails for that
# reason (the header is not found), not for another.
# usage: arrow_probe_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
if ! "$cmake" --build "$build" --target kestrane_arrow_probe_kept >/dev/null 2>&1; then
    echo "the probe that keeps to its arrows did not build" >&2
    exit 1
fi
if output=$("$cmake" --build "$build" --target kestrane_arrow_probe_wrong 2>&1); then
    echo "the probe that includes usb/protocol/ while linking only control/ built: the arrows are not enforced" >&2
    exit 1
fi
if ! grep -q 'usb/protocol/avr309_entries.h' <<<"$output" || ! grep -qi 'no such file' <<<"$output"; then
    echo "the wrong probe failed, but not because its header was out of sight:" >&2
    printf '%s\n' "$output" >&2
    exit 1
fi
echo "a wrong arrow fails the build; a kept one builds"
