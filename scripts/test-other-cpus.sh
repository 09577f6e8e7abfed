#!/usr/bin/env bash
# Runs the Linux Release build on CPUs this machine is not, under Debian's
# qemu-user, and checks that each takes the vector path it should and gives the
# same audio bit for bit:
#
#   CPU model          what it lacks                       path it must take
#   Nehalem            AVX, AVX2, FMA                      sse2
#   SandyBridge        AVX2, FMA (it has AVX)              sse2
#   Haswell,-fma       FMA (as some virtual machines do)   sse2
#   Haswell            AVX-512                             avx2
#
# On each, only what depends on the CPU: its features as the engine reads them
# against CPUID's and the path the engine takes, the engine tests with every
# vector path the CPU has (a path it lacks must refuse to run), and a
# host-level render of the built module through our VST 3 host, compared byte
# for byte with the same render on this machine. The sweeps of the sines and
# phases on every path compute the same instructions whatever the CPU model:
# they run natively, by CTest (label unit), as does the AVX-512 path, which
# qemu does not emulate, where this machine has it.
#
#   bash scripts/test-other-cpus.sh [BUILD]    (BUILD: build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
tests="$build/tests/SonavelTests"
host="$build/host/vst3host"
bundle="$build/SonavelStudioFX_artefacts/Release/VST3/Sonavel Studio FX.vst3"
work="$build/other-cpus"

for needed in "$tests" "$host" "$bundle"; do
    [ -e "$needed" ] || { echo "missing $needed: build $build first" >&2; exit 1; }
done
command -v qemu-x86_64 > /dev/null || { echo "qemu-x86_64 missing: install qemu-user" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"

# One render through every kind of block: a high carrier at 44.1 kHz in odd-sized
# blocks (whole vector runs, partial ones and single samples).
renders=("odd-blocks|--seconds 1 --rate 44100 --block 333 --set carrier=987.6 --set beat=39.9 --set tone=-3")

render() # PREFIX... NAME ARGS
{
    local name=$1 args=$2
    shift 2
    # shellcheck disable=SC2086
    "$@" "$host" render "$bundle" "$work/$name.wav" $args > /dev/null
}

for entry in "${renders[@]}"; do
    render "${entry%%|*}-native" "${entry#*|}"
done

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The samples of a WAV file: everything after its "data" chunk's header (the
# header before it carries a time stamp).
samples_of() { tail -c +$(($(grep -bao 'data' "$1" | head -n 1 | cut -d: -f1) + 9)) "$1"; }

for model in "Nehalem:sse2" "SandyBridge:sse2" "Haswell,-fma:sse2" "Haswell:avx2"; do
    cpu=${model%:*}
    expected=${model##*:}
    qemu=(qemu-x86_64 -cpu "$cpu")
    log="$work/${cpu//[,]/_}.log"
    echo "== $cpu (expects the $expected path)"

    # The CPU's features, the path chosen and the engine tests on it, then the
    # engine tests with each path forced.
    status=0
    "${qemu[@]}" "$tests" --gtest_brief=1 --gtest_filter='*Engine*:*VectorPath*' > "$log" 2>&1 || status=$?
    [ $status -eq 0 ] || { tail -n 30 "$log"; fail "path and engine tests on $cpu (exit $status)"; }

    ran=()
    skipped=()
    for path in scalar sse2 avx2 avx512; do
        status=0
        "${qemu[@]}" "$tests" --vector-path=$path --gtest_brief=1 --gtest_filter='*Engine*' > "$log.$path" 2>&1 || status=$?
        if [ $status -eq 77 ]; then
            skipped+=("$path")
        elif [ $status -eq 0 ]; then
            ran+=("$path")
        else
            tail -n 30 "$log.$path"
            fail "engine tests with the $path sines on $cpu (exit $status)"
        fi
    done

    taken=$(sed -nE 's/.*the engine takes ([a-z0-9]+);.*/\1/p' "$log" | head -n 1)
    echo "   $(grep -E '^CPU:' "$log" | head -n 1 | sed -E 's/; the engine.*//')"
    echo "   path and engine tests: $(grep -E '^\[  PASSED  \]' "$log" | sed -E 's/.*\] ([0-9]+) tests?\./\1 passed/'), $(grep -E '^\[  SKIPPED \] [0-9]+ tests?[.,]' "$log" | sed -E 's/.*\] ([0-9]+) tests?[.,].*/\1/' || echo 0) skipped (paths the CPU lacks)"
    echo "   engine tests passed with each of: ${ran[*]:-none}; refused (the CPU lacks them): ${skipped[*]:-none}"
    echo "   the engine takes: ${taken:-?}"
    [ "$taken" = "$expected" ] || fail "$cpu took the ${taken:-?} path, not $expected"
    # The path taken is the widest one the CPU can run.
    [ "${ran[-1]:-}" = "$expected" ] || fail "$cpu ran ${ran[*]:-nothing}, the widest should be $expected"

    for entry in "${renders[@]}"; do
        name=${entry%%|*}
        status=0
        render "$name-${cpu//[,]/_}" "${entry#*|}" "${qemu[@]}" 2>> "$log.render" || status=$?
        if [ $status -ne 0 ]; then
            fail "render $name on $cpu (exit $status)"
        elif cmp -s <(samples_of "$work/$name-native.wav") <(samples_of "$work/$name-${cpu//[,]/_}.wav"); then
            echo "   render $name: identical to this machine's"
        else
            fail "render $name on $cpu differs from this machine's"
        fi
    done
done

[ $failed -eq 0 ] || exit 1
echo "All CPU models passed."
