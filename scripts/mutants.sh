#!/usr/bin/env bash
# Plants the faults listed at the end of this file one at a time in a scratch
# clone of the committed code, builds it incrementally, runs a test suite
# (CTest, as the test command runs it) and prints a table: the fault and the
# tests that failed. Every fault must fail the suite; one that does not is a
# gap in the tests, and the script exits with 1. Rerun it after changing the
# engine. Not part of the test command: it takes about two minutes a fault.
#
#   bash scripts/mutants.sh [SCRATCH] [FAULT-NUMBER ...]
#       SCRATCH: where the clone and its build live (default /tmp/sonavel-mutants);
#       FAULT-NUMBER: only these faults (default all).
#   bash scripts/mutants.sh --check
#       only checks, in this working tree and without building anything, that
#       every fault can still be planted (a CTest test, so that a change that
#       moves a fault's text fails at once, not at the next full run).
#
# Each fault is three comment lines: "# @ file: what the slip is", "# - old
# text" and "# + new text"; the old text must occur exactly once in the file,
# within one line. A file keeps its line ends (the JUCE patches are CRLF where
# JUCE's sources are). A fault runs against the Release build's suite; one
# written "# @asan file: ..." is a memory slip that only shows as a report, and
# runs against the AddressSanitizer build's suite instead (preset asan, built
# in the scratch clone only when such a fault is planted).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
faults=$(sed -n '/^# FAULTS$/,$p' "$0" | tail -n +2 | sed -n 's/^# //p')

# Every fault can be planted in the tree DIR: the old text occurs exactly once
# in its file, and the new text differs from it.
check_faults() # DIR
{
    echo "$faults" | python3 -c '
import sys
root, lines = sys.argv[1], sys.stdin.read().splitlines()
bad = 0
if len(lines) % 3 != 0:
    sys.exit("mutants.sh: the fault list is not made of three-line entries")
for i in range(0, len(lines), 3):
    header, old, new = lines[i], lines[i + 1], lines[i + 2]
    if not (header.startswith(("@ ", "@asan ")) and old.startswith("- ") and new.startswith("+ ") and old != "- " + new[2:] and ": " in header):
        print(f"mutants.sh: fault {i // 3 + 1} is not written as \"@ file: what\", \"- old\", \"+ new\": {header}", file=sys.stderr)
        bad += 1
        continue
    path = root + "/" + header.split(" ", 1)[1].split(":")[0]
    try:
        count = open(path, newline="").read().count(old[2:])
    except OSError as error:
        print(f"mutants.sh: fault {i // 3 + 1}: {error}", file=sys.stderr)
        bad += 1
        continue
    if count != 1:
        print(f"mutants.sh: fault {i // 3 + 1}: the old text occurs {count} times in {path}: {old[2:]}", file=sys.stderr)
        bad += 1
print(f"{len(lines) // 3} faults, {bad} that cannot be planted")
sys.exit(1 if bad else 0)
' "$1"
}

if [ "${1:-}" = "--check" ]; then
    check_faults "$root"
    exit
fi

scratch=${1:-/tmp/sonavel-mutants}
shift || true
only=("$@")

if [ -d "$scratch/.git" ]; then
    git -C "$scratch" fetch -q "$root" HEAD
    git -C "$scratch" reset -q --hard FETCH_HEAD
else
    git clone -q "$root" "$scratch"
fi
echo "Faults planted in $scratch at $(git -C "$scratch" log -1 --format='%h %s')"

# The builds are the test presets' own: release for every fault, asan (built
# only when a chosen fault needs it) for the memory slips.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# The number, build and text of each chosen fault, five fields a fault.
chosen=()
number=0
while IFS= read -r header && IFS= read -r old && IFS= read -r new; do
    number=$((number + 1))
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $number "* ]]; then
        continue
    fi
    preset=release
    [[ "$header" == "@asan "* ]] && preset=asan
    chosen+=("$number" "$preset" "${header#* }" "${old#- }" "${new#+ }")
done <<<"$faults"

