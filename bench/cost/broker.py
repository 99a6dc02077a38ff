# A scratch mosquitto on a free loopback port, and a subscriber that stamps
# each message with the monotonic clock as it arrives.
import os
import socket
import subprocess
import threading
import time

from cost.processes import now_ns


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Broker:
    def __init__(self, folder):
        self.port = free_port()
        config = os.path.join(folder, "mosquitto.conf")
        with open(config, "w") as out:
            out.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        self.process = subprocess.Popen(["mosquitto", "-c", config], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with socket.socket() as client:
                if client.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        raise RuntimeError("mosquitto did not start")

    def monitoring_file(self, folder, site):
        """A monitoring configuration for this broker and site, in folder."""
        path = os.path.join(folder, f"monitoring-{site}.conf")
        with open(path, "w") as out:
            out.write(f"broker mqtt://127.0.0.1:{self.port}\nsite {site}\n")
        return path

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Subscriber:
    """Every message under kestrane/SITE/, stamped; ready once its own probe came back."""

    def __init__(self, broker, site):
        self.messages = []  # (ns, topic)
        self.lock = threading.Lock()
        self.topic = f"kestrane/{site}/#"
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1", "-t",
             self.topic, "-F", "%t"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        probe = f"kestrane/{site}/bench-probe"
        deadline = time.monotonic() + 10
        while not self._seen(probe):
            if time.monotonic() > deadline:
                raise RuntimeError("the subscriber did not see its probe")
            subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", probe, "-m", "x"],
                           check=True)
            time.sleep(0.1)
        with self.lock:
            self.messages.clear()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.messages.append((now_ns(), line.decode(errors="replace").strip()))

    def _seen(self, topic):
        with self.lock:
            return any(message_topic == topic for _, message_topic in self.messages)

    def first_ns(self, suffix=""):
        with self.lock:
            return next((ns for ns, topic in self.messages if topic.endswith(suffix)), None)

    def count(self, suffix):
        with self.lock:
            return sum(1 for _, topic in self.messages if topic.endswith(suffix))

    def stop(self):
        self.process.terminate()
        self.process.wait()
