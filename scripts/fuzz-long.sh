#!/usr/bin/env bash
# A long fuzzing campaign: every libFuzzer target of the AddressSanitizer build
# (build/asan, made by scripts/run-reliability.sh) for MINUTES minutes each
# (default 30), as many at once as SONAVEL_FUZZ_JOBS says (default: SONAVEL_JOBS,
# which also sets the build's parallelism, or the cores).
#
#   bash scripts/fuzz-long.sh [MINUTES [TARGET...]]
#
# TARGET names a fuzzer (SonavelHostCallsFuzzer) or its corpus (host-calls);
# without any, all of them run. With SONAVEL_FUZZ_EXECUTIONS=N a target stops
# as soon as it has run N inputs, even before its time is up.
#
# Each target starts from the committed seed corpus (fuzz/corpus/NAME, only
# read) and what earlier campaigns and CI runs found (build/asan/fuzz-work/NAME,
# kept and grown). Inputs that break an invariant or crash are kept as files in
# build/asan/fuzz-findings/NAME/; a finding stops libFuzzer, and the target
# starts again from the grown corpus until its time is up. The log of each run
# is build/asan/fuzz-long-NAME.log.
#
# Prints executions, coverage, features, findings and wall time per target.
# Fails if any target found something, and also, naming the target, if one
# could not start, ran no input, or ended with an error and no finding (a
# missing library, an unreadable corpus, a crash outside any input).
set -euo pipefail
cd "$(dirname "$0")/.."

# MINUTES may also be a number of seconds with an "s" after it (90s).
duration=${1:-30}
shift || true
case $duration in
    *s) seconds=${duration%s} ;;
    *) seconds=$((duration * 60)) ;;
esac
jobs=${SONAVEL_JOBS:-$(nproc)}
fuzz_jobs=${SONAVEL_FUZZ_JOBS:-$jobs}
executions_wanted=${SONAVEL_FUZZ_EXECUTIONS:-0}

if [ ! -d build/asan/fuzz ]; then
    echo "No fuzzers in build/asan: run 'bash scripts/run-reliability.sh' once first." >&2
    exit 1
fi

# SonavelHostStateFuzzer -> host-state: the corpus folder of a target.
corpus_of() { basename "$1" | sed -E 's/^Sonavel//; s/Fuzzer$//; s/([a-z0-9])([A-Z])/\1-\2/g' | tr '[:upper:]' '[:lower:]'; }

