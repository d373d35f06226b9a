#!/usr/bin/env bash
# The reliability runs, one after the other, and one table of their figures at the end. They are
# not tests: each takes minutes and prints measurements.
#
#   scripts/reliability.sh            the full runs (about 45 minutes on a small machine)
#   scripts/reliability.sh --short    shorter versions of the same runs (a few minutes)
#
# R1 engine restarts   tools/reliability/engine_restarts.py   200 restarts, 0-5 s down each
# R3 endless frame     tools/reliability/endless_frame.py     1 GiB without a terminator
# R4 crash in writes   tools/reliability/crash_writes.py      1000 kills during settings writes
# R6 flood             tools/reliability/flood.py             100 000 level reports/s for 60 s
#
# They use the debug build in build/ (FADEWELL_BIN_DIR to use another) and build what they need.
set -euo pipefail
cd "$(dirname "$0")/.."

short=
if [ "${1:-}" = "--short" ]; then short=1; fi
bin=${FADEWELL_BIN_DIR:-build/bin}

if [ -z "${FADEWELL_BIN_DIR:-}" ]; then
    cmake --preset debug >/dev/null
    cmake --build build -j "$(nproc)" --target fadewell fadewell-ctl fadewell-engine-sim \
        fadewell-flood-probe
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
status=0
run() {
    local name=$1
    shift
    echo "=== $name"
    if ! /usr/bin/python3 "$@" --bin "$bin" --json "$results/$name.json"; then
        status=1
    fi
}
if [ -n "$short" ]; then
    run r1 tools/reliability/engine_restarts.py --count 20
    run r3 tools/reliability/endless_frame.py --gib 1
    run r4 tools/reliability/crash_writes.py --count 100
    run r6 tools/reliability/flood.py --seconds 10
else
    run r1 tools/reliability/engine_restarts.py --count 200
    run r3 tools/reliability/endless_frame.py --gib 1
    run r4 tools/reliability/crash_writes.py --count 1000
    run r6 tools/reliability/flood.py --seconds 60
fi

/usr/bin/python3 - "$results" <<'PY'
import json, os, sys
folder = sys.argv[1]
def load(name):
    path = os.path.join(folder, name + ".json")
    return json.load(open(path)) if os.path.exists(path) else None
rows = []
r = load("r1")
rows.append(("R1 engine restarts", "recovery <= 3.5 s, one connection",
             r and f"{r['recovered']}/{r['count']} recovered; listen->last subscription p50 {r['p50_s']} s, "
                   f"p99 {r['p99_s']} s, max {r['max_s']} s; max {r['max_connections']} connection", r))
r = load("r3")
rows.append(("R3 endless frame", "growth < 20 MB, message handled",
             r and f"{r['gib']:g} GiB: RSS peak growth {r['peak_growth_mb']} MB, after {r['final_growth_mb']} MB; "
                   f"message {'handled' if r['handled'] else 'NOT handled'}", r))
r = load("r4")
rows.append(("R4 crash during writes", "every kill clean",
             r and f"{r['clean']}/{r['count']} kills clean ({r['writes']} changes, "
                   f"{r['in_flight_kills']} kills with a change on its way)", r))
r = load("r6")
rows.append(("R6 flood", "nothing dropped, p99 < 50 ms",
             r and f"{r['sent']} sent, {r['received']} received, {r['handled']} handled, all through after "
                   f"{r['took_s']} s ({r.get('throughput_per_s', '?')}/s); queue wait p50 "
                   f"{r['p50_ms']} ms, p99 {r['p99_ms']} ms, max {r['max_ms']} ms; RSS peak {r['peak_rss_mb']} MB", r))
print()
print(f"| {'Run':<22} | {'Goal':<34} | {'Result':<6} | Figures")
print(f"|{'-' * 24}|{'-' * 36}|{'-' * 8}|{'-' * 60}")
for name, goal, figures, r in rows:
    verdict = "-" if r is None else ("pass" if r["pass"] else "FAIL")
    print(f"| {name:<22} | {goal:<34} | {verdict:<6} | {figures or 'did not finish'}")
PY
exit $status
