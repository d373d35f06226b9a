#!/usr/bin/env bash
# Installs what is missing, checks that every include points down the layers, then builds and
# runs every suite: the optimised build users get (RelWithDebInfo, whose Debian package is then
# checked), then the same tests under ThreadSanitizer and under AddressSanitizer+UBSan, each in
# its own build folder; then every fuzz target for a short while (clang build in build-fuzz;
# FADEWELL_FUZZ_SECONDS each, 20 by default), so a parser that starts to crash on old findings or
# seeds fails the run.
#
#   scripts/run-tests.sh                  everything
#   scripts/run-tests.sh release tsan     only those presets (release, asan-ubsan, tsan, fuzz)
#
# The builds run one after another in the background at the lowest CPU priority while the
# previous build's tests run in the foreground: the tests come first for the processor and the
# compiler takes what they leave idle (on a small machine they still run somewhat slower, which
# the sanitized tests' longer time limits allow for).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# ThreadSanitizer's tests take longest: they run while the ASan build compiles, ASan's shorter
# ones while the fuzz targets do.
presets=(release tsan asan-ubsan fuzz)
if [ $# -gt 0 ]; then presets=("$@"); fi
for preset in "${presets[@]}"; do
    case "$preset" in
        release | asan-ubsan | tsan | fuzz) ;;
        *)
            echo "unknown preset '$preset'; one of: release asan-ubsan tsan fuzz" >&2
            exit 2
            ;;
    esac
done

begun=$SECONDS
status=0
jobs=$(nproc)
logs=$(mktemp -d)
builder=
cleanup() {
    if [ -n "$builder" ]; then
        kill -- "-$builder" 2>/dev/null || kill "$builder" 2>/dev/null || true
    fi
    rm -rf "$logs"
}
trap cleanup EXIT

echo "=== layers: include check"
if ! scripts/check-layers.sh; then
    status=1
fi

# Every build, in order; each leaves its output in $logs/PRESET.log and its exit status and
# duration in $logs/PRESET.done ("status seconds") when it ends.
build_all() {
    for preset in "${presets[@]}"; do
        local started=$SECONDS result=0
        {
            cmake --preset "$preset" >/dev/null &&
                nice -n 19 cmake --build --preset "$preset" -j "$jobs"
        } >"$logs/$preset.log" 2>&1 || result=$?
        echo "$result $((SECONDS - started))" >"$logs/$preset.done.tmp"
        mv "$logs/$preset.done.tmp" "$logs/$preset.done"
    done
}
set -m # the builder gets its own process group, so an interrupted run stops its compilers too
build_all &
builder=$!
set +m

# Waits for PRESET's build and reports it; fails when it did not build.
wait_for_build() {
    local preset=$1
    while [ ! -e "$logs/$preset.done" ]; do
        if ! kill -0 "$builder" 2>/dev/null && [ ! -e "$logs/$preset.done" ]; then
            echo "=== ${preset}: the build stopped without a result" >&2
            cat "$logs/$preset.log" >&2 2>/dev/null || true
            return 1
        fi
        sleep 1
    done
    local result seconds
    read -r result seconds <"$logs/$preset.done"
    if [ "$result" != 0 ]; then
        echo "=== ${preset}: build FAILED after ${seconds} s"
        cat "$logs/$preset.log"
        return 1
    fi
    grep -i "warning" "$logs/$preset.log" || true
    echo "=== ${preset}: built in ${seconds} s"
}

for preset in "${presets[@]}"; do
    if ! wait_for_build "$preset"; then
        status=1
        continue
    fi
    started=$SECONDS
    if [ "$preset" = fuzz ]; then
        echo "=== fuzz: run every target"
        if ! FADEWELL_FUZZ_NO_BUILD=1 scripts/fuzz.sh all "${FADEWELL_FUZZ_SECONDS:-20}"; then
            status=1
        fi
        echo "=== fuzz: $((SECONDS - started)) s"
        continue
    fi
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
    echo "=== ${preset}: tested in $((SECONDS - started)) s"
done
wait "$builder" || true
builder=
echo "=== done in $((SECONDS - begun)) s"
exit $status
