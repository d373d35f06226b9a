#!/usr/bin/env bash
# Runs Fadewell: its tray icon when a display is available, headless otherwise. When no mixer
# engine listens on 127.0.0.1:4710, the bundled engine simulator stands in for it on a free port.
# Installs what is missing and builds first.
#
#   scripts/run-demo.sh [--xvfb] [FIXTURE]
#     FIXTURE  a file name in tools/engine-sim/fixtures without ".json" (default apollo-twin-x)
#     --xvfb   on a machine without a display: run the desktop Fadewell on a private X server
#              with a tray (trayer), open its popover, change the volume, and write pictures of
#              the tray, the popover and the overlay to build/screenshots/demo-*.png
#
# FADEWELL_DEMO_BIN=DIR uses the programs already built in DIR (nothing is installed or built);
# FADEWELL_DEMO_DIR=DIR keeps the demo's files there instead of /tmp/fadewell-demo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
xvfb=false
if [ "${1:-}" = "--xvfb" ]; then xvfb=true; shift; fi
fixture=${1:-apollo-twin-x}

if [ -n "${FADEWELL_DEMO_BIN:-}" ]; then
    bin=$FADEWELL_DEMO_BIN
else
    scripts/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build --target fadewell fadewell-ctl fadewell-engine-sim -j "$(nproc)"
    bin=$root/build/bin
fi

demo=${FADEWELL_DEMO_DIR:-/tmp/fadewell-demo}
mkdir -p "$demo"
pids=()
cleanup() {
    trap - INT TERM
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

# A sound server, so Fadewell has a default output to route the volume keys by. Without one, a
# private PulseAudio whose default output is a sink named like the interface stands in, so volume
# steps reach the (simulated) interface.
if pactl info >/dev/null 2>&1; then
    echo "== A sound server answers; Fadewell routes volume keys by its default output."
elif pulse_env=$(scripts/start-private-pulseaudio.sh "$demo/pulse"); then
    eval "$pulse_env"
    pids+=("$FADEWELL_PULSEAUDIO_PID")
    echo "== No sound server: a private PulseAudio runs for the demo (PULSE_SERVER=$PULSE_SERVER)."
    echo "   Its default output is \"Universal Audio Thunderbolt\", so volume steps go to the interface."
else
    echo "== No sound server, and a private one could not be started: volume steps will be"
    echo "   handed to the system (logged) instead of reaching the interface."
fi

if (exec 3<>/dev/tcp/127.0.0.1/4710) 2>/dev/null; then
    echo "== A mixer engine is listening on 127.0.0.1:4710; Fadewell will use it."
    unset FADEWELL_ENGINE_ADDRESS
else
    fixture_file="$root/tools/engine-sim/fixtures/$fixture.json"
    [ -f "$fixture_file" ] || { echo "No fixture $fixture_file" >&2; exit 2; }
    # The simulator logs straight to a file (a pipe that nobody drains would stop it), and reads
    # its control lines from a FIFO (opened read-write, so it never sees an end of input).
    rm -f "$demo/engine-control" "$demo/engine-sim.log"
    mkfifo "$demo/engine-control"
    "$bin/fadewell-engine-sim" --port 0 --fixture "$fixture_file" \
        --record "$demo/engine-frames.txt" <>"$demo/engine-control" >"$demo/engine-sim.log" 2>&1 &
    pids+=($!)
    first=
    for _ in $(seq 100); do
        first=$(head -n 1 "$demo/engine-sim.log" 2>/dev/null || true)
        [[ "$first" == "listening on "* ]] && break
        sleep 0.1
    done
    [[ "$first" == "listening on "* ]] || { echo "The engine simulator did not start:" >&2;
                                          cat "$demo/engine-sim.log" >&2; exit 1; }
    address=${first##* }
    export FADEWELL_ENGINE_ADDRESS=$address
    echo "== No mixer engine on 127.0.0.1:4710: the engine simulator ($fixture) listens on $address"
    echo "   (its log: $demo/engine-sim.log; frames it received: $demo/engine-frames.txt;"
    echo "   control lines such as \"talkback\": echo talkback > $demo/engine-control)"
fi

# A private X server with a tray, for a machine without a display.
if $xvfb; then
    rm -f "$demo/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$demo/display" 2>"$demo/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$demo/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(cat "$demo/display")"
    unset WAYLAND_DISPLAY
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
           --transparent false --tint 0xdddddd >"$demo/trayer.log" 2>&1 &
    pids+=($!)
    echo "== A private X server ($DISPLAY) with a tray (trayer) runs for the demo."
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    mode=()
    echo "== Starting: $bin/fadewell (its icon is in the tray; click it for the popover)"
else
    mode=(--headless)
    echo "== No display: starting $bin/fadewell --headless (try: scripts/run-demo.sh --xvfb)"
fi
"$bin/fadewell" "${mode[@]}" &
fadewell_pid=$!
pids+=("$fadewell_pid")

ctl() { "$bin/fadewell-ctl" "$@"; }
for _ in $(seq 100); do
    if ctl status 2>/dev/null | grep -q '"selectedDevice":{'; then break; fi
    sleep 0.1
done
sleep 0.5
echo
echo "== fadewell-ctl status:"
ctl status | python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin), indent=2, ensure_ascii=False))' || true

# Pictures of what a desktop user sees: the icon, the popover open under it, the overlay.
if $xvfb; then
    shots=build/screenshots
    mkdir -p "$shots"
    panel=$(xwininfo -root -tree | awk '/"panel"/ {print $1; exit}')
    icon=$(xwininfo -tree -id "$panel" | awk '$1 ~ /^0x/ && $0 !~ /1x1\+/ {print $1}' | tail -n 1)
    import -window root "$shots/demo-desktop.png"
    [ -n "$icon" ] && import -window "$icon" "$shots/demo-tray-icon.png"
    if [ -n "$icon" ]; then
        eval "$(xwininfo -id "$icon" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}')"
        xdotool mousemove $((x + 12)) $((y + 12)) click 1
        sleep 0.7
        import -window root "$shots/demo-popover.png"
        xdotool key Escape
    fi
    ctl increase volume >/dev/null
    sleep 0.2
    import -window root "$shots/demo-overlay.png"
    echo "== Pictures of the tray, the popover and the overlay: $root/$shots/demo-*.png"
fi
echo
echo "== Fadewell runs until Ctrl-C. From another terminal:"
echo "   DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS $bin/fadewell-ctl status"
echo "   DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS $bin/fadewell-ctl increase volume"
wait "$fadewell_pid"
