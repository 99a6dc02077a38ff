# Starting a program and reading what it costs: the time from exec to its
# first tick, its peak and current resident memory, its CPU time, its largest
# mappings, and a tool's run as the shell would time it.
import os
import select
import signal
import subprocess
import time
from dataclasses import dataclass

TICK_VARIABLE = "KESTRANE_BENCH_TICK_FD"


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


@dataclass
class ToolRun:
    seconds: float
    peak_rss_kib: int
    status: int
    said: str  # the first line of its stderr


def run_tool(command, env=None, check=True):
    """Runs a command to its end: wall seconds from exec and the child's peak RSS; with check, a status
    other than 0 raises."""
    started = now_ns()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    ended = now_ns()
    child.returncode = os.waitstatus_to_exitcode(status)
    stderr = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if check and child.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} ended with {child.returncode}: {stderr.strip()}")
    said = stderr.strip().splitlines()[0] if stderr.strip() else ""
    return ToolRun((ended - started) / 1e9, usage.ru_maxrss, child.returncode, said)


class Window:
    """A window program started with a descriptor on which it marks its first tick."""

    def __init__(self, command, env):
        self.command = command
        read_end, write_end = os.pipe()
        env = dict(env, **{TICK_VARIABLE: str(write_end)})
        self.exec_ns = now_ns()
        self.child = subprocess.Popen(command, env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
        os.close(write_end)
        self.tick_pipe = read_end
        self.first_tick_ns = None
        self.usage = None

    @property
    def pid(self):
        return self.child.pid

    def wait_first_tick(self, timeout):
        """Seconds from exec to the first tick; raises when none came."""
        ready, _, _ = select.select([self.tick_pipe], [], [], timeout)
        line = os.read(self.tick_pipe, 64).decode().strip() if ready else ""
        if not line:
            raise RuntimeError(f"{self.command[0]}: no first tick within {timeout} s: {self.stderr_so_far()}")
        self.first_tick_ns = int(line)
        return (self.first_tick_ns - self.exec_ns) / 1e9

    def stderr_so_far(self):
        if self.child.poll() is None:
            return "(still running)"
        return self.child.stderr.read().decode(errors="replace").strip()

    def cpu_ns(self):
        """CPU time of all its threads so far (schedstat: nanoseconds, unlike stat's ticks)."""
        total = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
            except FileNotFoundError:
                pass  # a thread that ended meanwhile
        return total

    def idle_cpu_ms_per_s(self, seconds):
        before, started = self.cpu_ns(), now_ns()
        time.sleep(seconds)
        after, ended = self.cpu_ns(), now_ns()
        return (after - before) / 1e6 / ((ended - started) / 1e9)

    def status_kib(self, field):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise RuntimeError(f"no {field} in /proc/{self.pid}/status")

    def largest_mappings(self, count=10):
        """The largest mappings by Rss: (KiB, name), the anonymous ones named as smaps names them."""
        mappings, name = [], ""
        with open(f"/proc/{self.pid}/smaps") as smaps:
            for line in smaps:
                fields = line.split()
                if "-" in fields[0] and not fields[0].endswith(":"):
                    name = fields[5] if len(fields) > 5 else "[anonymous]"
                elif fields[0] == "Rss:":
                    mappings.append((int(fields[1]), name))
        merged = {}
        for kib, mapping in mappings:
            merged[mapping] = merged.get(mapping, 0) + kib
        return sorted(((kib, mapping) for mapping, kib in merged.items()), reverse=True)[:count]

    def close(self):
        """Ends it as the window's close button would (SIGTERM); returns its peak RSS in KiB."""
        if self.child.poll() is None and self.usage is None:
            self.child.send_signal(signal.SIGTERM)
            try:
                _, status, self.usage = os_wait4_timeout(self.pid, 10)
            except TimeoutError:
                self.child.kill()
                _, status, self.usage = os.wait4(self.pid, 0)
            self.child.returncode = os.waitstatus_to_exitcode(status)
        os.close(self.tick_pipe)
        self.child.stderr.close()
        return self.usage.ru_maxrss if self.usage else None


def os_wait4_timeout(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        waited, status, usage = os.wait4(pid, os.WNOHANG)
        if waited == pid:
            return waited, status, usage
        time.sleep(0.01)
    raise TimeoutError(pid)
