#!/usr/bin/env bash
# Starts a private PulseAudio server for a machine without a sound server (containers, CI), so
# Fadewell has output devices to look at. Its default output is a null sink named "ua" that
# looks like the interface; a second null sink stands for the computer's own speakers.
#
#   scripts/start-private-pulseaudio.sh DIR [SINK=DESCRIPTION ...]
#
# DIR holds the server's socket, script, log and home. Each SINK=DESCRIPTION adds a null sink
# (the first becomes the default); without any, the two above. Prints the environment for the
# server's clients and its pid as shell assignments, to be used with eval:
#
#   pactl info >/dev/null 2>&1 || eval "$(scripts/start-private-pulseaudio.sh /tmp/x/pulse)"
#   ...
#   kill "$FADEWELL_PULSEAUDIO_PID"
#
# The server keeps running after this script ends (it never exits when idle); stop it by pid.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 DIR [SINK=DESCRIPTION ...]" >&2
    exit 2
fi
if [[ "$1" =~ [[:space:]] ]]; then
    # A server address is one word of PULSE_SERVER's space-separated list.
    echo "DIR must not contain white space: $1" >&2
    exit 2
fi
mkdir -p "$1"
dir=$(cd "$1" && pwd)
shift
sinks=("$@")
if [ ${#sinks[@]} -eq 0 ]; then
    sinks=("ua=Universal Audio Thunderbolt" "speakers=Built-in Speakers")
fi

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    echo "pulseaudio and pactl are needed (Debian: pulseaudio pulseaudio-utils)" >&2
    exit 1
fi

runtime="$dir/runtime"
mkdir -p "$runtime" "$dir/home"
chmod 700 "$runtime"
rm -f "$runtime/native" "$runtime/pid"

script="$dir/server.pa"
{
    echo "load-module module-native-protocol-unix auth-anonymous=1"
    for sink in "${sinks[@]}"; do
        name=${sink%%=*}
        description=${sink#*=}
        if [ -z "$name" ] || [ "$name" = "$sink" ] || [[ "$description" == *[\'\"]* ]]; then
            echo "bad sink '$sink': NAME=DESCRIPTION, no quotes in the description" >&2
            exit 2
        fi
        echo "load-module module-null-sink sink_name=$name sink_properties=\"device.description='$description'\""
    done
    echo "set-default-sink ${sinks[0]%%=*}"
} >"$script"

# Without a session bus or a display of its own, so it neither claims the desktop's bus name nor
# autolaunches a bus; the home folder keeps its cookie and state out of the user's.
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" \
    PULSE_RUNTIME_PATH="$runtime" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target="file:$dir/server.log" \
    -F "$script" </dev/null >/dev/null 2>&1 &
pid=$!

server="unix:$runtime/native"
for _ in $(seq 100); do
    if PULSE_SERVER=$server pactl info >/dev/null 2>&1; then
        printf 'export PULSE_SERVER=%q\n' "$server"
        printf 'export PULSE_RUNTIME_PATH=%q\n' "$runtime"
        printf 'FADEWELL_PULSEAUDIO_PID=%d\n' "$pid"
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done

kill "$pid" 2>/dev/null || true
echo "The private PulseAudio server did not start; its log ($dir/server.log):" >&2
tail -n 20 "$dir/server.log" >&2 || true
exit 1
