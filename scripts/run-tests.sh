#!/usr/bin/env bash
# Runs every test from scratch: installs what is missing, then
#   1. builds the plug-in, our VST 3 host, the guide and the tests (CMake preset
#      release, build/release: the tree scripts/build-and-install.sh builds too)
#      and runs every test through CTest: unit tests, the exact sweeps against
#      MPFR (only here), host-level tests on the built bundle, real-time safety
#      and hostile-state tests, and, under qemu-user on other CPU models, the
#      path each takes, the engine tests on every path it has and a render;
#   2. the reliability checks: AddressSanitizer + UBSan and ThreadSanitizer
#      builds (presets asan, tsan) with their tests but the exact sweeps, and a
#      one-minute run of each fuzzer;
#   3. cross-builds the Windows x64 module (preset windows) and runs its tests
#      through CTest, under Wine;
#   4. cross-builds both formats for 64-bit ARM Linux (preset arm64) and runs
#      their tests under qemu-aarch64, as a Cortex-A72 and as a Neoverse N1;
#   5. makes the release files (scripts/package.sh, reusing the Windows build)
#      and installs them as a musician does: the Windows installer under Wine,
#      the .deb and the tarball in minimal Debian 11 and 13 trees.
# Each step's time is printed as it starts, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
step_start=$SECONDS
step_name=
times=()
step() # name of the step that starts now
{
    [ -z "$step_name" ] || times+=("$(printf '%5d s  %s' $((SECONDS - step_start)) "$step_name")")
    step_name=$1
    step_start=$SECONDS
    [ -z "$step_name" ] || printf '\n==== %s (%d s so far)\n' "$step_name" $((SECONDS - start))
}
trap 'step ""; printf "\nStep times:\n"; printf "%s\n" "${times[@]}"' EXIT

step "packages"
bash scripts/install-packages.sh

# The Debian 11 sysroot of the portable build and the minimal Debian trees of the
# install tests are mostly downloads: as root, they are made in the background
# meanwhile (otherwise the release steps make them, through sudo).
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
bash scripts/install-packages.sh release
debian_trees=
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p build
    (bash cmake/toolchains/make-linux-sysroot.sh "$PWD/build/sysroot-bullseye" && bash scripts/test-linux-packages.sh --prepare) \
        >build/debian-trees.log 2>&1 &
    debian_trees=$!
fi

build=build/release
source scripts/use-ccache.sh

# The workflow preset configures, builds and runs CTest. The editor tests build
# JUCE components; they get a display of their own.
export CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) CTEST_PARALLEL_LEVEL=$(nproc)
step "Release: build and tests"
xvfb-run -a cmake --workflow --preset release

step "sanitizers and fuzzers"
bash scripts/run-reliability.sh

# The Windows tests compare their renders with this Linux build's (build/release).
step "Windows: build"
bash scripts/build-windows.sh
step "Windows: tests under Wine"
xvfb-run -a ctest --preset windows

step "ARM64: build and tests under qemu"
bash scripts/install-packages.sh arm64
cmake --workflow --preset arm64
ctest --preset arm64-neoverse-n1

# The release files, and installing them. The audio of the released Linux module
# is compared with this build's.
step "waiting for the Debian trees"
[ -z "$debian_trees" ] || wait "$debian_trees" || { cat build/debian-trees.log >&2; exit 1; }
step "release files"
bash scripts/package.sh
step "Windows installer under Wine"
bash scripts/test-windows-installer.sh
step "Linux packages in Debian trees"
"${as_root[@]}" env SONAVEL_LINUX_BUILD="$build" bash scripts/test-linux-packages.sh
echo "All tests passed."
