#!/usr/bin/env bash
# Installs the Debian bookworm packages that building, running and testing
# Sonavel Studio FX need; "windows" adds what the Windows cross-build and its
# checks under Wine need, "arm64" the 64-bit ARM cross-build (Debian's cross
# toolchain and, through multiarch, the arm64 libraries JUCE and the tests
# link). Safe to run again; asks for sudo when not root.
# "release" (as the first or a later argument) adds what scripts/package.sh and
# the install tests need.
# The user guide's pictures need a font that JUCE finds through fonts.conf.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config patch
    juce-modules-source
    libgtest-dev libgmock-dev
    libbenchmark-dev
    libsndfile1-dev sox
    pandoc fonts-dejavu-core fontconfig-config
    xvfb xauth
    clang libclang-rt-14-dev
    python3 qemu-user
    libmpfr-dev python3-mpmath
    lv2-dev lilv-utils lv2file jalv jackd2 sordi
)

if [ "${1:-}" = windows ]; then
    packages+=(
        dpkg-dev googletest
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
        mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev
        wine64 wine icoutils curl
    )
fi

if [ "${1:-}" = arm64 ]; then
    packages+=(
        g++-aarch64-linux-gnu
        libfreetype-dev:arm64 libpng-dev:arm64 libjpeg62-turbo-dev:arm64
        libgtest-dev:arm64 libgmock-dev:arm64 libsndfile1-dev:arm64
    )
fi

if [[ " $* " == *" release "* ]]; then
    packages+=(debootstrap dpkg-dev nsis lintian zip unzip binutils xvfb xdotool imagemagick)
fi

run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    if [[ " ${missing[*]} " == *":arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
        run_as_root dpkg --add-architecture arm64
    fi
    echo "Installing: ${missing[*]}"
    run_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
