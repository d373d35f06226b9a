#!/usr/bin/env bash
# Installs what is missing, then builds and runs every suite: the normal build, then the same
# tests under AddressSanitizer+UBSan and under ThreadSanitizer, each in its own build folder (the
# release build, RelWithDebInfo, is packaged and its Debian package checked); then
# every fuzz target for a short while (clang build in build-fuzz; FADEWELL_FUZZ_SECONDS each,
# 20 by default), so a parser that starts to crash on old findings or seeds fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(debug release asan-ubsan tsan fuzz)
if [ $# -gt 0 ]; then presets=("$@"); fi

jobs=$(nproc)
status=0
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
    if [ "$preset" = release ]; then
        echo "=== ${preset}: package check"
        if ! scripts/check-package.sh build-release; then
            status=1
        fi
        continue
    fi
    echo "=== ${preset}: test"
    # Sanitized programs run several times slower: one test at a time keeps the end-to-end tests
    # (real processes, X and sound servers) far from their time limits on a small machine.
    test_jobs=$jobs
    if [ "$preset" != debug ]; then test_jobs=1; fi
    if ! ctest --preset "$preset" -j "$test_jobs"; then
        status=1
    fi
done
exit $status
