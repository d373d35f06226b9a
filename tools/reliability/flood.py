#!/usr/bin/python3
"""R6, flood: the simulator sends RATE monitor-level reports per second for SECONDS seconds into
Fadewell's receiving path (fadewell-flood-probe: the engine link, dispatcher and model on Qt's
main queue, as in the application). Prints the reports sent, received and handled, the time
work waited on the main queue (p50/p99/max) and resident memory.

    flood.py [--rate 100000] [--seconds 60] [--bin build/bin]
"""

import argparse
import json
import os
import subprocess
import sys
import threading
import time

import harness


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rate", type=int, default=100000)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--json", help="write the figures to this file")
    args = parser.parse_args()

    sim = harness.Simulator(args.bin)
    probe = subprocess.Popen([os.path.join(args.bin, "fadewell-flood-probe"), "--engine", sim.address],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, bufsize=1)
    reports = []
    ready = threading.Event()
    arrived = threading.Condition()

    def read():
        for line in probe.stderr:
            line = line.strip()
            if line == "ready":
                ready.set()
            elif line.startswith("{"):
                with arrived:
                    reports.append(json.loads(line))
                    arrived.notify_all()
    threading.Thread(target=read, daemon=True).start()

    def report():
        with arrived:
            before = len(reports)
            probe.stdin.write("report\n")
            probe.stdin.flush()
            arrived.wait_for(lambda: len(reports) > before, timeout=60)
            return reports[-1]

    peak_rss = 0
    try:
        if not ready.wait(30):
            raise RuntimeError("the probe did not finish discovery")
        time.sleep(1)
        probe.stdin.write("reset\n")
        probe.stdin.flush()
        baseline = report()

        # Batches ten times a second, on a fixed schedule.
        batch = args.rate // 10
        batches = int(args.seconds * 10)
        started = time.monotonic()
        for n in range(batches):
            sim.control(f"flood {batch}")
            if n % 5 == 0:
                peak_rss = max(peak_rss, harness.rss_kb(probe.pid) or 0)
            delay = started + (n + 1) / 10 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        sent = batch * batches
        # Wait until everything sent has been received and handled (or it stops moving).
        last, still = None, 0
        while still < 10:
            figures = report()
            peak_rss = max(peak_rss, harness.rss_kb(probe.pid) or 0)
            if figures["levelReports"] >= sent and figures["handled"] >= figures["received"]:
                break
            still = still + 1 if figures == last else 0
            last = figures
            time.sleep(0.5)
        took = time.monotonic() - started
        final = report()
        probe.stdin.write("quit\n")
        probe.stdin.flush()
        probe.wait(timeout=30)
    finally:
        if probe.poll() is None:
            probe.kill()
        sim.close()

    result = {
        "run": "R6 flood", "rate": args.rate, "seconds": args.seconds, "sent": sent,
        "received": final["levelReports"], "handled": final["handled"],
        "p50_ms": final["p50_us"] / 1000, "p99_ms": final["p99_us"] / 1000,
        "max_ms": final["max_us"] / 1000, "rss_mb": round(final["rss_kb"] / 1024, 1),
        "peak_rss_mb": round(max(peak_rss, final["peak_rss_kb"]) / 1024, 1),
        "baseline_rss_mb": round(baseline["rss_kb"] / 1024, 1), "took_s": round(took, 1),
    }
    # Kept up: everything was through within a little of the flood's own length.
    result["throughput_per_s"] = int(result["received"] / took) if took > 0 else 0
    result["kept_up"] = took <= args.seconds * 1.1 + 2
    result["pass"] = result["received"] == sent and result["p99_ms"] < 50 and result["kept_up"]
    print(f"R6: {sent} reports sent in {args.seconds:g} s ({args.rate}/s), {result['received']} "
          f"received whole, {result['handled']} main-queue items handled (all done after "
          f"{took:.1f} s, {result['throughput_per_s']}/s); main-queue wait p50 "
          f"{result['p50_ms']} ms, p99 {result['p99_ms']} ms, max {result['max_ms']} ms; RSS {result['baseline_rss_mb']} MB before, peak "
          f"{result['peak_rss_mb']} MB, {result['rss_mb']} MB at the end")
    harness.write_result(args.json, result)
    return 0 if result["pass"] else 1


if __name__ == "__main__":
    sys.exit(main())
