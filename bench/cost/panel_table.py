# The panel's own cost against a bare Qt window with the same kinds of
# controls, in interleaved rounds (panel, bare window, panel on the emulator,
# panel with monitoring connected): the time from exec to the first tick,
# the peak RSS, the idle CPU, and the largest mappings.
import os
import shlex
import time

from cost.broker import Subscriber
from cost.processes import Window
from cost.report import Table, mappings_text, median, ratio_row

SETTLE_SECONDS = 1.0  # after the first tick, before the idle CPU is taken


def measure_window(command, env, setup, ticks=True, mappings=None):
    window = Window(command, env)
    try:
        start = window.wait_first_tick(30) if ticks else None
        if not ticks:
            time.sleep(3)  # the emulator's library marks no tick: its start is not measured
        time.sleep(SETTLE_SECONDS)
        idle = window.idle_cpu_ms_per_s(setup.idle_seconds)
        if mappings is not None:
            mappings.extend(window.largest_mappings())
    finally:
        peak = window.close()
    return {"start": start, "idle": idle, "peak": peak}


def measure_monitored(setup, broker, env, site):
    subscriber = Subscriber(broker, site)
    config = broker.monitoring_file(setup.folder("config"), site)
    window = Window(setup.panel("--monitoring", config), env)
    try:
        window.wait_first_tick(30)
        deadline = time.monotonic() + 10
        while subscriber.first_ns("/availability") is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the monitored panel did not come online at the scratch broker")
            time.sleep(0.05)
        time.sleep(SETTLE_SECONDS)
    finally:
        peak = window.close()
        subscriber.stop()
    return peak


def panel_table(setup, broker):
    env = setup.env()
    emulator_env = dict(env, AVR309_EMULATOR_DIR=setup.folder("emulator"))
    bare = [setup.program("bare_window")]
    figures = {"panel": [], "bare": [], "emulator": [], "monitored": []}
    panel_mappings, bare_mappings = [], []
    for round_number in range(setup.rounds):
        last = round_number == setup.rounds - 1
        figures["panel"].append(measure_window(setup.panel(), env, setup, mappings=panel_mappings if last else None))
        figures["bare"].append(measure_window(bare, env, setup, mappings=bare_mappings if last else None))
        figures["emulator"].append(measure_window([setup.program("kestrane"), "--emulator"], emulator_env, setup,
                                                  ticks=False))
        figures["monitored"].append(measure_monitored(setup, broker, env, f"cost-{round_number}"))

    def med(kind, measure):
        return median([run[measure] for run in figures[kind]])

    table = Table(f"The panel's own cost ({setup.rounds} interleaved rounds, medians; no monitoring configured "
                  "unless said)", [
        shlex.join(setup.panel()) + "   # the module library does nothing; its first DoGetInDataPort marks the tick",
        shlex.join(bare) + "   # the same kinds of controls and a 127 ms timer",
        shlex.join([setup.program("kestrane"), "--emulator"]),
        shlex.join(setup.panel("--monitoring", "CONF")) + "   # CONF: mqtt://127.0.0.1:PORT, a scratch mosquitto",
    ])
    start_panel, start_bare = med("panel", "start") * 1000, med("bare", "start") * 1000
    table.add("exec -> first tick, bare window", start_bare, "ms")
    ratio_row(table, "exec -> first tick, panel", start_panel, start_bare, 1.10, "ms")
    peak_panel, peak_bare = med("panel", "peak") / 1024, med("bare", "peak") / 1024
    table.add("peak RSS, bare window", peak_bare, "MiB")
    ratio_row(table, "peak RSS, panel", peak_panel, peak_bare, 1.08, "MiB")
    idle_panel, idle_bare = med("panel", "idle"), med("bare", "idle")
    table.add("idle CPU, bare window", idle_bare, "ms/s")
    ratio_row(table, "idle CPU, panel", idle_panel, idle_bare, 1.2, "ms/s")
    ratio_row(table, "peak RSS, panel with monitoring connected", median(figures["monitored"]) / 1024, peak_bare,
              1.25, "MiB")
    emulator_own = med("emulator", "idle") - idle_panel
    table.add("idle CPU, panel on the emulator", med("emulator", "idle"), "ms/s")
    table.add("the emulator's own idle CPU (panel on it - panel)", emulator_own, "ms/s", "<= 0.3 ms/s",
              emulator_own <= 0.3)
    text = table.markdown() + "\n" + mappings_text("The panel's 10 largest mappings by Rss", panel_mappings)
    text += "\n" + mappings_text("The bare window's 10 largest mappings by Rss", bare_mappings)
    return table, text, {"bare_peak_kib": med("bare", "peak")}
