#!/usr/bin/env bash
# Checks the Windows module that scripts/build-windows.sh built, under Wine
# (headless, a private prefix in build/windows-wine):
#
#   1. CTest (test preset windows, Wine as the toolchain's emulator): the
#      module's file (it exports exactly GetPluginFactory, InitDll and ExitDll,
#      imports Windows' own DLLs only and carries one version resource), each
#      vector path's code, ours and SLEEF's, using only the instruction sets the
#      engine requires for it, the unit tests, and the engine tests on every
#      vector path the CPU has;
#   2. the host-level tests, built for Windows, under Wine: entry points, class
#      identifiers in COM byte order, version resource, factory, buses, units,
#      parameters, processing against the reference, bypass, state, and the
#      editor in a real window on a virtual display (Xvfb), the audio thread
#      beside it (no wait for a message thread held inside an edit) and its
#      real-time safety (no allocation, free or wait in any process call, the
#      module's own calls counted);
#   3. the Windows vst3host renders the same audio as the Linux one from the same
#      settings, bit for bit (any difference is reported in samples and ulps);
#   4. the Windows vst3host works in folders whose names are not ASCII (Köln\東京):
#      the module copied there and loaded from there, the input, the preset and
#      the output there, by absolute and by relative path, renders bit for bit
#      what it renders from ASCII paths, replacing an older output file;
#   5. a render killed while writing its output (its file size limit reached)
#      leaves the older file at that path whole, byte for byte.
#
# The Linux renders come from SONAVEL_LINUX_BUILD (default build/release, the
# build scripts/run-tests.sh and scripts/build-and-install.sh make); when it
# holds no vst3host, the Linux bundle, the tool and the render comparison are
# built there (preset release).
# Uses the packages that
# scripts/install-packages.sh and scripts/build-windows.sh install (g++, sox,
# libsndfile, Wine, icoutils, mingw-w64's binutils). Exits non-zero if any check
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build="$root/build/windows"
checks="$root/build/windows-checks"
bundle_name="Sonavel Studio FX.vst3"
bundle="$build/SonavelStudioFX_artefacts/Release/VST3/$bundle_name"
module="$bundle/Contents/x86_64-win/$bundle_name"

[ -f "$module" ] || { echo "test-windows: no module at $module; run scripts/build-windows.sh first" >&2; exit 2; }

rm -rf "$checks"
mkdir -p "$checks"

failures=()
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1" >&2; failures+=("$1"); }

#-------------------------------------------------------------------------------
# 2. The host-level tests under Wine.
export WINEPREFIX="$root/build/windows-wine"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers, no debugger for the crash a death test provokes, no
# display: everything runs as console programs.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

wine=$(command -v wine64 || command -v wine)
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver -w
fi

if timeout 900 "$wine" "$build/tests/host/SonavelHostTests.exe" --gtest_brief=1 --gtest_filter='-EditorWindowTest.*:*AfterTheEditor' \
    >"$checks/host-tests.txt" 2>&1; then
    pass "host-level tests under Wine: $(grep -o '[0-9]* tests' "$checks/host-tests.txt" | tail -n 1) passed"
else
    cat "$checks/host-tests.txt" >&2
    fail "host-level tests under Wine"
fi
sed -n '/^VS_VERSION_INFO/,/^VarFileInfo/p' "$checks/host-tests.txt"

# The editor in a real Win32 window, on a virtual display of its own: it paints,
# repaints by itself after the host changes a parameter, lays out to the sizes
# the host gives it, and opens and closes again and again. The Wine server
# starts afresh on each side of it, so that Wine's desktop belongs to this
# display alone. The pictures the test compares are kept in
# build/windows-checks/editor-pictures. The teardown cases that open the editor
# first run here too.
wineserver -k >/dev/null 2>&1 || true
mkdir -p "$checks/editor-pictures"
if SONAVEL_TEST_PICTURES="$checks/editor-pictures" timeout 900 xvfb-run -a "$wine" "$build/tests/host/SonavelHostTests.exe" \
    --gtest_brief=1 --gtest_filter='EditorWindowTest.*:*AfterTheEditor' >"$checks/editor-window-tests.txt" 2>&1; then
    pass "the editor in a Win32 window under Wine: $(grep -o '[0-9]* tests' "$checks/editor-window-tests.txt" | tail -n 1) passed"
