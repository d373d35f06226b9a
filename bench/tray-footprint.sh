#!/usr/bin/env bash
# Footprint of Fadewell's tray against the generic PulseAudio tray mixers that are installed
# (pasystray, volumeicon, pnmixer), one after another under one private Xvfb + trayer + private
# PulseAudio, with Fadewell connected to the engine simulator. For each program it prints:
#   docked ms   time from start to its icon docked in the tray
#   RSS MB      resident memory 5 s after the start
#   CPU ticks   user+system clock ticks over IDLE seconds of idleness (default 30)
#   wakeups     context switches of all its threads over the same time
# A benchmark, not a test: the figures depend on the machine.
#
#   bench/tray-footprint.sh [BUILD_DIR]      (default build; IDLE=30 in the environment)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
idle=${IDLE:-30}
work=$(mktemp -d /tmp/fadewell-footprint.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb trayer xwininfo dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 2; }
done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# One display, one session bus, one sound server, one engine simulator for every program.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
dbus-daemon --session --nofork --address="unix:path=$work/bus" 2>/dev/null &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.05; done
if pulse_env=$(scripts/start-private-pulseaudio.sh "$work/pulse" 2>/dev/null); then
    eval "$pulse_env"
    pids+=("$FADEWELL_PULSEAUDIO_PID")
fi
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"

"$build/bin/fadewell-engine-sim" --port 0 --fixture tools/engine-sim/fixtures/apollo-twin-x.json \
    >"$work/sim.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 200); do grep -q '^listening on ' "$work/sim.log" 2>/dev/null && break; sleep 0.05; done
export FADEWELL_ENGINE_ADDRESS=$(awk '/^listening on / {print $3; exit}' "$work/sim.log")

trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
       --transparent false --tint 0xffffff >/dev/null 2>&1 &
pids+=($!)
tray=""
for _ in $(seq 200); do
    tray=$(xwininfo -root -tree 2>/dev/null | awk '/"panel"/ {print $1; exit}')
    [ -n "$tray" ] && break
    sleep 0.05
done
[ -n "$tray" ] || { echo "trayer did not start" >&2; exit 1; }

icons() { xwininfo -tree -id "$tray" 2>/dev/null | grep -c '^ *0x' || true; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# Context switches per thread, "tid count" lines; threads that end or start in between are left
# out of the difference (a sum over all threads would drop when one ends).
switches() {
    for status in /proc/"$1"/task/*/status; do
        awk -v tid="$(basename "$(dirname "$status")")" \
            '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print tid, s + 0}' \
            "$status" 2>/dev/null || true
    done
}
switch_delta() {
    awk 'NR == FNR {before[$1] = $2; next} ($1 in before) {d += $2 - before[$1]} END {print d + 0}' \
        "$1" "$2"
}

printf '%-12s %10s %8s %10s %9s\n' program "docked ms" "RSS MB" "CPU ticks" wakeups
measure() {
    local name=$1; shift
    local before start pid docked="-" rss ticks0
    before=$(icons)
    start=$(now_ms)
    "$@" >"$work/$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 2000); do
        if [ "$(icons)" -gt "$before" ]; then docked=$(( $(now_ms) - start )); break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.002
    done
    sleep $(( 5 - ( $(now_ms) - start ) / 1000 > 0 ? 5 - ( $(now_ms) - start ) / 1000 : 0 ))
    if ! kill -0 "$pid" 2>/dev/null; then
        printf '%-12s %10s %8s %10s %9s  (exited: %s)\n' "$name" "$docked" - - - \
            "$(tail -n 1 "$work/$name.log")"
        return
    fi
    rss=$(awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")
    ticks0=$(ticks "$pid"); switches "$pid" >"$work/switches0"
    sleep "$idle"
    switches "$pid" >"$work/switches1"
    printf '%-12s %10s %8s %10s %9s\n' "$name" "$docked" "$rss" \
        $(( $(ticks "$pid") - ticks0 )) "$(switch_delta "$work/switches0" "$work/switches1")"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # Wait for its icon to leave the tray before the next program starts.
    for _ in $(seq 200); do [ "$(icons)" -le "$before" ] && break; sleep 0.01; done
}

if [ -x "$build/bin/fadewell" ]; then
    measure fadewell "$build/bin/fadewell"
else
    echo "fadewell: not built ($build/bin/fadewell)"
fi
for program in pasystray volumeicon pnmixer; do
    if command -v "$program" >/dev/null; then measure "$program" "$program"; fi
done
