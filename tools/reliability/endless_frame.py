#!/usr/bin/python3
"""R3, endless frame: an engine sends 1 GiB without a terminator, then one valid message.
Prints how much Fadewell's resident memory grew (at its peak and at the end) and whether the
valid message was handled.

    endless_frame.py [--gib 1] [--bin build/bin]
"""

import argparse
import socket
import subprocess
import sys
import threading
import time

import harness

MARKER = "endless-frame-check"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gib", type=float, default=1.0)
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--json", help="write the figures to this file")
    args = parser.parse_args()

    scratch = harness.Scratch("r3")
    bus = harness.SessionBus()
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    address = "127.0.0.1:%d" % server.getsockname()[1]
    fadewell = harness.start_fadewell(args.bin, harness.fadewell_environment(scratch, bus, address),
                                      subprocess.PIPE)
    output = harness.LineWatcher(fadewell.stdout)
    peak = [0]
    sampling = threading.Event()
    try:
        server.settimeout(30)
        engine, _ = server.accept()
        # What Fadewell sends is read and ignored; this engine only talks.
        threading.Thread(target=lambda: [None for _ in iter(lambda: engine.recv(65536), b"")],
                         daemon=True).start()
        if not output.wait_for("Connected to server", 30):
            raise RuntimeError("Fadewell did not connect")
        time.sleep(2)  # let start-up allocations settle
        baseline = harness.rss_kb(fadewell.pid)
        peak[0] = baseline

        def sample():
            while not sampling.wait(0.02):
                if (now := harness.rss_kb(fadewell.pid)) is not None:
                    peak[0] = max(peak[0], now)
        threading.Thread(target=sample, daemon=True).start()

        chunk = b"x" * (1 << 20)
        total = int(args.gib * (1 << 30))
        started = time.monotonic()
        sent = 0
        while sent < total:
            engine.sendall(chunk[: min(len(chunk), total - sent)])
            sent += min(len(chunk), total - sent)
        message = '{"path": "/Version", "data": {"type": "string", "value": "%s"}}' % MARKER
        engine.sendall(b"\0" + message.encode() + b"\0")
        handled = output.wait_for(MARKER, 120)
        took = time.monotonic() - started
        time.sleep(1)
        sampling.set()
        final = harness.rss_kb(fadewell.pid)
        engine.close()
    finally:
        sampling.set()
        harness.stop(fadewell)
        server.close()
        bus.close()
        scratch.close()

    growth_mb = (peak[0] - baseline) / 1024
    result = {
        "run": "R3 endless frame", "gib": args.gib, "handled": handled,
        "baseline_mb": round(baseline / 1024, 1), "peak_growth_mb": round(growth_mb, 1),
        "final_growth_mb": round((final - baseline) / 1024, 1), "seconds": round(took, 1),
        "pass": handled and growth_mb < 20,
    }
    print(f"R3: {args.gib:g} GiB without a terminator in {took:.1f} s; RSS {baseline / 1024:.1f} MB "
          f"before, peak growth {growth_mb:.1f} MB, {result['final_growth_mb']} MB after; "
          f"the valid message that followed was {'handled' if handled else 'NOT handled'}")
    harness.write_result(args.json, result)
    return 0 if result["pass"] else 1


if __name__ == "__main__":
    sys.exit(main())