else
    cat "$checks/editor-window-tests.txt" >&2
    fail "the editor in a Win32 window under Wine"
fi
# The audio thread's real-time safety: the module's import table is pointed at
# counting stand-ins for the C runtime's allocator and the system's waits, and
# no process call, with 0, 1 or 6 parameter changes a block and the editor
# closed, open, or opening and closing meanwhile, reaches any of them.
if timeout 600 xvfb-run -a "$wine" "$build/tests/reliability/SonavelHostRealtimeTests.exe" --gtest_brief=1 \
    >"$checks/realtime-tests.txt" 2>&1; then
    pass "real-time safety of the audio thread under Wine: $(grep -o '[0-9]* tests' "$checks/realtime-tests.txt" | tail -n 1) passed"
else
    cat "$checks/realtime-tests.txt" >&2
    fail "real-time safety of the audio thread under Wine"
fi
if timeout 300 xvfb-run -a "$wine" "$build/host/vst3host.exe" editor "$bundle" --set carrier=432 \
    --screenshot "$checks/editor-pictures/vst3host-editor.png" >"$checks/editor-tool.txt" 2>&1 &&
    [ -s "$checks/editor-pictures/vst3host-editor.png" ]; then
    pass "vst3host editor under Wine: $(head -n 1 "$checks/editor-tool.txt" | tr -d '\r')"
else
    cat "$checks/editor-tool.txt" >&2
    fail "vst3host editor under Wine"
fi
wineserver -k >/dev/null 2>&1 || true

# 1. CTest, with Wine as the toolchain's emulator (the test preset windows: labels
# binary and unit, not editor, as Wine has no display here): the module's file
# and each path's instructions, read here; SLEEF's vector sines against the
# exact sine, bit for bit, and the engine tests once on every vector path
# (EngineWith_*_Sines), under Wine; a path this CPU lacks is reported as
# skipped, with its reason. One Wine server
# serves them all, its own programs (services.exe, explorer.exe, ...) started
# first, with their output elsewhere: started by a test, they would hold CTest's
# pipe open, and CTest would wait for them until the test's time runs out.
wineserver -p
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
if ctest --preset windows --parallel "${JOBS:-$(nproc)}" >"$checks/unit-tests.txt" 2>&1; then
    pass "CTest's Windows tests: $(grep -E 'tests passed' "$checks/unit-tests.txt" | tail -n 1)"
    grep -E 'Skipped' "$checks/unit-tests.txt" | sed 's/^/    /' || true
else
    cat "$checks/unit-tests.txt" >&2
    fail "CTest's Windows tests"
fi
wineserver -k >/dev/null 2>&1 || true

#-------------------------------------------------------------------------------
# 3. The same renders on Linux and on Windows.
linux_build="${SONAVEL_LINUX_BUILD:-$root/build/release}"
if [ ! -x "$linux_build/host/vst3host" ] || [ ! -x "$linux_build/tests/SonavelCompareRenders" ]; then
    # The everyday Release build, brought up to date: the bundle and the tool.
    linux_build="$root/build/release"
    echo "Building the Linux bundle and vst3host in $linux_build"
    source scripts/use-ccache.sh
    [ -f "$linux_build/CMakeCache.txt" ] || cmake --preset release >/dev/null
    cmake --build --preset release --parallel "${JOBS:-$(nproc)}" --target SonavelStudioFX_VST3 vst3host SonavelCompareRenders >/dev/null
fi
linux_tool="$linux_build/host/vst3host"
linux_bundle="$linux_build/SonavelStudioFX_artefacts/Release/VST3/$bundle_name"
windows_tool="$build/host/vst3host.exe"
compare_renders="$linux_build/tests/SonavelCompareRenders"

# A stereo input of its own, rendered once on Linux: -6 dBFS noise and a sine.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$checks/input.wav" \
    synth 3 whitenoise sine 997 gain -6 2>/dev/null

