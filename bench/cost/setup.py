# What every measurement runs on: the build's programs, the scratch folders
# the script made, and how many rounds.
import os
from dataclasses import dataclass


@dataclass
class Setup:
    build: str      # the build tree (bin/, bench-module/, panel/form/control_positions.sh)
    scratch: str    # a scratch folder for logs, configurations and the emulator's state
    quick: bool

    @property
    def rounds(self):
        return 3 if self.quick else 5

    @property
    def idle_seconds(self):
        return 3.0 if self.quick else 5.0

    @property
    def log_sizes(self):
        return [1_000, 100_000] if self.quick else [1_000, 100_000, 1_000_000]

    @property
    def clicks(self):
        return 20 if self.quick else 40

    def program(self, name):
        return os.path.join(self.build, "bin", name)

    @property
    def quiet_module(self):
        return os.path.join(self.build, "bench-module", "libAVR309.so")

    @property
    def positions(self):
        return os.path.join(self.build, "panel", "form", "control_positions.sh")

    def panel(self, *options):
        return [self.program("kestrane"), "--module-library", self.quiet_module, *options]

    def folder(self, *names):
        path = os.path.join(self.scratch, *names)
        os.makedirs(path, exist_ok=True)
        return path

    def env(self):
        return dict(os.environ, QT_QPA_PLATFORM="xcb")
