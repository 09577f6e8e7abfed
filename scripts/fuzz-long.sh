#!/usr/bin/env bash
# A long fuzzing campaign: every libFuzzer target of the AddressSanitizer build
# (build/asan, made by scripts/run-reliability.sh) for MINUTES minutes each
# (default 30), as many at once as there are cores.
#
#   bash scripts/fuzz-long.sh [MINUTES]
#
# Each target starts from the committed seed corpus (fuzz/corpus/NAME, only
# read) and what earlier campaigns and CI runs found (build/asan/fuzz-work/NAME,
# kept and grown). Inputs that break an invariant or crash are kept as files in
# build/asan/fuzz-findings/NAME/; the log of each run is
# build/asan/fuzz-long-NAME.log. Prints executions, coverage and findings per
# target, and fails if any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-30}
jobs=${SONAVEL_JOBS:-$(nproc)}

if [ ! -d build/asan/fuzz ]; then
    echo "No fuzzers in build/asan: run 'bash scripts/run-reliability.sh' once first." >&2
    exit 1
fi

# Rebuild the fuzzers, so that the campaign runs the sources as they are now.
cmake --build build/asan --parallel "$jobs" \
    --target $(find build/asan/fuzz -maxdepth 1 -type f -name 'Sonavel*Fuzzer' -printf '%f ')

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# SonavelHostStateFuzzer -> host-state: the corpus folder of a target.
corpus_of() { basename "$1" | sed -E 's/^Sonavel//; s/Fuzzer$//; s/([a-z])([A-Z])/\1-\2/g' | tr '[:upper:]' '[:lower:]'; }

run_one() {
    local fuzzer=$1 name end log
    name=$(corpus_of "$fuzzer")
    log="build/asan/fuzz-long-$name.log"
    mkdir -p "build/asan/fuzz-work/$name" "build/asan/fuzz-findings/$name"
    : > "$log"
    # A finding stops libFuzzer after writing it down; start it again (from the
    # grown corpus) until the time is up.
    end=$((SECONDS + minutes * 60))
    while [ $SECONDS -lt $((end - 5)) ]; do
        "$fuzzer" -max_total_time=$((end - SECONDS)) -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="build/asan/fuzz-findings/$name/" \
            "build/asan/fuzz-work/$name" "fuzz/corpus/$name" >> "$log" 2>&1 || true
    done
}
export -f run_one corpus_of
export minutes

fuzzers=$(find build/asan/fuzz -maxdepth 1 -type f -name 'Sonavel*Fuzzer' | sort)
echo "Fuzzing for $minutes min each, $jobs at a time: $(echo $fuzzers | xargs -n1 basename | tr '\n' ' ')"
echo "$fuzzers" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

# A timeout may only mean that the machine was busy: run each one again alone,
# and set aside those that now finish in time.
for fuzzer in $fuzzers; do
    name=$(corpus_of "$fuzzer")
    for timeout in "build/asan/fuzz-findings/$name"/timeout-*; do
        [ -e "$timeout" ] || continue
        if "$fuzzer" -timeout=5 "$timeout" > /dev/null 2>&1; then
            mkdir -p "build/asan/fuzz-findings/$name/not-reproduced"
            mv "$timeout" "build/asan/fuzz-findings/$name/not-reproduced/"
            echo "Set aside $timeout: it finishes in time when run alone."
        fi
    done
done

found=0
printf '\n%-26s %12s %10s %10s %9s\n' target executions coverage features findings
for fuzzer in $fuzzers; do
    name=$(corpus_of "$fuzzer")
    log="build/asan/fuzz-long-$name.log"
    # Executions summed over the runs; coverage and features as the last run ended.
    executions=$(awk '/^stat::number_of_executed_units:/ { s += $2 } END { print s + 0 }' "$log")
    last=$(grep -E '^#[0-9]+[[:space:]]+DONE ' "$log" | tail -n 1) || last=""
    coverage=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<< "$last")
    features=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<< "$last")
    findings=$(find "build/asan/fuzz-findings/$name" -maxdepth 1 -type f | wc -l)
    found=$((found + findings))
    printf '%-26s %12s %10s %10s %9s\n' "$(basename "$fuzzer")" "${executions:-?}" "${coverage:-?}" "${features:-?}" "$findings"
done

if [ "$found" -gt 0 ]; then
    echo "Findings are in build/asan/fuzz-findings/; replay one with: build/asan/fuzz/TARGET FILE"
    exit 1
fi