# name | vst3host render options. Besides everyday settings: tones whose phases
# land exactly on 2 pi and pass pi on the same doubles every cycle, at three
# rates (the sine's zero crossings, where it is tiniest), and every 0.1-dB step
# of the three gains, one a block.
cases=(
    "defaults|--seconds 2 --rate 48000"
    "loud-tones-limited|--seconds 2 --rate 44100 --block 100 --set carrier=1000 --set beat=40 --set tone=0 --set output=12"
    "low-tones-96k|--seconds 2 --rate 96000 --block 256 --set carrier=20 --set beat=40 --set tone=-6"
    "input-gain-and-mix|--in $checks/input.wav --block 480 --set input=6 --set mix=50 --set carrier=432 --set beat=6"
    "bypass|--in $checks/input.wav --bypass"
    "zero-crossings-44k|--seconds 2 --rate 44100 --set carrier=630.3 --set beat=0.6"
    "zero-crossings-22k|--seconds 2 --rate 22050 --set carrier=551.5 --set beat=0.5"
    "zero-crossings-88k|--seconds 2 --rate 88200 --set carrier=945.3 --set beat=0.6"
    "input-steps|--in $checks/input.wav --block 256 --set mix=50 --sweep input=-24:24:0.1"
    "tone-steps|--seconds 1 --rate 48000 --block 64 --sweep tone=-60:0:0.1"
    "output-steps|--in $checks/input.wav --block 256 --set mix=50 --set tone=-6 --sweep output=-24:12:0.1"
)

echo "Linux against Windows renders (bit for bit):"
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    read -r -a options <<<"${entry#*|}"
    linux_out="$checks/render-$name-linux.wav"
    windows_out="$checks/render-$name-windows.wav"

    if ! "$linux_tool" render "$linux_bundle" "$linux_out" "${options[@]}" >/dev/null; then
        fail "render $name on Linux"
        continue
    fi
    if ! timeout 300 "$wine" "$windows_tool" render "$bundle" "$windows_out" "${options[@]}" >/dev/null 2>"$checks/render-$name-windows.err"; then
        cat "$checks/render-$name-windows.err" >&2
        fail "render $name on Windows"
        continue
    fi

    if result=$("$compare_renders" "$linux_out" "$windows_out"); then
        pass "render $name, Linux against Windows: $result"
    else
        fail "render $name, Linux against Windows: $result"
    fi
done

# The comparison itself notices a real difference: a carrier 0.1 Hz off.
"$linux_tool" render "$linux_bundle" "$checks/render-carrier-off-linux.wav" --seconds 2 --rate 48000 --set carrier=220.1 >/dev/null
if "$compare_renders" "$checks/render-defaults-linux.wav" "$checks/render-carrier-off-linux.wav" >/dev/null; then
    fail "the render comparison does not notice a carrier 0.1 Hz off"
else
    pass "the render comparison notices a carrier 0.1 Hz off"
fi

#-------------------------------------------------------------------------------
# 4. Paths beyond ASCII. Wine hands the tool its arguments through the locale's
# character set, so the locale is a UTF-8 one here.
export LC_ALL=C.UTF-8
ascii="$checks/paths-ascii"
unicode_name="Köln/東京"
unicode="$checks/$unicode_name"
mkdir -p "$ascii" "$unicode/Plug-ins"
cp -R "$bundle" "$unicode/Plug-ins/"
cp "$checks/input.wav" "$unicode/Eingang – Süd.wav"
settings=(--set carrier=432 --set beat=6 --set mix=50 --set input=6)

# The same preset, saved into each folder by the tool from each bundle.
if timeout 300 "$wine" "$windows_tool" preset save "$bundle" "$ascii/preset.vstpreset" "${settings[@]}" \
    >/dev/null 2>"$checks/paths-preset-ascii.err" &&
    timeout 300 "$wine" "$windows_tool" preset save "$unicode/Plug-ins/$bundle_name" "$unicode/Voreinstellung 設定.vstpreset" \
        "${settings[@]}" >/dev/null 2>"$checks/paths-preset-unicode.err" &&
    cmp -s "$ascii/preset.vstpreset" "$unicode/Voreinstellung 設定.vstpreset"; then
    pass "preset save into $unicode_name from the bundle there: the same bytes as from ASCII paths"
