#!/usr/bin/python3
"""R4, crash during writes: Fadewell is killed with SIGKILL at a random moment while scripted
changes (fadewell-ctl increment, osd, preset) are being stored, COUNT times. After each kill the
settings file must load (no copy kept aside as unreadable), every changed key must hold its last
or its previous value, and every other key its old one.

    crash_writes.py [--count 1000] [--bin build/bin] [--seed N]
"""

import argparse
import base64
import glob
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time

import harness

INCREMENTS = {"small": 1 / 54, "medium": 2 / 81, "large": 1 / 27}


def read_store(path, device_key):
    """The values this run changes, as the settings file holds them: key -> value."""
    with open(path) as f:
        document = json.load(f)
    values = {}
    if "VolumeIncrement" in document:
        values["increment"] = document["VolumeIncrement"]["value"]
    if "onScreenVolumeDisplay" in document:
        values["osd"] = document["onScreenVolumeDisplay"]["value"]
    if device_key in document:
        saved = json.loads(base64.b64decode(document[device_key]["value"]))
        values["default"] = saved.get("defaultVolume")
        values["secondary"] = saved.get("secondaryVolume")
    return values, document


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and abs(a - b) < 1e-6
    return a == b


def random_change(rng):
    """(key, value, fadewell-ctl arguments)."""
    kind = rng.choice(["increment", "osd", "default", "secondary"])
    if kind == "increment":
        name = rng.choice(list(INCREMENTS))
        return "increment", INCREMENTS[name], ["increment", name]
    if kind == "osd":
        on = rng.random() < 0.5
        return "osd", on, ["osd", "on" if on else "off"]
    level = float(rng.randint(-96, 0))
    return kind, level, ["preset", kind, str(int(level))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--json", help="write the figures to this file")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    scratch = harness.Scratch("r4")
    bus = harness.SessionBus()
    sim = harness.Simulator(args.bin)
    env = harness.fadewell_environment(scratch, bus, sim.address)
    ctl_env = dict(env)
    ctl = os.path.join(args.bin, "fadewell-ctl")
    device_key = None
    passed, failures, writes, in_flight_kills = 0, [], 0, 0

    def start():
        process = harness.start_fadewell(args.bin, env, subprocess.PIPE)
        watcher = harness.LineWatcher(process.stdout)
        if not watcher.wait_for("Got all Devices!", 30):
            raise RuntimeError("Fadewell did not discover the device")
        return process

    def run_ctl(arguments):
        return subprocess.run([ctl, *arguments], env=ctl_env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=30).returncode

    try:
        fadewell = start()
        status = json.loads(subprocess.run([ctl, "status"], env=ctl_env, stdout=subprocess.PIPE,
                                           check=True).stdout)
        selected = status.get("selectedDevice") or {}
        device_key = str(selected["hardwareId"]) if "hardwareId" in selected else None
        # A known value for every key first.
        known = {}
        setup_started = time.monotonic()
        for key, value, arguments in [("increment", INCREMENTS["large"], ["increment", "large"]),
                                      ("osd", True, ["osd", "on"]),
                                      ("default", -20.0, ["preset", "default", "-20"]),
                                      ("secondary", -37.0, ["preset", "secondary", "-37"])]:
            if run_ctl(arguments) != 0:
                raise RuntimeError("fadewell-ctl " + " ".join(arguments) + " failed")
            known[key] = value
        ctl_seconds = (time.monotonic() - setup_started) / 4  # one fadewell-ctl call
        if device_key is None:  # find the per-device record by its shape
            with open(scratch.settings_file) as f:
                document = json.load(f)
            device_key = next(k for k, v in document.items()
                              if isinstance(v, dict) and v.get("type") == "data")

        for n in range(1, args.count + 1):
            issued = []  # (time, key, value) of each change started this round
            finished = []  # when each of them returned
            changes = [random_change(rng) for _ in range(rng.randint(1, 5))]
            done = threading.Event()

            def issue():
                nonlocal writes
                for key, value, arguments in changes:
                    if done.is_set():
                        return
                    issued.append((time.monotonic(), key, value))
                    writes += 1
                    run_ctl(arguments)
                    finished.append(time.monotonic())
                done.set()
            worker = threading.Thread(target=issue)
            worker.start()
            # A kill somewhere inside the sequence (each fadewell-ctl call takes a while).
            time.sleep(rng.uniform(0, ctl_seconds * len(changes)))
            killed_at = time.monotonic()
            fadewell.send_signal(signal.SIGKILL)
            fadewell.wait()
            done.set()
            worker.join()
            # Whether a change was on its way (started, not yet answered) at the kill.
            if any(started < killed_at and (i >= len(finished) or finished[i] > killed_at)
                   for i, (started, _, _) in enumerate(issued)):
                in_flight_kills += 1

            problems = []
            aside = glob.glob(scratch.settings_file + ".corrupt-*")
            try:
                stored, _ = read_store(scratch.settings_file, device_key)
            except (OSError, ValueError) as error:
                stored = {}
                problems.append(f"the file does not load: {error}")
            if aside:
                problems.append("the file was kept aside as unreadable")
            for key in known:
                allowed = [known[key]] + [v for t, k, v in issued if k == key and t < killed_at]
                allowed = allowed[-2:]  # the last value, or the one before it
                if not any(same(stored.get(key), value) for value in allowed):
                    problems.append(f"{key} is {stored.get(key)!r}, expected one of {allowed!r}")
            if problems:
                failures.append((n, problems))
                print(f"kill {n}: " + "; ".join(problems), flush=True)
            else:
                passed += 1
            known.update({k: stored[k] for k in known if k in stored})
            if n % 50 == 0:
                print(f"{n} kills, {passed} clean", flush=True)
            fadewell = start()
        harness.stop(fadewell)
    finally:
        sim.close()
        bus.close()
        scratch.close()

    result = {"run": "R4 crash during writes", "clean": passed, "count": args.count,
              "writes": writes, "in_flight_kills": in_flight_kills, "pass": passed == args.count}
    print(f"\nR4: {passed}/{args.count} kills left a store with the last or previous value of "
          f"every key ({writes} changes issued; {in_flight_kills} kills came while a change was "
          "on its way)")
    harness.write_result(args.json, result)
    return 0 if result["pass"] else 1


if __name__ == "__main__":
    sys.exit(main())
