#!/usr/bin/env bash
# Installs what is missing, checks that every include points down the layers, then builds and
# runs every suite: the optimised build users get (RelWithDebInfo), then the same tests under
# AddressSanitizer+UBSan and under ThreadSanitizer, each in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(release asan-ubsan tsan)
if [ $# -gt 0 ]; then presets=("$@"); fi

started=$(date +%s)
status=0
echo "=== layers: include check"
if ! scripts/check-layers.sh; then
    status=1
fi

jobs=$(nproc)
for preset in "${presets[@]}"; do
    echo "=== ${preset}: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "=== ${preset}: test"
    # Sanitized programs run several times slower: one test at a time keeps the end-to-end tests
    # (real processes, X and sound servers) far from their time limits on a small machine.
    test_jobs=$jobs
    case "$preset" in asan-ubsan | tsan) test_jobs=1 ;; esac
    if ! ctest --preset "$preset" -j "$test_jobs"; then
        status=1
    fi
done
echo "=== done in $(($(date +%s) - started)) s"
exit $status
