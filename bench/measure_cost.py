#!/usr/bin/env python3
# What the panel and its station log cost: the panel against a bare Qt
# window, and the log at scale. Prints two markdown tables, each with its
# targets and the commands. Run by scripts/measure-cost, which builds the
# programs and gives it scratch folders, an X server and nothing of the user's.
#
# usage: measure_cost.py --build DIR --scratch DIR [--quick] [--log-only]
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cost.broker import Broker  # noqa: E402
from cost.log_table import log_table  # noqa: E402
from cost.panel_table import panel_table  # noqa: E402
from cost.setup import Setup  # noqa: E402


def machine():
    load = subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()
    commit = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "describe", "--always",
                             "--dirty"], capture_output=True, text=True).stdout.strip()
    return f"commit {commit}; {os.cpu_count()} CPUs; load: {load}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--quick", action="store_true", help="1k and 100k entries, 3 rounds")
    parser.add_argument("--log-only", action="store_true",
                        help="kestrane-log's rows alone (verify, show, note): no panel, no broker")
    arguments = parser.parse_args()
    setup = Setup(os.path.abspath(arguments.build), os.path.abspath(arguments.scratch), arguments.quick)
    print(f"## What the panel and its log cost ({'quick' if setup.quick else 'full'} run)\n\n{machine()}\n",
          flush=True)
    if arguments.log_only:
        table, text = log_table(setup, None, None)
        print(text, flush=True)
        failed = table.failures()
        print(f"{failed} figure(s) miss their target" if failed else "every figure meets its target")
        return
    broker = Broker(setup.folder("broker"))
    try:
        first, text, figures = panel_table(setup, broker)
        print(text, flush=True)
        second, text = log_table(setup, broker, figures["bare_peak_kib"])
        print(text, flush=True)
    finally:
        broker.stop()
    failed = first.failures() + second.failures()
    print(f"{failed} figure(s) miss their target" if failed else "every figure meets its target")


if __name__ == "__main__":
    main()
