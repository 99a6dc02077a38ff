#!/usr/bin/env bash
# scripts/skipped-tests on a JUnit report as ctest writes it: a passing test,
# a failing one, a GoogleTest case that skipped itself, a script that exited
# with the skip status after saying why, one that said nothing, and one whose
# reason is its last line alone. Then a report with no skip, and none at all.
#
# usage: skipped_tests_test.sh SKIPPED_TESTS [PYTHON]
set -euo pipefail
skipped_tests=$1 python=${2:-python3}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrane-skipped-tests.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/results.xml" <<'REPORT'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="6" failures="1" disabled="0" skipped="4">
	<testcase name="docs.paths" classname="docs.paths" time="0.2" status="run">
		<system-out>check-docs: every name in 9 pages exists
Skipped: nothing, this test ran
</system-out>
	</testcase>
	<testcase name="docs.broken" classname="docs.broken" time="0.2" status="fail">
		<failure message="Failed"/>
		<system-out>SKIP: not a skip, a failure</system-out>
	</testcase>
	<testcase name="station_log.writer.SharedFolder.IsGroupWritable" classname="x" time="0.0" status="notrun">
		<skipped message="Regular expression found in output"/>
		<system-out>Running main() from gmock_main.cc
[ RUN      ] SharedFolder.IsGroupWritable
/src/tests/station_log/writer/shared_folder_test.cpp:43: Skipped
a second user and a scratch group
need root

[  SKIPPED ] SharedFolder.IsGroupWritable (0 ms)
[  SKIPPED ] 1 test, listed below:
</system-out>
	</testcase>
	<testcase name="packaging.udev_rule.udevadm_verify" classname="p" time="0.0" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>checking the rule
Skipped: udevadm verify comes with systemd 253 &amp; later
</system-out>
	</testcase>
	<testcase name="e2e.silent" classname="e" time="0.0" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
	</testcase>
	<testcase name="e2e.last_line" classname="e" time="0.0" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>starting
no X server here
</system-out>
	</testcase>
</testsuite>
REPORT
expected='Skipped, 4 tests, and why:
  station_log.writer.SharedFolder.IsGroupWritable: a second user and a scratch group need root
  packaging.udev_rule.udevadm_verify: udevadm verify comes with systemd 253 & later
  e2e.silent: (no output)
  e2e.last_line: no X server here'

failures=0
check() {
    local what=$1 want=$2 got status=0
    shift 2
    got=$("$@" 2>&1) || status=$?
    if [ "$status" != 0 ] || [ "$got" != "$want" ]; then
        echo "FAIL: $what: status $status, printed:" >&2
        printf '%s\n' "$got" >&2
        echo "expected:" >&2
        printf '%s\n' "$want" >&2
        failures=$((failures + 1))
    fi
}
check "a report with skips" "$expected" "$python" "$skipped_tests" "$scratch/results.xml"

sed '/status="notrun"/,/<\/testcase>/d' "$scratch/results.xml" >"$scratch/no-skip.xml"
check "a report with no skip" "" "$python" "$skipped_tests" "$scratch/no-skip.xml"
check "no report (ctest ended first)" "" "$python" "$skipped_tests" "$scratch/missing.xml"

status=0
"$python" "$skipped_tests" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "FAIL: no argument: status $status, want 2" >&2; failures=$((failures + 1)); }

[ "$failures" = 0 ] || exit 1
echo "skipped-tests: 4 reports as expected"