else
    cat "$checks/paths-preset-ascii.err" "$checks/paths-preset-unicode.err" >&2
    fail "preset save into $unicode_name"
fi

render_options=(--block 480)
if ! timeout 300 "$wine" "$windows_tool" render "$bundle" "$ascii/out.wav" --in "$checks/input.wav" \
    --preset "$ascii/preset.vstpreset" "${render_options[@]}" >/dev/null 2>"$checks/paths-render-ascii.err"; then
    cat "$checks/paths-render-ascii.err" >&2
    fail "render from ASCII paths"
fi

# name | folder the tool runs in | bundle | input | preset | output
path_cases=(
    "absolute paths|$root|$unicode/Plug-ins/$bundle_name|$unicode/Eingang – Süd.wav|$unicode/Voreinstellung 設定.vstpreset|$unicode/Ausgabe 出力.wav"
    "relative paths|$checks|$unicode_name/Plug-ins/$bundle_name|$unicode_name/Eingang – Süd.wav|$unicode_name/Voreinstellung 設定.vstpreset|$unicode_name/relativ 相対.wav"
)
for entry in "${path_cases[@]}"; do
    IFS='|' read -r name folder path_bundle path_input path_preset path_output <<<"$entry"
    output_file=$path_output
    [[ "$output_file" == /* ]] || output_file="$folder/$path_output"
    # An older file at the output path, to be replaced.
    echo "an older render" >"$output_file"
    # Sample for sample (the files' headers carry the time they were written).
    if (cd "$folder" && timeout 300 "$wine" "$windows_tool" render "$path_bundle" "$path_output" --in "$path_input" \
        --preset "$path_preset" "${render_options[@]}" >/dev/null 2>"$checks/paths-render-$name.err") &&
        result=$("$compare_renders" "$ascii/out.wav" "$output_file" 2>&1); then
        pass "render in $unicode_name, $name (module, input, preset and output there): bit for bit the render from ASCII paths ($result), the older file replaced"
    else
        cat "$checks/paths-render-$name.err" >&2
        fail "render in $unicode_name, $name: ${result:-no render}"
    fi
    result=
done
left=$(find "$unicode" -name '*.partial-*')
[ -z "$left" ] && pass "renders in $unicode_name leave no temporary files" || fail "temporary files left: $left"

#-------------------------------------------------------------------------------
# 5. A render killed part-way through writing its output: the shell's file size
# limit (256 KiB, a 10-second render takes 3.75 MiB) stops the tool's process in
# the middle of the file, every time at the same place. The Wine server runs on
# without the limit: the one running now is let go, and a lasting one started.
wineserver -w
wineserver -p
older="$unicode/Ausgabe 出力.wav"
cp "$older" "$checks/older.wav"
status=0
(ulimit -f 256 && exec timeout 300 "$wine" "$windows_tool" render "$bundle" "$older" --seconds 10 --rate 48000) \
    >/dev/null 2>"$checks/killed-render.err" || status=$?
partial=$(find "$unicode" -name 'Ausgabe 出力.wav.partial-*' -printf '%s bytes ')
echo "Render under a 256 KiB file size limit: exit status $status; partial file left: ${partial:-none}"
if [ $status -ne 0 ] && cmp -s "$older" "$checks/older.wav"; then
    pass "a render that stops part-way through writing leaves the older file whole ($(stat -c %s "$older") bytes, unchanged)"
else
    fail "a render that stops part-way through writing: exit status $status, the older file $(cmp -s "$older" "$checks/older.wav" && echo "is whole" || echo "is changed or gone")"
fi
find "$unicode" -name '*.partial-*' -delete

#-------------------------------------------------------------------------------
if [ ${#failures[@]} -gt 0 ]; then
    echo "test-windows: ${#failures[@]} check(s) failed:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "test-windows: all checks passed"