all=$(find build/asan/fuzz -maxdepth 1 -type f -name 'Sonavel*Fuzzer' | sort)
fuzzers=""
if [ $# -eq 0 ]; then
    fuzzers=$all
else
    for wanted in "$@"; do
        match=""
        for fuzzer in $all; do
            if [ "$(basename "$fuzzer")" = "$wanted" ] || [ "$(corpus_of "$fuzzer")" = "$wanted" ]; then
                match=$fuzzer
            fi
        done
        if [ -z "$match" ]; then
            echo "No fuzz target $wanted in build/asan/fuzz." >&2
            exit 1
        fi
        fuzzers+="$match"$'\n'
    done
fi
fuzzers=$(printf '%s\n' "$fuzzers" | sed '/^$/d')
if [ -z "$fuzzers" ]; then
    echo "No fuzz targets in build/asan/fuzz." >&2
    exit 1
fi

# Rebuild the fuzzers, so that the campaign runs the sources as they are now.
cmake --build build/asan --parallel "$jobs" --target $(for f in $fuzzers; do basename "$f"; done)

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target until its time is up (or it ran the inputs asked for). Its
# outcome goes to build/asan/fuzz-long-NAME.status: one line per problem that
# is not a finding ("failed: ..."), and the wall time.
run_one() {
    local fuzzer=$1 name end log status run_log rc started executions=0 ran artifact
    local runs_left runs=()
    name=$(corpus_of "$fuzzer")
    log="build/asan/fuzz-long-$name.log"
    status="build/asan/fuzz-long-$name.status"
    run_log="build/asan/fuzz-long-$name.run.log"
    mkdir -p "build/asan/fuzz-work/$name" "build/asan/fuzz-findings/$name"
    : > "$log"
    : > "$status"
    started=$SECONDS

    fail() {
        echo "failed: $*" >> "$status"
        echo "$(basename "$fuzzer"): FAILED: $*" >&2
    }

    # libFuzzer reads a folder it cannot list as empty or stops with a terse
    # message; say which one before starting.
    for folder in "fuzz/corpus/$name" "build/asan/fuzz-work/$name"; do
        if [ ! -d "$folder" ] || [ ! -r "$folder" ] || [ ! -x "$folder" ]; then
            fail "the corpus folder $folder is missing or cannot be read"
            echo "wall: 0" >> "$status"
            return 0
        fi
    done
    if [ -z "$(find "fuzz/corpus/$name" -maxdepth 1 -type f -readable -print -quit)" ]; then
        fail "no readable seed in fuzz/corpus/$name"
        echo "wall: 0" >> "$status"
        return 0
    fi

    end=$((SECONDS + seconds))
    while [ $SECONDS -lt $((end - 5)) ]; do
        runs=()
        if [ "$executions_wanted" -gt 0 ]; then
            runs_left=$((executions_wanted - executions))
            [ "$runs_left" -gt 0 ] || break
            runs=(-runs="$runs_left")
        fi

        rc=0
        "$fuzzer" -max_total_time=$((end - SECONDS)) "${runs[@]}" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="build/asan/fuzz-findings/$name/" \
            "build/asan/fuzz-work/$name" "fuzz/corpus/$name" > "$run_log" 2>&1 || rc=$?
        cat "$run_log" >> "$log"

        ran=$(awk '/^stat::number_of_executed_units:/ { s += $2 } END { print s + 0 }' "$run_log")
        executions=$((executions + ran))
        artifact=$(sed -nE 's/.*Test unit written to (.*)$/\1/p' "$run_log" | tail -n 1)

        if [ "$rc" -eq 0 ]; then
            if [ "$ran" -eq 0 ]; then
                fail "ran no input (see $log)"
                break
            fi
            continue
        fi

        if [ -z "$artifact" ] || [ ! -f "$artifact" ]; then
            # Exit status 127 and 126: the program or a library it needs is
            # missing; above 128: killed by a signal outside any input.
            [ "$rc" -le 128 ] || rc="$rc (signal $((rc - 128)))"
            fail "exited with status $rc without a finding, after $ran inputs (see $log): $(grep -m 1 -E 'ERROR|error|exiting|No such|cannot' "$run_log" || grep -v '^[[:space:]]*$' "$run_log" | tail -n 1)"
            break
        fi

        echo "$(basename "$fuzzer"): finding $artifact"
        # An input of the corpus that fails at once would fail again at every
        # restart: the campaign of this target is over.
        if [ "$(grep -cF "Test unit written to $artifact" "$log")" -gt 1 ]; then
            echo "$(basename "$fuzzer"): $artifact was found again at once; stopping this target"
            break
        fi
    done

    rm -f "$run_log"
    if [ "$executions" -eq 0 ] && ! grep -q '^failed:' "$status"; then
        fail "ran no input (see $log)"
    fi
    echo "wall: $((SECONDS - started))" >> "$status"
}
export -f run_one corpus_of
export seconds executions_wanted

echo "Fuzzing for $seconds s each, $fuzz_jobs at a time: $(echo $fuzzers | xargs -n1 basename | tr '\n' ' ')"
echo "$fuzzers" | xargs -P "$fuzz_jobs" -I{} bash -c 'run_one {}'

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
failures=()
printf '\n%-26s %12s %10s %10s %9s %9s\n' target executions coverage features findings 'wall (s)'
for fuzzer in $fuzzers; do
    name=$(corpus_of "$fuzzer")
    log="build/asan/fuzz-long-$name.log"
    status="build/asan/fuzz-long-$name.status"
    # Executions summed over the runs; coverage and features as the last run ended.
    executions=$(awk '/^stat::number_of_executed_units:/ { s += $2 } END { print s + 0 }' "$log")
    last=$(grep -E '^#[0-9]+[[:space:]].* cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1) || last=""
    coverage=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<< "$last")
    features=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<< "$last")
    findings=$(find "build/asan/fuzz-findings/$name" -maxdepth 1 -type f | wc -l)
    wall=$(sed -nE 's/^wall: //p' "$status" 2> /dev/null | tail -n 1)
    found=$((found + findings))
    printf '%-26s %12s %10s %10s %9s %9s\n' "$(basename "$fuzzer")" "${executions:-?}" "${coverage:-?}" "${features:-?}" "$findings" "${wall:-?}"
    if [ ! -f "$status" ]; then
        failures+=("$(basename "$fuzzer"): did not run")
    else
        while IFS= read -r line; do
            failures+=("$(basename "$fuzzer"): ${line#failed: }")
        done < <(grep '^failed:' "$status" || true)
    fi
done

status=0
if [ "$found" -gt 0 ]; then
    echo "Findings are in build/asan/fuzz-findings/; replay one with: build/asan/fuzz/TARGET FILE"
    status=1
fi
if [ ${#failures[@]} -gt 0 ]; then
    echo
    echo "FAILED: fuzz targets that did not fuzz as they should:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    status=1
fi
exit $status
