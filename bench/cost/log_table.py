# The station log at scale: logs of genuine entries made by the writer
# (bench/log_filler), then kestrane-log verify, show and note on them, the
# panel's start on them, an append over many month files against one, and
# monitoring's first start with the whole log still to publish.
import datetime
import os
import shlex
import shutil
import subprocess

from cost.broker import Subscriber
from cost.clicks import click_series, find_window, read_positions
from cost.processes import Window, run_tool
from cost.report import Table, median, ratio_row

MANY_MONTHS = 329


def folder_bytes(folder):
    return sum(entry.stat().st_size for entry in os.scandir(folder) if entry.is_file())


def check_made(setup, folder, months):
    """The filled log verifies, in as many month files as asked."""
    verified = subprocess.run(tool(setup, "verify", folder), capture_output=True, text=True)
    files = [name for name in os.listdir(folder) if name.startswith("station-log-") and name.endswith(".csv")]
    if verified.returncode != 0 or len(files) != months:
        raise RuntimeError(f"the filled log {folder} is not as asked ({len(files)} month files, {months} asked): "
                           f"{verified.stdout}{verified.stderr}")


def make_logs(setup):
    """name -> folder: "empty", each size in the current month, and the largest over many months."""
    logs = {"empty": setup.folder("logs", "empty")}
    largest = setup.log_sizes[-1]
    wanted = [(str(size), size, 1) for size in setup.log_sizes] + [(f"{largest}-{MANY_MONTHS}", largest,
                                                                     MANY_MONTHS)]
    made = []
    for name, entries, months in wanted:
        folder = os.path.join(setup.scratch, "logs", name)
        shutil.rmtree(folder, ignore_errors=True)
        run = run_tool([setup.program("log_filler"), folder, str(entries), str(months)])
        check_made(setup, folder, months)
        logs[name] = folder
        made.append(f"{name}: {entries} entries in {months} month file(s), {folder_bytes(folder) / entries:.0f} "
                    f"bytes an entry, made in {run.seconds:.1f} s")
    return logs, made


def tool(setup, *arguments):
    return [setup.program("kestrane-log"), *arguments]


def rounds_of(setup, table, label, command, env):
    """Medians of its rounds (seconds, peak KiB); when a round ended with an error, a failed row and no
    seconds."""
    return interleaved_rounds(setup, table, {label: command}, env)[label]


def measured(table, label, measure):
    """Runs one measurement; one that cannot be taken is a failed row, and the others go on."""
    try:
        measure()
    except (RuntimeError, OSError) as error:
        table.add(label, f"could not be measured: {error}".replace("\n", " "), "", "", False)


def panel_starts(setup, logs, names, env):
    """Interleaved rounds of the panel's start on each log: (median s to the first tick, median peak KiB)."""
    figures = {name: ([], []) for name in names}
    for _ in range(setup.rounds):
        for name in names:
            window = Window(setup.panel("--station-log", logs[name]), env)
            try:
                figures[name][0].append(window.wait_first_tick(120))
            finally:
                figures[name][1].append(window.close())
    return {name: (median(starts), median(peaks)) for name, (starts, peaks) in figures.items()}


def first_monitored_start(setup, broker, folder, site, env):
    """The panel with monitoring on a log nothing of which was acknowledged: first message, clicks, peak RSS."""
    for leftover in ("monitoring-acknowledged",):
        if os.path.exists(os.path.join(folder, leftover)):
            os.remove(os.path.join(folder, leftover))
    subscriber = Subscriber(broker, site)
    config = broker.monitoring_file(setup.folder("config"), site)
    window = Window(setup.panel("--station-log", folder, "--monitoring", config), env)
    try:
        window.wait_first_tick(120)
        times, missed = click_series(find_window("Kestrane"), read_positions(setup.positions), setup.clicks)
        first = subscriber.first_ns()
        events = subscriber.count("/events")
    finally:
        peak = window.close()
        subscriber.stop()
    first_s = (first - window.exec_ns) / 1e9 if first else float("inf")
    return {"first": first_s, "times": times, "missed": missed, "events": events, "peak": peak}


def log_table(setup, broker, bare_peak_kib):
    """The table; with no broker (a run of the log alone) only kestrane-log's rows."""
    env = setup.env()
    logs, made = make_logs(setup)
    yesterday = (datetime.date.today() - datetime.timedelta(days=1)).isoformat()
    table = Table(f"The station log at scale ({setup.rounds} rounds, medians; targets are for the largest log)", [
        shlex.join([setup.program("log_filler"), "FOLDER", "ENTRIES", "MONTHS"]) + "   # the writer, in one process",
        shlex.join(tool(setup, "verify", "FOLDER")),
        shlex.join(tool(setup, "show", "--since", yesterday, "FOLDER")) + "   # yesterday, local time",
        shlex.join(tool(setup, "note", "bench note", "FOLDER")),
        shlex.join(setup.panel("--station-log", "FOLDER")),
        shlex.join(setup.panel("--station-log", "FOLDER", "--monitoring", "CONF")) +
        "   # no monitoring-acknowledged yet; clicks on + and - timed until the display changed",
    ] + [f"    {line}" for line in made])

    context = (setup, table, logs, env)
    measured(table, "verify", lambda: verify_rows(*context))
    measured(table, "show", lambda: show_rows(*context, yesterday))
    if broker:
        measured(table, "panel start", lambda: start_rows(*context))
    measured(table, "note", lambda: note_rows(*context))
    if broker:
        measured(table, "monitoring's first start", lambda: monitoring_rows(*context, broker, bare_peak_kib))
    return table, table.markdown()


