#!/usr/bin/env python3
# The functions of the panel's own code that run from exec to its first ticks,
# one mangled name a line: the order its link lays them out in
# (cmake/KestraneStartOrder.cmake), so that start-up maps a few contiguous
# pages of the program and never the rest. Found by running the panel of a
# release build (preset bench) on the module library that does nothing under
# valgrind's callgrind, under a virtual X server, on scratch folders: never
# the user's station log, configuration or display.
#
# usage: bench/cost/start_order.py BUILD_DIR OUT_FILE
#   e.g. bench/cost/start_order.py build/bench cmake/kestrane_start_order.txt
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from cost.processes import Window  # noqa: E402
from cost.setup import Setup  # noqa: E402

TICKS_SECONDS = 3.0  # after the first tick, so the timer's and the log writer's rounds are seen too


def start_x_server(scratch):
    """A virtual X server on the first free display; returns (process, DISPLAY)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten",
                               "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(scratch, "xvfb.log"), "w"))
    os.close(write_end)
    number = os.read(read_end, 16).decode().strip()
    os.close(read_end)
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, f":{number}"


def scratch_env(scratch, display):
    env = {name: value for name, value in os.environ.items()
           if name not in ("QT_SCALE_FACTOR", "WAYLAND_DISPLAY", "AVR309_EMULATOR_DIR")}
    for folder in ("state", "config", "runtime", "tmp"):
        os.makedirs(os.path.join(scratch, folder), mode=0o700)
    return dict(env, XDG_STATE_HOME=os.path.join(scratch, "state"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"), TMPDIR=os.path.join(scratch, "tmp"),
                DISPLAY=display, QT_QPA_PLATFORM="xcb")


def functions_run(profile, program):
    """The mangled names of the functions of `program` that callgrind's profile saw run."""
    objects, functions, run = {}, {}, set()
    current_object = None

    def named(table, text):
        # callgrind names a thing in full once, "(7) name", and then "(7)"
        number, _, name = text.partition(" ")
        if name:
            table[number] = name
        return table.get(number, text)

    with open(profile, errors="replace") as lines:
        for line in lines:
            key, _, value = line.rstrip("\n").partition("=")
            if key == "ob":
                current_object = named(objects, value)
            elif key == "cob":
                named(objects, value)
            elif key == "fn":
                function = named(functions, value)
                if current_object == program and not function.startswith(("0x", "(")):  # not "(below main)"
                    run.add(function)
            elif key == "cfn":
                named(functions, value)
    return run


def run_profiled(setup, env, profile, log):
    """The panel under callgrind from exec to a few seconds after its first tick, then closed."""
    command = ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}",
               f"--log-file={log}", *setup.panel()]
    window = Window(command, env)
    try:
        window.wait_first_tick(120)
        time.sleep(TICKS_SECONDS)
    finally:
        window.child.send_signal(signal.SIGTERM)
        window.child.wait(60)
        window.close()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: start_order.py BUILD_DIR OUT_FILE")
    setup = Setup(os.path.abspath(sys.argv[1]), "", quick=True)
    program = os.path.realpath(setup.program("kestrane"))
    scratch = tempfile.mkdtemp(prefix="kestrane-start-order.")
    server = None
    try:
        server, display = start_x_server(scratch)
        env = scratch_env(scratch, display)
        names = set()
        for start in ("first", "again"):  # the first start makes the station log; later ones read its end
            profile = os.path.join(scratch, f"callgrind.{start}")
            run_profiled(setup, env, profile, os.path.join(scratch, f"valgrind.{start}.log"))
            names.update(functions_run(profile, program))
        if not names:
            raise RuntimeError(f"callgrind saw nothing of {program} run")
        names = sorted(names)
        with open(sys.argv[2], "w") as out:
            out.write("\n".join(names) + "\n")
        print(f"{len(names)} functions written to {sys.argv[2]}")
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
