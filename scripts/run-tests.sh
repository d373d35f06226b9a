#!/usr/bin/env bash
# Installs what is missing, checks that every include points down the layers, then builds and
# runs every suite: the optimised build users get (RelWithDebInfo, whose Debian package is then
# checked), then the same tests under AddressSanitizer+UBSan and under ThreadSanitizer, each in
# its own build folder; then every fuzz target for a short while (clang build in build-fuzz;
# FADEWELL_FUZZ_SECONDS each, 20 by default), so a parser that starts to crash on old findings or
# seeds fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(release asan-ubsan tsan fuzz)
if [ $# -gt 0 ]; then presets=("$@"); fi

begun=$SECONDS
status=0
echo "=== layers: include check"
if ! scripts/check-layers.sh; then
    status=1
fi

jobs=$(nproc)
for preset in "${presets[@]}"; do
    if [ "$preset" = fuzz ]; then
        echo "=== fuzz: build and run every target"
        started=$SECONDS
        if ! scripts/fuzz.sh all "${FADEWELL_FUZZ_SECONDS:-20}"; then
            status=1
        fi
        echo "=== fuzz: $((SECONDS - started)) s"
        continue
    fi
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
    if [ "$preset" = release ]; then
        echo "=== ${preset}: package check"
        if ! scripts/check-package.sh build-release; then
            status=1
        fi
    fi
done
echo "=== done in $((SECONDS - begun)) s"
exit $status