presets=()
for ((i = 1; i < ${#chosen[@]}; i += 5)); do
    [[ " ${presets[*]} " == *" ${chosen[i]} "* ]] || presets+=("${chosen[i]}")
done

build() # PRESET
{
    cmake --build --preset "$1" --parallel "$(nproc)" >"$scratch/build/$1/mutant-build.log" 2>&1
}

# Runs the preset's suite; prints the names of the tests that failed, one a
# line. The check that every fault can be planted (label mutants) is left out:
# with a fault planted it fails by design, and would hide a fault no test
# catches. The sanitizer build leaves out the exact sweeps, as its preset does.
run_suite() # PRESET
{
    local log="$scratch/build/$1/mutant-ctest.log" exclude=mutants
    [ "$1" = release ] || exclude='mutants|exact'
    (cd "$scratch" && xvfb-run -a ctest --preset "$1" --label-exclude "$exclude" --parallel "$(nproc)") >"$log" 2>&1 || true
    sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' |
        sed 's/  # GetParam() = .*//'
}

# Every fault can be planted, before anything is built.
check_faults "$scratch"

cd "$scratch"
for preset in "${presets[@]}"; do
    echo "Building the $preset preset and running its suite once unchanged"
    cmake --preset "$preset" "${launcher[@]}" >/dev/null
    build "$preset"
    baseline=$(run_suite "$preset")
    if [ -n "$baseline" ]; then
        echo "mutants.sh: the unchanged code already fails in the $preset build:" >&2
        echo "$baseline" >&2
        exit 1
    fi
done

table=$(mktemp)
survivors=0

for ((i = 0; i < ${#chosen[@]}; i += 5)); do
    number=${chosen[i]} preset=${chosen[i + 1]} header=${chosen[i + 2]} old=${chosen[i + 3]} new=${chosen[i + 4]}
    file=${header%%:*}
    what=${header#*: }

    if ! python3 - "$scratch/$file" "$old" "$new" <<'EOF'; then
import sys
path, old, new = sys.argv[1:]
text = open(path, newline="").read()
if text.count(old) != 1:
    sys.exit(f"the old text occurs {text.count(old)} times in {path}: {old}")
open(path, "w", newline="").write(text.replace(old, new))
EOF
        echo "mutants.sh: fault $number cannot be planted" >&2
        exit 1
    fi

    echo "Fault $number ($preset build): $what"
    if build "$preset"; then
        failed=$(run_suite "$preset")
    else
        failed="(does not build)"
    fi
    git -C "$scratch" checkout -q -- "$file"

    if [ "$failed" = "(does not build)" ]; then
        survivors=$((survivors + 1))
        result="**the fault does not build: fix its text**"
    elif [ -z "$failed" ]; then
        survivors=$((survivors + 1))
        result="**none: the suite passes**"
    else
        count=$(echo "$failed" | wc -l)
        result="$count: $(echo "$failed" | sed -n '1,6p' | paste -sd ',' | sed 's/,/, /g')"
        [ "$count" -le 6 ] || result="$result, ..."
    fi
    [ "$preset" = release ] || result="$preset build, $result"
    printf '| %d | `%s`: %s | %s |\n' "$number" "$file" "$what" "$result" >>"$table"
done

# Leave the builds as the committed code.
for preset in "${presets[@]}"; do
    build "$preset"
done

echo
echo "| # | fault | tests failed |"
echo "|---|---|---|"
cat "$table"
rm -f "$table"

echo
if [ "$survivors" -gt 0 ]; then
    echo "$survivors fault(s) passed the whole suite"
    exit 1
fi
echo "Every fault failed the suite"
exit 0

# FAULTS
# @ source/ToneEngine.cpp: the wrap waits one step too long at exactly 2 pi
# - return phase >= twoPi ? phase - twoPi : phase;
# + return phase > twoPi ? phase - twoPi : phase;
# @ source/ToneEngine.cpp: the mix divides by 100 instead of multiplying by 0.01
# - settings.mix * 0.01f
# + settings.mix / 100.0f
# @ source/ToneEngine.cpp: the lower tone is floored at 0 Hz instead of 1 Hz
# - std::max (settings.carrier - half, 1.0f)
# + std::max (settings.carrier - half, 0.0f)
# @ source/ToneEngine.cpp: the right phase is written over the left tone's slots
# - phases[count + i] = phaseR;
# + phases[count + i - 1] = phaseR;
# @ source/ToneEngine.cpp: denormals are no longer flushed
# - _mm_setcsr (saved | 0x8040);
# + _mm_setcsr (saved);
# @ source/ToneEngine.h: a new engine starts on the scalar path (same output, many times slower)
# - VectorPath vectorPath = fastestVectorPath();
# + VectorPath vectorPath = VectorPath::scalar;
# @ source/ToneKernelTemplates.h: the rounding guard's band narrowed to 8 doubles either side
# - constexpr long long bandWidth = 128LL << bandShift;
# + constexpr long long bandWidth = 16LL << bandShift;
# @ source/ToneKernelTemplates.h: the guard distrusts every negative sine (same output, far slower)
# - const auto inRange = Path::greater (magnitude, Path::broadcastBits (belowSmallestTrusted))
# + const auto inRange = Path::greater (bits, Path::broadcastBits (belowSmallestTrusted))
# @ source/ToneKernelTemplates.h: a distrusted lane is not recomputed
# - if ((trusted & (1 << lane)) == 0)
# + if ((trusted & (1 << lane)) == 0 && lane > 0)
# @ source/ToneKernelTemplates.h: the last part-vector is stored whole, past the end of the buffer
# - Path::store (all, values);
# + Path::store (destination, values);
# @ source/ToneKernelTemplates.h: the mix multiplies tone level and mix first
# - const Floats tone = (sine * toneGain) * mixFraction;
# + const Floats tone = sine * (toneGain * mixFraction);
# @ source/ToneKernelTemplates.h: the mix limits before the output gain
# - const Floats y = (tone + inGain * sample) * outGain;
# + const Floats y = Path::min (upper, Path::max (lower, tone + inGain * sample)) * outGain;
# @ source/ToneKernelsScalar.cpp: the scalar limit lets anything below -1 through
# - static Floats max (Floats a, Floats b) noexcept { return a > b ? a : b; }
# + static Floats max (Floats, Floats b) noexcept { return b; }
# @ source/ToneKernelsSse2.cpp: the two-wide path reads its verdicts from the low halves
# - static int lanesSet (Bits x) noexcept { return _mm_movemask_pd ((__m128d) x); }
# + static int lanesSet (Bits x) noexcept { return _mm_movemask_ps ((__m128) x) & 3; }
# @ source/Parameters.h: the mix's default moved, so that saved projects without it sound different
# - { "mix",     "Wet Mix",               0.0f,  100.0f, 0.1f,  100.0f, "%",  &ToneSettings::mix },
# + { "mix",     "Wet Mix",               0.0f,  100.0f, 0.1f,   50.0f, "%",  &ToneSettings::mix },
# @ source/ExactSine.cpp: the cosine series runs in double-double for only three steps
# - DoubleDouble cosineOf (DoubleDouble r) noexcept { return series (multiply (r, r), cosineReciprocals, 9); }
# + DoubleDouble cosineOf (DoubleDouble r) noexcept { return series (multiply (r, r), cosineReciprocals, 3); }
# @ source/ExactSine.cpp: a small phase that is itself a midpoint rounds away from zero
# - return x == midpoint ? towardsZero : nearest;
# + return nearest;
# @ source/ExactSine.cpp: a mistyped word of 2/pi far into the table (the phases of 2^900 and up)
# - 0x4f463f669e5fea2dull
# + 0x5f463f669e5fea2dull
# @ source/ExactSine.cpp: a phase rounded up to the next quadrant keeps the quadrant below
# - f.quadrant = (f.quadrant + 1) & 3;
# + f.quadrant = f.quadrant & 3;
# @ source/DecibelGain.cpp: the power of ten's series cut short
# - for (int n = 22; n >= 1; --n)
# + for (int n = 8; n >= 1; --n)
# @ source/DecibelGain.cpp: the gain floor at -100 dB moved to -60 dB
# - return decibels > -100.0f ? powerOfTen (decibels * 0.05f) : 0.0f;
# + return decibels > -60.0f ? powerOfTen (decibels * 0.05f) : 0.0f;
# @ source/StateTextCheck.cpp: a continuation byte is checked by its top bit alone
# - if ((bytes[i + k] & 0xc0) != 0x80)
# + if ((bytes[i + k] & 0x80) != 0x80)
# @ source/StateTextCheck.cpp: hexadecimal character references are not recognised
# - const size_t first = at + (hex ? 3 : 2), maxDigits = hex ? 8 : 12;
# + const size_t first = at + 2, maxDigits = hex ? 8 : 12;
# @ source/StateTextCheck.cpp: overlong three-byte forms let through
# - low = 0xa0;
# + low = 0x80;
# @ source/StateTextCheck.cpp: nesting allowed ten times deeper
# - constexpr int maxDepth = 64;
# + constexpr int maxDepth = 640;
# @ source/PluginProcessor.cpp: the tail reported as none again
# - return std::numeric_limits<double>::infinity();
# + return 0.0;
# @ presets/factory-presets.csv: a preset's carrier moved without the user guide
# - Gamma 40 Hz,0,400,40,-24,100,0
# + Gamma 40 Hz,0,440,40,-24,100,0
# @ docs/guide/CMakeLists.txt: the guide links its pictures and style instead of holding them
# - --from markdown --to html5 --standalone --self-contained
# + --from markdown --to html5 --standalone
# @ host/tool/Editor.h: the editor's screenshot taken before the editor has painted
# - static constexpr double defaultSeconds = 1.0;
# + static constexpr double defaultSeconds = 0.0;
# @ source/StateTextCheck.cpp: a processing instruction directly inside the root let through
# - i = depth > 0 ? npos : find (i + 2, "?>");
# + i = depth > 1 ? npos : find (i + 2, "?>");
# @ source/StateTextCheck.cpp: a comment's end looked for from its second character, so that "<!-->" ends it
# - i = find (i + 4, "-->");
# + i = find (i + 2, "-->");
# @ cmake/juce-patches/0005-vst3-refuse-process-calls-outside-the-setup.patch: process takes blocks of up to four times what the setup announced
# - +        if (data.numSamples < 0 || data.numSamples > processSetup.maxSamplesPerBlock
# + +        if (data.numSamples < 0 || data.numSamples > 4 * processSetup.maxSamplesPerBlock
# @ source/VectorPath.cpp: only the first feature of a path's row is checked, so that a CPU with AVX2 but no FMA takes the AVX2 path
# - names.remove_prefix (end == std::string_view::npos ? names.size() : end + 1);
# + names = {};
# @ cmake/juce-patches/0010-vst3-linux-run-loop-kept-for-other-editors.patch: an editor closing erases every entry of the host's run loop, the other editors' too
# - +                    hostRunLoops.erase (it);
# + +                    hostRunLoops.erase (runLoop);
# @ cmake/juce-patches/0013-vst3-process-data-delivery-stopped-from-any-thread.patch: the component's timer never starts, so listeners hear of automation only at a state read
# - : processor (&p)   { startTimer (20); }
# + : processor (&p)   { (void) 20; }
# @ cmake/juce-patches/0011-vst3-parameter-changes-without-locks.patch: the listeners are not brought up to date before a state restore (the comment swallows the next line)
# - +        // host's last automation would take the value as already set.
# + +        // host's last automation would take the value as already set. \
# @ cmake/juce-patches/0011-vst3-parameter-changes-without-locks.patch: the host's automation is sent back to it as edits
# - +                const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };
# + +                bool echoed = false; const InParameterChangedCallbackSetter scopedSetter { echoed };
# @ source/ToneEngine.cpp: the host's thread is left flushing denormals after a block
# - ~ScopedFlushDenormals() noexcept { _mm_setcsr (saved); }
# + ~ScopedFlushDenormals() noexcept {}
# @ lv2/HostValue.h: a control half-way between two steps snaps down, where JUCE rounds it up
# - v = start + interval * std::floor ((v - start) / interval + 0.5f);
# + v = start + interval * std::floor ((v - start) / interval + 0.49f);
# @ lv2/SonavelLv2.cpp: an infinite control is taken, not ignored
# - if (const float* port = instance.controls[i]; port != nullptr && std::isfinite (*port))
# + if (const float* port = instance.controls[i]; port != nullptr && ! std::isnan (*port))
# @ source/ToneEngine.h: rates above 1.536 MHz taken, by both formats
# - return rate >= lowestSampleRate && rate <= highestSampleRate;
# + return rate >= lowestSampleRate;
# @ lv2/SonavelLv2.cpp: the left input is copied to the left output before the right input is read, so a shared buffer crosses the channels
# - std::memcpy (instance.dry[c], in + done, sizeof (float) * (size_t) frames);
# + std::memcpy (instance.dry[c], in + done, sizeof (float) * (size_t) frames), c == 0 && instance.audioOut[0] != nullptr ? (void) std::memcpy (instance.audioOut[0] + done, in + done, sizeof (float) * (size_t) frames) : (void) 0;
# @ lv2/SonavelLv2.cpp: the bypass fade lasts 50 ms instead of 5
# - constexpr double bypassFadeSeconds = 0.005;
# + constexpr double bypassFadeSeconds = 0.05;
# @ lv2/SonavelLv2.cpp: the tones stop at the start of a fade out instead of running through it
# - processWet (instance, 0, done);
# + processWet (instance, 0, step > 0 ? done : 0);
# @ lv2/SonavelLv2.cpp: the first run after activate fades from bypassed
# - instance.fadePosition = instance.enabled ? instance.fadeFrames : 0;
# + instance.fadePosition = 0;
# @ host/source/HostPresets.cpp: the preset scan takes any file in a preset folder for a preset
# - if (entry.path().extension() == ".vstpreset" && entry.is_regular_file (error))
# + if (entry.is_regular_file (error))
# @ host/source/HostPresets.cpp: the preset scan calls the user's own folder a factory one
# - folders.push_back ({ PresetScope::user, homeFolder() / ".vst3" / "presets" / below });
# + folders.push_back ({ PresetScope::userFactory, homeFolder() / ".vst3" / "presets" / below });
# @asan cmake/juce-patches/0015-vst3-bypass-listener-leaves-with-the-controller.patch: the controller's bypass listener stays on the parameter after terminate
# - +                ownedParameterListeners.clear();
# + +                (void) ownedParameterListeners;
