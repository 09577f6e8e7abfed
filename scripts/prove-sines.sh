#!/usr/bin/env bash
# The long runs of the tones' sine against MPFR: 10^9 random phases (or as many
# as asked) through sineToFloat and every vector path this CPU runs, on every
# core, then the search for the phases whose sine comes closest to a midpoint
# between two floats in every binade of sine from 2^-26 to 1, written to
# BUILD/sine-hard-cases.csv (tests/data/sine-hard-cases.csv keeps the copy the
# tests check). Prints both tables; exits non-zero on any mismatch.
#
#   bash scripts/prove-sines.sh [PHASES [BUILD]]   (about 17 minutes on 2 cores)
set -euo pipefail
cd "$(dirname "$0")/.."

phases=${1:-1000000000}
build=${2:-build/release}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target SonavelSineProof
"$build/tests/SonavelSineProof" sweep "$phases" "$(nproc)" | tee "$build/sine-proof.txt"
"$build/tests/SonavelSineProof" closest "$build/sine-hard-cases.csv" | tee -a "$build/sine-proof.txt"
