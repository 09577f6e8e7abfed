#!/usr/bin/env bash
# Checks the gains' power of ten against MPFR for every float exponent the gain
# parameters can give (-3 ... 1.2, about 2.1 * 10^9 floats) on every core, and
# prints the table (also kept in BUILD/gain-proof.txt). Takes about an hour of
# CPU; run it after changing source/DecibelGain.cpp.
#
#   bash scripts/prove-gains.sh [BUILD]    (BUILD: build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target SonavelGainProof
"$build/tests/SonavelGainProof" "$(nproc)" | tee "$build/gain-proof.txt"
