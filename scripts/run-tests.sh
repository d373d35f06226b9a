#!/usr/bin/env bash
# Installs what is missing, then builds and runs every suite: the normal build, then the same
# tests under AddressSanitizer+UBSan and under ThreadSanitizer, each in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(debug asan-ubsan tsan)
if [ $# -gt 0 ]; then presets=("$@"); fi

jobs=$(nproc)
status=0
for preset in "${presets[@]}"; do
    echo "=== ${preset}: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "=== ${preset}: test"
    if ! ctest --preset "$preset" -j "$jobs"; then
        status=1
    fi
done
exit $status