def names_of(setup):
    """The logs in the current month, the largest over many months, and the largest's names."""
    largest = str(setup.log_sizes[-1])
    return [*map(str, setup.log_sizes)], f"{largest}-{MANY_MONTHS}", largest


def verify_rows(setup, table, logs, env):
    sizes, many, largest = names_of(setup)
    for name in [*sizes, many]:
        seconds, peak = rounds_of(setup, table, f"verify {name}", tool(setup, "verify", logs[name]), env)
        if seconds is None:
            continue
        rate = folder_bytes(logs[name]) / 1e6 / seconds
        is_target = name in (largest, many)
        table.add(f"verify {name}: seconds", seconds, "s")
        table.add(f"verify {name}: rate", rate, "MB/s", ">= 150 MB/s" if is_target else None,
                  rate >= 150 if is_target else None)
        table.add(f"verify {name}: peak RSS", peak / 1024, "MiB", "<= 32 MiB" if is_target else None,
                  peak <= 32 * 1024 if is_target else None)


def show_rows(setup, table, logs, env, yesterday):
    sizes, many, largest = names_of(setup)
    for name in [*sizes, many]:
        label = f"show --since yesterday {name}"
        seconds, peak = rounds_of(setup, table, label, tool(setup, "show", "--since", yesterday, logs[name]), env)
        if seconds is None:
            continue
        is_target = name in (largest, many)
        table.add(f"{label}: seconds", seconds, "s", "<= 0.2 s" if is_target else None,
                  seconds <= 0.2 if is_target else None)
        table.add(f"{label}: peak RSS", peak / 1024, "MiB")


def start_rows(setup, table, logs, env):
    sizes, _, _ = names_of(setup)
    started_on = ["empty", *sizes[1:]]
    starts = panel_starts(setup, logs, started_on, env)
    empty_start, empty_peak = starts["empty"]
    table.add("panel start, empty log: exec -> first tick", empty_start * 1000, "ms")
    table.add("panel start, empty log: peak RSS", empty_peak / 1024, "MiB")
    for name in started_on[1:]:
        ratio_row(table, f"panel start, {name}: exec -> first tick", starts[name][0] * 1000, empty_start * 1000, 1.05,
                  "ms")
        table.add(f"panel start, {name}: peak RSS", starts[name][1] / 1024, "MiB")


def interleaved_rounds(setup, table, commands, env, rounds=None):
    """rounds_of for several commands, their rounds taken in turn, so that a change in the machine's load
    meets each alike: name -> (median seconds or None, median peak KiB)."""
    runs = {name: [] for name in commands}
    for _ in range(rounds or setup.rounds):
        for name, command in commands.items():
            runs[name].append(run_tool(command, env, check=False))
    figures = {}
    for name, done in runs.items():
        failed = [run for run in done if run.status != 0]
        if failed:
            table.add(f"{name}: ended with an error", f"{len(failed)} of {len(done)} runs, status "
                      f"{failed[0].status}: {failed[0].said}", "", "none", False)
        figures[name] = (None if failed else median([run.seconds for run in done]),
                         median([run.peak_rss_kib for run in done]))
    return figures


def note_rows(setup, table, logs, env):
    sizes, many, largest = names_of(setup)
    names = ["empty", *sizes[1:], many]
    # A note takes a few milliseconds, most of them waiting for the disk: three times the rounds, so that
    # the median is not one disk's hiccup.
    figures = interleaved_rounds(setup, table, {f"note, {name}": tool(setup, "note", "bench note", logs[name])
                                                for name in names}, env, 3 * setup.rounds)
    notes = {name: figures[f"note, {name}"] for name in names}

    def ms(name):
        return None if notes[name][0] is None else notes[name][0] * 1000

    if ms("empty") is not None:
        table.add("note, empty log: seconds", ms("empty"), "ms")
    for name in [*sizes[1:], many]:
        ratio_row(table, f"note, {name}: seconds", ms(name), ms("empty"), 1.05, "ms")
        table.add(f"note, {name}: peak RSS", notes[name][1] / 1024, "MiB")
    ratio_row(table, f"note over {MANY_MONTHS} month files against 1 ({largest} entries)", ms(many), ms(largest), 1.1,
              "ms")


def monitoring_rows(setup, table, logs, env, broker, bare_peak_kib):
    _, _, largest = names_of(setup)
    idle = first_monitored_start(setup, broker, logs["empty"], "cost-idle", env)
    drain = first_monitored_start(setup, broker, logs[largest], "cost-backlog", env)
    table.add(f"monitoring's first start, {largest}: exec -> first message", drain["first"], "s", "<= 1 s",
              drain["first"] <= 1)
    ratio_row(table, f"monitoring's first start, {largest}: panel peak RSS against the bare window",
              drain["peak"] / 1024, bare_peak_kib / 1024, 1.25, "MiB")
    idle_median = median(idle["times"])
    drain_median = median(drain["times"])
    table.add("click -> repaint, monitoring on a log of a few entries (idle): median", idle_median, "ms")
    table.add(f"click -> repaint while {largest} drain: median", drain_median, "ms",
              "<= idle + 2 ms", drain_median <= idle_median + 2)
    drain_max = max(drain["times"]) if drain["times"] else float("inf")
    table.add(f"click -> repaint while {largest} drain: max", drain_max, "ms", "<= 60 ms", drain_max <= 60)
    table.add(f"clicks not shown within 1 s (of {setup.clicks} each)", f"{idle['missed']} idle, "
              f"{drain['missed']} draining", "", "0", idle["missed"] + drain["missed"] == 0)
    table.add("events published by the end of the clicks", f"{drain['events']} of {largest}+")
