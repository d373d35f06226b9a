"""Shared pieces of the reliability runs: the engine simulator and Fadewell as child processes,
a private D-Bus session, memory readings and percentiles. Python 3 standard library only."""

import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time


def percentile(values, p):
    """The p-th fraction (0..1) of `values` by the nearest-rank rule; 0 for no values."""
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(p * len(ordered) + 0.5)) - 1))]


def rss_kb(pid):
    """Resident memory of a process in KiB, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def write_result(path, result):
    """Hands a run's figures to scripts/reliability.sh."""
    if path:
        with open(path, "w") as out:
            json.dump(result, out)


class Scratch:
    """A private folder with HOME and XDG_CONFIG_HOME for one Fadewell, removed at the end."""

    def __init__(self, name):
        self.path = tempfile.mkdtemp(prefix=f"fadewell-{name}-")
        self.home = os.path.join(self.path, "home")
        self.config = os.path.join(self.path, "config")
        os.makedirs(self.home)
        os.makedirs(self.config)

    @property
    def settings_file(self):
        return os.path.join(self.config, "fadewell", "settings.json")

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


class SessionBus:
    """A private D-Bus session daemon, so runs never meet a desktop's Fadewell."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Simulator:
    """fadewell-engine-sim on a free port. Its output lines are kept with the time they were read;
    wait_for() looks for the next matching line after a given index."""

    def __init__(self, bin_dir, fixture="apollo-twin-x", extra=()):
        self.process = subprocess.Popen(
            [os.path.join(bin_dir, "fadewell-engine-sim"), "--port", "0", "--fixture", fixture,
             *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []  # (time, text)
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        _, first = self.wait_for(lambda line: line.startswith("listening on "), 0, timeout=10)
        self.address = first.split()[-1]
        self.write_lock = threading.Lock()

    def _read(self):
        for line in self.process.stdout:
            now = time.monotonic()
            with self.changed:
                self.lines.append((now, line.rstrip("\n")))
                self.changed.notify_all()
        with self.changed:
            self.lines.append((time.monotonic(), None))  # end of output
            self.changed.notify_all()

    def mark(self):
        """The index of the next line to come."""
        with self.changed:
            return len(self.lines)

    def wait_for(self, matches, start, timeout):
        """(index, text) of the first line from `start` on that `matches`; raises on timeout."""
        deadline = time.monotonic() + timeout
        with self.changed:
            index = start
            while True:
                while index < len(self.lines):
                    text = self.lines[index][1]
                    if text is None:
                        raise RuntimeError("the simulator ended")
                    if matches(text):
                        return index, text
                    index += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no matching simulator line in time")
                self.changed.wait(left)

    def line_time(self, index):
        with self.changed:
            return self.lines[index][0]

    def lines_from(self, start):
        with self.changed:
            return list(self.lines[start:])

    def control(self, line):
        with self.write_lock:
            self.process.stdin.write(line + "\n")
            self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def fadewell_environment(scratch, bus, engine_address):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "FADEWELL_UPDATE_URL"):
        env.pop(name, None)
    env.update({
        "HOME": scratch.home,
        "XDG_CONFIG_HOME": scratch.config,
        "XDG_RUNTIME_DIR": scratch.path,  # no sound server to be found there
        "FADEWELL_ENGINE_ADDRESS": engine_address,
        "DBUS_SESSION_BUS_ADDRESS": bus.address if bus else "disabled:",
        "QT_QPA_PLATFORM": "offscreen",
    })
    return env


def start_fadewell(bin_dir, env, stdout):
    return subprocess.Popen([os.path.join(bin_dir, "fadewell"), "--headless"], env=env,
                            stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.STDOUT)


def stop(process, timeout=10):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class LineWatcher:
    """Reads a child's output on a thread; waits for a line containing a text."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        self.seen = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return False
            if line is None:
                return False
            if text in line:
                return True
