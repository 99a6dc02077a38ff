#!/usr/bin/env python3
"""Measures remote control on a running panel (scripts/measure-remote sets it up):

1. a command's round trip: kestrane-remote on-air / off-air, from its start to
   its printed reply, N times in turn; and for each, when the emulated module
   got the byte against when the reply was printed;
2. a flood: a listed account publishing 1000 commands a second for 10 s,
   against the same span idle: clicks on POWER from xdotool to the byte on the
   module's serial output, the timer's tick (the module's polls), and the
   station log's refusal entries per second. --flood stale (the default):
   every command a minute old, refused as it is read; --flood window: fresh
   commands for the test bar as it is (off), each run on the window's thread
   and answered "already", until the ids within the command max age run out
   and the rest are refused as too many.

Prints one table per part and machine-readable "figure NAME VALUE" lines.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time


def serial_bytes_after(emulator_dir, after_ns):
    """(monotonic ns, byte) of each serial byte sent after after_ns."""
    found = []
    for name in ("serial.log.1", "serial.log"):
        path = os.path.join(emulator_dir, name)
        if not os.path.exists(path):
            continue
        with open(path) as log:
            for line in log:
                parts = line.split()
                if len(parts) >= 2 and int(parts[0]) > after_ns:
                    found.append((int(parts[0]), int(parts[1])))
    return sorted(found)


def polls_between(emulator_dir, start_ns, end_ns):
    times = []
    for name in ("calls.log.1", "calls.log"):
        path = os.path.join(emulator_dir, name)
        if not os.path.exists(path):
            continue
        with open(path) as log:
            for line in log:
                parts = line.split()
                if len(parts) >= 2 and parts[1] == "DoGetInDataPort" and start_ns <= int(parts[0]) <= end_ns:
                    times.append(int(parts[0]))
    return sorted(times)


def refusal_entries(log_entries, log_folder):
    out = subprocess.run([sys.executable, log_entries, log_folder], capture_output=True, text=True, check=True)
    return [line for line in out.stdout.splitlines() if line.split("|")[1:2] == ["remote command refused"]]


def round_trips(args):
    rows = []
    for run in range(args.runs):
        verb = "on-air" if run % 2 == 0 else "off-air"
        start = time.monotonic_ns()
        tool = subprocess.Popen([args.remote, "--config", args.config, verb], stdout=subprocess.PIPE, text=True)
        line = tool.stdout.readline().strip()
        printed = time.monotonic_ns()
        tool.wait()
        sent = serial_bytes_after(args.emulator_dir, start)
        first = sent[0][0] if sent else None
        rows.append((verb, (printed - start) / 1e6, (printed - first) / 1e6 if first else None, line))
        time.sleep(0.2)
    print("\n== kestrane-remote on-air / off-air to the printed reply (loopback TLS)")
    print("run  command  reply ms  byte before reply ms  reply")
    for i, (verb, total, lead, line) in enumerate(rows):
        print(f"{i + 1:3}  {verb:7}  {total:8.2f}  {lead if lead is None else round(lead, 2)!s:>20}  {line}")
    totals = [row[1] for row in rows]
    on_air = [row for row in rows if row[0] == "on-air"]
    before = sum(1 for row in on_air if row[2] is not None and row[2] > 0 and "now on air" in row[3])
    print(f"median {statistics.median(totals):.2f} ms, min {min(totals):.2f}, max {max(totals):.2f} over {len(rows)}")
    print(f"on-air replies printed after the module's byte, with the state 'on air': {before} of {len(on_air)}")
    print(f"figure remote_round_trip_median_ms {statistics.median(totals):.2f}")
    print(f"figure remote_on_air_byte_before_reply {before}/{len(on_air)}")


def click_latencies(args, seconds):
    """xdotool click on POWER to the module's first byte after it, for `seconds`."""
    latencies = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.monotonic_ns()
        subprocess.run(["xdotool", "mousemove", "--window", args.window, *args.power_at, "click", "1"], check=True)
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            sent = serial_bytes_after(args.emulator_dir, start)
            if sent:
                latencies.append((sent[0][0] - start) / 1e6)
                break
            time.sleep(0.005)
        time.sleep(0.25)
    return latencies


