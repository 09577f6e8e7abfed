#!/usr/bin/env bash
# Runs every test from scratch: installs what is missing, then
#   1. builds the plug-in, our VST 3 host and the tests (Release) and runs them
#      through CTest: unit tests, host-level tests on the built bundle,
#      real-time safety and hostile-state tests; then runs the engine tests and
#      a render on other CPU models under qemu-user;
#   2. the reliability checks: AddressSanitizer + UBSan and ThreadSanitizer
#      builds with their tests, and a bounded run of each fuzzer;
#   3. cross-builds the Windows x64 module and checks it under Wine;
#   4. makes the release files (scripts/package.sh, reusing the Windows build)
#      and installs them as a musician does: the Windows installer under Wine,
#      the .deb and the tarball in minimal Debian 11 and 13 trees.
set -euo pipefail
cd "$(dirname "$0")/.."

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

build=build/test

# ccache only speeds up rebuilds; the build does not need it.
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"

# The editor tests build JUCE components; give them a display of their own.
xvfb-run -a ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The same build on CPUs this machine is not (qemu-user): the path each takes,
# its engine tests and a render compared with this machine's.
bash scripts/test-other-cpus.sh "$build"

bash scripts/run-reliability.sh

# The Windows checks compare their renders with this Linux build's.
bash scripts/build-windows.sh
SONAVEL_LINUX_BUILD="$build" bash scripts/test-windows.sh

# The release files, and installing them. The audio of the released Linux module
# is compared with this build's.
[ -z "$debian_trees" ] || wait "$debian_trees" || { cat build/debian-trees.log >&2; exit 1; }
bash scripts/package.sh
bash scripts/test-windows-installer.sh
"${as_root[@]}" env SONAVEL_LINUX_BUILD="$build" bash scripts/test-linux-packages.sh
