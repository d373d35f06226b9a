#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer+UBSan: the fuzz preset) and runs one or
# all of them for a while, starting from the seed corpora and dictionaries in fuzz/.
#
#   scripts/fuzz.sh                      every target, 20 seconds each (two at a time on two cores)
#   scripts/fuzz.sh dispatcher 600       one target for ten minutes
#   scripts/fuzz.sh all 3600             a long run: an hour per target
#
# New corpus entries go to build-fuzz/corpus/<target>/ (the seeds in the repository are only
# read); a crash or a broken invariant leaves its input in build-fuzz/findings/<target>/ and
# makes the script fail. Every run adds its execution count to build-fuzz/executions.tsv, so
# the total reached per target can be read back later (scripts/fuzz.sh --totals).
# FADEWELL_FUZZ_NO_BUILD=1 skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(frame-splitter dispatcher records settings-file xml-reader script-phrase update-json
         plugin-messages)
build=build-fuzz
ledger=$build/executions.tsv

if [ "${1:-}" = "--totals" ]; then
    [ -f "$ledger" ] || { echo "no runs recorded yet"; exit 0; }
    printf '%-16s %10s %14s\n' target seconds executions
    awk -F'\t' '{ runs[$1] += $3; secs[$1] += $2 }
        END { for (t in runs) printf "%-16s %10d %14d\n", t, secs[t], runs[t] }' "$ledger" | sort
    exit 0
fi

which=${1:-all}
seconds=${2:-20}
if [ "$which" != all ]; then
    if [[ ! " ${targets[*]} " == *" $which "* ]]; then
        echo "unknown target '$which'; one of: ${targets[*]}" >&2
        exit 2
    fi
    targets=("$which")
fi

if [ -z "${FADEWELL_FUZZ_NO_BUILD:-}" ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$(nproc)"
fi

# Inputs longer than these only slow the targets down: each limit is well above the messages,
# commands and files the target reads, and above its own size limits (the frame splitter's
# message limit is at most 271 bytes, a script command at most 1024).
extra_options() {
    case "$1" in
        frame-splitter | script-phrase) echo "-max_len=1200" ;;
        dispatcher) echo "-max_len=4096" ;;
        *) echo "-max_len=2048" ;;
    esac
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs one target, adds its executions to the ledger and writes its summary line.
run_target() {
    local target=$1
    local corpus=$build/corpus/$target
    local findings=$build/findings/$target
    local log=$build/logs/$target.log
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    local seeds=() dict=()
    [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
    [ -f "fuzz/dict/$target.dict" ] && dict=("-dict=fuzz/dict/$target.dict")
    echo "=== fuzz $target for ${seconds}s"
    local result=ok
    # shellcheck disable=SC2046
    if ! "$build/bin/fuzz-$target" "$corpus" "${seeds[@]}" "${dict[@]}" $(extra_options "$target") \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1; then
        result="FINDING (see $log and $findings/)"
        tail -n 40 "$log" >&2
    fi
    local executions
    executions=$(awk '/stat::number_of_executed_units/ { print $NF }' "$log" | tail -n1)
    executions=${executions:-0}
    printf '%s\t%s\t%s\n' "$target" "$seconds" "$executions" >>"$ledger"
    printf '%-16s %8ss %12s executions  %s\n' "$target" "$seconds" "$executions" "$result" \
        >"$build/logs/$target.summary"
    [ "$result" = ok ]
}

# As many targets at once as there are cores (FADEWELL_FUZZ_JOBS to choose).
jobs=${FADEWELL_FUZZ_JOBS:-$(nproc)}
status=0
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || status=1
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || status=1
    running=$((running - 1))
done

echo "=== fuzz summary"
for target in "${targets[@]}"; do
    cat "$build/logs/$target.summary"
done
exit $status
