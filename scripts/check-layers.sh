#!/usr/bin/env bash
# Fails when a source file includes a header of a room above its own. Rooms, lowest first
# (peers share a rank and may include each other):
#   support, engine, settings, model, audio_devices, actions, triggers, plugins = update, app, ui
# platform/linux implements seams of the rooms below app: it may include any of them, and only
# app and ui may include it. tools/, tests/ and bench/ are outside the rooms.
# Usage: scripts/check-layers.sh [SOURCE_ROOT]   (default: the repository's src/)
set -euo pipefail
root="${1:-$(dirname "$0")/../src}"

rank() {
    case "$1" in
        support) echo 0 ;;
        engine) echo 1 ;;
        settings) echo 2 ;;
        model) echo 3 ;;
        audio_devices) echo 4 ;;
        actions) echo 5 ;;
        triggers) echo 6 ;;
        plugins | update) echo 7 ;;
        platform) echo 8 ;;
        app) echo 9 ;;
        ui) echo 10 ;;
        *) echo "" ;;
    esac
}

status=0
while IFS= read -r -d '' file; do
    relative="${file#"$root"/}"
    room="${relative%%/*}"
    own=$(rank "$room")
    if [ -z "$own" ]; then
        echo "$relative: not in a known room" >&2
        status=1
        continue
    fi
    line_number=0
    while IFS= read -r line; do
        line_number=$((line_number + 1))
        [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        header="${BASH_REMATCH[1]}"
        [[ "$header" == */* ]] || continue # a header beside the file, or a generated one
        target="${header%%/*}"
        theirs=$(rank "$target")
        [ -n "$theirs" ] || continue # not one of ours (for example a system header in quotes)
        allowed=1
        if [ "$target" = platform ]; then
            # Backends are picked by the application alone.
            [ "$room" = platform ] || [ "$own" -ge 9 ] || allowed=0
        elif [ "$room" = platform ]; then
            # A backend implements a seam of a room below the application.
            [ "$theirs" -lt 9 ] || allowed=0
        elif [ "$theirs" -gt "$own" ]; then
            allowed=0
        fi
        if [ "$allowed" = 0 ]; then
            echo "$relative:$line_number: room '$room' includes \"$header\" of a higher room" >&2
            status=1
        fi
    done <"$file"
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$status" = 0 ]; then
    echo "check-layers: every include points down"
fi
exit $status
