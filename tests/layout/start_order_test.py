#!/usr/bin/env python3
# The program's start-up code lies together as cmake/kestrane_start_order.txt
# lists it: most listed functions are still in the program (a list gone
# stale after the code changed is redrawn with bench/cost/start_order.py),
# and the ones it has are packed at the start of its code, not scattered
# (the link took the order).
#
# usage: start_order_test.py PROGRAM ORDER_FILE
import subprocess
import sys

KEPT_SHARE = 0.8  # of the listed names, at least this many still in the program
SLACK = 1.25  # the listed functions fill at most this much more than their own size


def main():
    program, order_file = sys.argv[1], sys.argv[2]
    listed = {line.strip() for line in open(order_file) if line.strip()}
    symbols = {}
    for line in subprocess.run(["nm", "-S", "--defined-only", program], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            symbols[fields[3]] = (int(fields[0], 16), int(fields[1], 16))
    found = [symbols[name] for name in listed if name in symbols]
    failures = []
    if len(found) < KEPT_SHARE * len(listed):
        failures.append(f"only {len(found)} of the {len(listed)} listed functions are in {program}: "
                        "redraw the list with bench/cost/start_order.py")
    if found:
        start = min(address for address, _ in found)
        end = max(address + size for address, size in found)
        own = sum(size for _, size in found)
        if end - start > SLACK * own:
            failures.append(f"the listed functions ({own} bytes) are spread over {end - start} bytes of {program}: "
                            "the link did not take the order")
    for failure in failures:
        print(f"start_order_test: {failure}", file=sys.stderr)
    if not failures:
        print(f"{len(found)} of {len(listed)} listed functions, {own} bytes in {end - start}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
