#!/usr/bin/env bash
# Builds Sonavel Studio FX (Release), installs the bundle into ~/.vst3 (and the
# LV2 bundle into ~/.lv2) and the
# factory presets and the user guide where Linux hosts look for presets, and
# shows it working: what a VST 3 host sees of it, a few seconds of the
# default tone pair rendered through it, with the guide's pictures of it (a
# spectrogram and a plot of the two tones and their beat), and the presets a
# host finds for it (vst3host presets). The build is the CMake
# preset release in build/release, the tree scripts/run-tests.sh tests: here only
# what is installed and shown is built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

build=build/release
source scripts/use-ccache.sh

cmake --preset release
cmake --build --preset release --parallel "$(nproc)" --target SonavelStudioFX_VST3 vst3host SonavelPresets SonavelGuide SonavelBenchmarks

bundle="Sonavel Studio FX.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle"
cp -R "$build/SonavelStudioFX_artefacts/Release/VST3/$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$bundle"
echo "Installed: $installed"

# The factory presets and the guide, beside any presets the user saved there
# (those are left alone).
presets="$HOME/.vst3/presets/Tovrin Studios/Sonavel Studio FX"
mkdir -p "$presets"
cp "$build"/factory-presets/*.vstpreset "$build/guide/Sonavel Studio FX Guide.html" "$presets/"
echo "Presets:   $presets"
echo "Guide:     $presets/Sonavel Studio FX Guide.html"

"$build/host/vst3host" info "$installed"

# The LV2 bundle, for hosts that speak only LV2 (Audacity, Qtractor).
cmake --build "$build" --parallel "$(nproc)" --target SonavelStudioFX_LV2
lv2_bundle=sonavel-studio-fx.lv2
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/$lv2_bundle"
cp -R "$build/LV2/$lv2_bundle" "$HOME/.lv2/"
echo "Installed: $HOME/.lv2/$lv2_bundle"
lv2info https://tovrinstudios.com/plugins/sonavel-studio-fx | sed -n 1,8p

mkdir -p demo
"$build/host/vst3host" render "$installed" demo/default-tone-pair.wav --seconds 4 --rate 48000
cp "$build"/docs/guide/pictures/{spectrogram,tones}.png demo/
echo "Demo: demo/default-tone-pair.wav, demo/spectrogram.png and demo/tones.png"

# The presets a VST 3 host lists for the plug-in now, in the order hosts scan
# their folders: the ones installed above (User) and any in the shared folders.
echo "Presets a VST 3 host finds for it (vst3host presets):"
"$build/host/vst3host" presets "$installed"
