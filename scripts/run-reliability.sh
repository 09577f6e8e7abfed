#!/usr/bin/env bash
# Reliability checks, from a clean checkout with the packages of
# scripts/install-packages.sh installed:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer build (CMake preset asan,
#      build/asan) of the plug-in, JUCE, our VST 3 host, the tests and the
#      fuzzers; runs the tests and the fuzzers' committed corpus (CTest);
#   2. ThreadSanitizer build (preset tsan, build/tsan); runs the tests;
#   3. each libFuzzer target for a bounded time (SONAVEL_FUZZ_SECONDS, 60),
#      SONAVEL_JOBS of them side by side.
# Both builds use clang 14, RelWithDebInfo at -O1, no benchmarks, no guide (the
# Release build makes and checks it). Their test presets leave out the tests
# labelled exact, the sweeps of 10^6 and 10^7 values against MPFR: those give
# the same results in every build and run once, in the Release build's CTest;
# the sanitized runs keep every code path (the quick MPFR checks included).
# SONAVEL_JOBS sets the build's parallelism (default: 2). A failing step does
# not stop the later ones; the script fails at the end if any step failed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${SONAVEL_JOBS:-2}
fuzz_seconds=${SONAVEL_FUZZ_SECONDS:-60}
start=$SECONDS

source scripts/use-ccache.sh

# Any report fails the run. JUCE's own benign races are listed, with reasons, in
# the suppressions file. (The test presets set the same options for CTest; these
# are for the fuzzers' runs below.)
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/reliability/tsan.supp"

step() { printf '\n== %s (%d s so far)\n' "$1" $((SECONDS - start)); }
failed=()

# Each build is its workflow preset: configure, build, CTest. The editor tests
# build JUCE components; they get a display of their own. The output (the test
# presets print what a failing test printed) is kept, so that the end of the
# run can repeat it after the fuzzers' output.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
run_workflow() {
    mkdir -p "build/$1"
    # (pipefail: the pipeline fails if the workflow does)
    xvfb-run -a cmake --workflow --preset "$1" 2>&1 | tee "build/$1/ctest.log" ||
        failed+=("build or tests in build/$1")
}

# What the failing tests of a CTest run printed, and the list CTest ends with.
repeat_failures() {
    awk '/\*\*\*(Failed|Exception|Timeout)|Subprocess aborted|\*\*\*Not Run/ { show = 1 }
         /^ +Start +[0-9]+:/ { show = 0 }
         show' "build/$1/ctest.log" | tail -n 400
    sed -n '/^The following tests FAILED:/,$p' "build/$1/ctest.log"
}

step "ASan + UBSan: build, tests and fuzz corpus"
run_workflow asan

step "TSan: build and tests"
run_workflow tsan

# New inputs go to build/asan/fuzz-work; the committed corpus is only read. The
# targets run side by side, SONAVEL_JOBS at a time, each for the full time. A
# finding (libFuzzer stops with an error and writes the input down), a target
# that stops with an error and writes nothing (it could not start: a missing
# library, an unreadable corpus) and a target that ran no input all fail.
targets=(SonavelStateFuzzer:state SonavelHostStateFuzzer:host-state SonavelHostCallsFuzzer:host-calls SonavelLv2CallsFuzzer:lv2-calls)
step "fuzzing ${#targets[@]} targets for $fuzz_seconds s each, $jobs at a time"
for target in "${targets[@]}"; do
    fuzzer=${target%%:*}
    corpus=${target##*:}
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    mkdir -p "build/asan/fuzz-work/$corpus" "build/asan/fuzz-artifacts/$corpus"
    (
        rc=0
        "build/asan/fuzz/$fuzzer" -max_total_time="$fuzz_seconds" -timeout=1 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="build/asan/fuzz-artifacts/$corpus/" \
            "build/asan/fuzz-work/$corpus" "fuzz/corpus/$corpus" > "build/asan/fuzz-$corpus.log" 2>&1 || rc=$?
        echo "$rc" > "build/asan/fuzz-$corpus.status"
    ) &
done
wait

for target in "${targets[@]}"; do
    fuzzer=${target%%:*}
    corpus=${target##*:}
    log=build/asan/fuzz-$corpus.log
    rc=$(cat "build/asan/fuzz-$corpus.status" 2>/dev/null || echo 1)
    executions=$(awk '/^stat::number_of_executed_units:/ { s += $2 } END { print s + 0 }' "$log")
    artifact=$(sed -nE 's/.*Test unit written to (.*)$/\1/p' "$log" | tail -n 1)
    echo "$fuzzer:"
    if [ "$rc" -ne 0 ] && [ -n "$artifact" ]; then
        tail -n 60 "$log"
        failed+=("$fuzzer found $artifact")
    elif [ "$rc" -ne 0 ]; then
        tail -n 60 "$log"
        failed+=("$fuzzer stopped with status $rc and no finding (see $log)")
    elif [ "$executions" -eq 0 ]; then
        failed+=("$fuzzer ran no input (see $log)")
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
    for preset in asan tsan; do
        if [[ " ${failed[*]} " == *" build/$preset "* ]]; then
            step "what the failing tests in build/$preset printed"
            repeat_failures "$preset"
        fi
    done
    step "FAILED: ${failed[*]}"
    exit 1
fi

step "all reliability checks passed"
