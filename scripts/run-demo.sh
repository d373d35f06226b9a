#!/usr/bin/env bash
# Runs Fadewell headless. When no mixer engine listens on 127.0.0.1:4710, the bundled engine
# simulator stands in for it on a free port. Installs what is missing and builds first.
#
#   scripts/run-demo.sh [FIXTURE]   FIXTURE: a file name in tools/engine-sim/fixtures without
#                                   ".json" (default apollo-twin-x)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
fixture=${1:-apollo-twin-x}

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build --target fadewell fadewell-ctl fadewell-engine-sim -j "$(nproc)"

demo=/tmp/fadewell-demo
mkdir -p "$demo"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A session bus for the scripting service, unless the desktop already has one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    rm -f "$demo/bus"
    dbus-daemon --session --nofork --address="unix:path=$demo/bus" 2>"$demo/dbus.log" &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$demo/bus"
    for _ in $(seq 50); do [ -S "$demo/bus" ] && break; sleep 0.1; done
fi

if (exec 3<>/dev/tcp/127.0.0.1/4710) 2>/dev/null; then
    echo "== A mixer engine is listening on 127.0.0.1:4710; Fadewell will use it."
    unset FADEWELL_ENGINE_ADDRESS
else
    fixture_file="$root/tools/engine-sim/fixtures/$fixture.json"
    [ -f "$fixture_file" ] || { echo "No fixture $fixture_file" >&2; exit 2; }
    coproc SIM { exec build/bin/fadewell-engine-sim --port 0 --fixture "$fixture_file" \
                      --record "$demo/engine-frames.txt"; }
    pids+=("$SIM_PID")
    read -r first <&"${SIM[0]}"
    address=${first##* }
    # Keep draining the simulator's output into a file so it never blocks.
    cat <&"${SIM[0]}" >"$demo/engine-sim.log" &
    pids+=($!)
    export FADEWELL_ENGINE_ADDRESS=$address
    echo "== No mixer engine on 127.0.0.1:4710: the engine simulator ($fixture) listens on $address"
    echo "   (its log: $demo/engine-sim.log; frames it received: $demo/engine-frames.txt)"
fi

echo "== Starting: build/bin/fadewell --headless"
build/bin/fadewell --headless &
fadewell_pid=$!
pids+=("$fadewell_pid")

ctl() { build/bin/fadewell-ctl "$@"; }
for _ in $(seq 100); do
    if ctl status 2>/dev/null | grep -q '"selectedDevice":{'; then break; fi
    sleep 0.1
done
sleep 0.5
echo
echo "== fadewell-ctl status:"
ctl status | python3 -m json.tool || true
echo
echo "== Fadewell runs until Ctrl-C. From another terminal:"
echo "   DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS $root/build/bin/fadewell-ctl status"
wait "$fadewell_pid"
