#!/usr/bin/python3
"""R1, engine restarts: the simulator restarts COUNT times (each time down for a random 0-5 s)
while it streams monitor-level reports; Fadewell must reconnect and discover the device again
every time. Prints how many restarts it recovered from, the time from the engine listening again
to Fadewell's last subscription (p50/p99/max), and the most connections ever open at once.

    engine_restarts.py [--count 200] [--max-downtime 5] [--bin build/bin] [--seed N]
"""

import argparse
import random
import re
import sys
import threading
import time

import harness

RECV = re.compile(r"^recv (\d+) (.*)$")
CONNECTED = re.compile(r"^client (\d+) connected")
CLOSED = re.compile(r"^client (\d+) closed")


def subscriptions_of(lines, client):
    return {m.group(2) for _, text in lines if text and (m := RECV.match(text))
            and m.group(1) == client and m.group(2).startswith("subscribe ")}


def max_open_connections(lines):
    open_now, most = set(), 0
    for _, text in lines:
        if text is None:
            continue
        if m := CONNECTED.match(text):
            open_now.add(m.group(1))
        elif m := CLOSED.match(text):
            open_now.discard(m.group(1))
        elif text.startswith("listening on "):
            open_now.clear()  # a restart closes every client
        most = max(most, len(open_now))
    return most


def wait_for_discovery(sim, start, client, expected, timeout):
    """The time of the frame that completed `expected` for `client`, or None."""
    deadline = time.monotonic() + timeout
    seen = set()
    index = start
    while time.monotonic() < deadline:
        try:
            index, text = sim.wait_for(
                lambda t: bool((m := RECV.match(t)) and m.group(1) == client
                               and m.group(2).startswith("subscribe ")),
                index, deadline - time.monotonic())
        except TimeoutError:
            return None
        seen.add(RECV.match(text).group(2))
        if expected <= seen:
            return sim.line_time(index)
        index += 1
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--max-downtime", type=float, default=5.0)
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--json", help="write the figures to this file")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    scratch = harness.Scratch("r1")
    bus = harness.SessionBus()
    sim = harness.Simulator(args.bin)
    log = open(f"{scratch.path}/fadewell.log", "wb")
    fadewell = harness.start_fadewell(args.bin, harness.fadewell_environment(scratch, bus, sim.address), log)
    stop_stream = threading.Event()
    recoveries, failures = [], 0
    try:
        # The first discovery tells which subscriptions a complete one makes: wait until they
        # stop coming.
        index, text = sim.wait_for(lambda t: bool(CONNECTED.match(t)), 0, timeout=30)
        client = CONNECTED.match(text).group(1)
        expected, quiet = set(), 0
        while quiet < 3 or not expected:
            time.sleep(1)
            now = subscriptions_of(sim.lines_from(0), client)
            quiet = quiet + 1 if now == expected else 0
            expected = now
        if not expected:
            raise RuntimeError("Fadewell subscribed to nothing")
        print(f"a complete discovery makes {len(expected)} subscriptions", flush=True)

        def stream():  # value reports all the time, as a moving level would make them
            while not stop_stream.wait(0.1):
                sim.control(f"set /devices/0/outputs/4/CRMonitorLevel/value {rng.uniform(-60, 0):.1f}")
        threading.Thread(target=stream, daemon=True).start()

        for n in range(1, args.count + 1):
            downtime = rng.uniform(0, args.max_downtime)
            start = sim.mark()
            sim.control(f"restart {downtime:.3f}")
            listen_index, _ = sim.wait_for(lambda t: t.startswith("listening on "), start, timeout=30)
            listening = sim.line_time(listen_index)
            try:
                index, text = sim.wait_for(lambda t: bool(CONNECTED.match(t)), listen_index, timeout=30)
                client = CONNECTED.match(text).group(1)
                done = wait_for_discovery(sim, index, client, expected, timeout=30)
            except TimeoutError:
                done = None
            if done is None:
                failures += 1
                print(f"restart {n}: down {downtime:.2f} s, NOT recovered within 30 s", flush=True)
            else:
                recoveries.append(done - listening)
                print(f"restart {n}: down {downtime:.2f} s, recovered {done - listening:.3f} s "
                      "after the engine listened", flush=True)
            time.sleep(rng.uniform(0.2, 1.0))  # some value reports on the fresh connection
        most = max_open_connections(sim.lines_from(0))
    finally:
        stop_stream.set()
        harness.stop(fadewell)
        sim.close()
        bus.close()
        log.close()
        scratch.close()

    p = lambda q: harness.percentile(recoveries, q)
    result = {
        "run": "R1 engine restarts",
        "recovered": len(recoveries), "count": args.count,
        "p50_s": round(p(0.50), 3), "p99_s": round(p(0.99), 3),
        "max_s": round(max(recoveries, default=0.0), 3),
        "max_connections": most,
        "pass": failures == 0 and most <= 1 and max(recoveries, default=0.0) <= 3.5,
    }
    print(f"\nR1: recovered {len(recoveries)}/{args.count}; listening -> last subscription "
          f"p50 {result['p50_s']} s, p99 {result['p99_s']} s, max {result['max_s']} s; "
          f"at most {most} connection(s) open at once")
    harness.write_result(args.json, result)
    return 0 if result["pass"] else 1


if __name__ == "__main__":
    sys.exit(main())
