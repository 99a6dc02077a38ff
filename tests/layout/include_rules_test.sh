#!/usr/bin/env bash
# What the build's arrows cannot say alone: control/ includes nothing but
# control/ and the standard library; station_log/, monitoring/, app/ and
# control/ include nothing under usb/ but the binding's public face, and
# only app/ that; no product folder includes the tests' support.
# usage: include_rules_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
failed=0
complain() { echo "$1" >&2; failed=1; }

while IFS= read -r line; do complain "control/ reaches outside itself: $line"; done < <(
    grep -rn '#include "' control | grep -v '#include "control/' || true)
while IFS= read -r line; do complain "not the binding's public face: $line"; done < <(
    grep -rn '#include "usb/' station_log monitoring app control |
        grep -v '^app/[^:]*:[0-9]*:#include "usb/binding/avr309_library.h"' || true)
while IFS= read -r line; do complain "the product includes the tests' support: $line"; done < <(
    grep -rn '#include "tests/' common os control usb station_log monitoring panel app || true)
[ "$failed" -eq 0 ] && echo "the include rules hold"
exit "$failed"
