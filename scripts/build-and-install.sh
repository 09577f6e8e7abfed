#!/usr/bin/env bash
# Builds Sonavel Studio FX (Release), installs the bundle into ~/.vst3 and the
# factory presets where Linux hosts look for them, and shows it working: what a
# VST 3 host sees of it, and a few seconds of the default tone pair rendered
# through it, with a spectrogram.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

build=build/release
# ccache only speeds up rebuilds; the build does not need it.
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DSONAVEL_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)" --target SonavelStudioFX_VST3 vst3host SonavelPresets SonavelBenchmarks

bundle="Sonavel Studio FX.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle"
cp -R "$build/SonavelStudioFX_artefacts/Release/VST3/$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$bundle"
echo "Installed: $installed"

# The factory presets, beside any the user saved there (those are left alone).
presets="$HOME/.vst3/presets/Tovrin Studios/Sonavel Studio FX"
mkdir -p "$presets"
cp "$build"/factory-presets/*.vstpreset "$presets/"
echo "Presets:   $presets"

"$build/host/vst3host" info "$installed"

mkdir -p demo
"$build/host/vst3host" render "$installed" demo/default-tone-pair.wav --seconds 4 --rate 48000
# Resampled to 1 kHz so that the two tones, 8 Hz apart, show as separate lines
# (top: left channel at 216 Hz; bottom: right channel at 224 Hz).
sox -V1 demo/default-tone-pair.wav -n rate 1k spectrogram -x 640 -y 513 -z 80 \
    -t "Sonavel Studio FX, default settings: 216 Hz left, 224 Hz right" -o demo/spectrogram.png
echo "Demo: demo/default-tone-pair.wav and demo/spectrogram.png"