def flood(args, stop):
    """1000 stale commands a second from a listed account, until stop is set."""
    command = ["mosquitto_pub", "-V", "5", "-h", "127.0.0.1", "-p", str(args.broker_port), "-u", args.flooder,
               "-P", args.flooder + "-password", "-q", "0", "-t", f"kestrane/{args.site}/command/{args.flooder}",
               "-D", "publish", "message-expiry-interval", "10", "-l"]
    publisher = subprocess.Popen(command, stdin=subprocess.PIPE, text=True)
    sent = 0
    start = time.monotonic()
    while not stop.is_set():
        now = int(time.time() * 1000)
        for _ in range(10):
            sent += 1
            if args.flood == "stale":
                command = {"id": f"flood-{sent}", "on_air": True, "sent": now - 60000}
            else:
                command = {"id": f"flood-{sent}", "test_bar": False, "sent": now}
            publisher.stdin.write(json.dumps(command) + "\n")
        publisher.stdin.flush()
        pause = start + sent / 1000 - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    publisher.stdin.close()
    publisher.wait()
    args.flood_sent = sent
    args.flood_seconds = time.monotonic() - start


def ticks(args, start_ns, end_ns):
    polls = polls_between(args.emulator_dir, start_ns, end_ns)
    gaps = [(b - a) / 1e6 for a, b in zip(polls, polls[1:])]
    return gaps


def span(args, flooding):
    before = len(refusal_entries(args.log_entries, args.log))
    stop = threading.Event()
    flooder = threading.Thread(target=flood, args=(args, stop)) if flooding else None
    start_ns = time.monotonic_ns()
    if flooder:
        flooder.start()
    latencies = click_latencies(args, args.flood_seconds_wanted)
    stop.set()
    if flooder:
        flooder.join()
    end_ns = time.monotonic_ns()
    time.sleep(1.5)
    gaps = ticks(args, start_ns, end_ns)
    entries = len(refusal_entries(args.log_entries, args.log)) - before
    return latencies, gaps, entries, (end_ns - start_ns) / 1e9


def flood_part(args):
    idle = span(args, False)
    flooded = span(args, True)
    print(f"\n== a listed account flooding {args.flood} commands: {args.flood_sent} in {args.flood_seconds:.1f} s")
    print("span      clicks  click->byte median ms  tick median ms  tick p5..p95 ms  refusal entries  per s")
    for name, (latencies, gaps, entries, seconds) in (("idle", idle), ("flooded", flooded)):
        quantiles = statistics.quantiles(gaps, n=20)
        print(f"{name:8}  {len(latencies):6}  {statistics.median(latencies):21.2f}  {statistics.median(gaps):14.2f}"
              f"  {quantiles[0]:6.2f}..{quantiles[-1]:6.2f}  {entries:15}  {entries / seconds:5.2f}")
    print(f"figure click_byte_idle_median_ms {statistics.median(idle[0]):.2f}")
    print(f"figure click_byte_flooded_median_ms {statistics.median(flooded[0]):.2f}")
    print(f"figure tick_flooded_median_ms {statistics.median(flooded[1]):.2f}")
    print(f"figure refusal_entries_per_second {flooded[2] / flooded[3]:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("remote", "config", "emulator-dir", "log", "log-entries", "window", "site"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--power-at", nargs=2, required=True)
    parser.add_argument("--broker-port", type=int, required=True)
    parser.add_argument("--flooder", default="bob")
    parser.add_argument("--flood", choices=("stale", "window"), default="stale")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--seconds", dest="flood_seconds_wanted", type=float, default=10)
    args = parser.parse_args()
    if args.runs > 0:
        round_trips(args)
    flood_part(args)


if __name__ == "__main__":
    main()
