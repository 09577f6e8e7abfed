#!/usr/bin/env bash
# Cross-builds the 64-bit Windows module of Sonavel Studio FX on Debian bookworm
# with mingw-w64, from a fresh machine:
#
#   1. installs the cross compiler, Wine and icoutils when missing (apt-get, as
#      root or through sudo);
#   2. builds the static libraries the Windows build needs and Debian's JUCE
#      leaves out (libpng, libjpeg-turbo) or our host needs (libsndfile,
#      googletest), from Debian's own source packages, into build/windows-deps;
#   3. builds the bundle, our vst3host tool and the host-level tests for Windows
#      in build/windows.
#
# The module lands at
#   build/windows/SonavelStudioFX_artefacts/Release/VST3/Sonavel Studio FX.vst3/
#       Contents/x86_64-win/Sonavel Studio FX.vst3
# scripts/test-windows.sh checks it under Wine.
#
# JOBS sets the parallel jobs (default: the number of processors). ccache is used
# when installed; CCACHE_DISABLE=1 switches it off.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs="${JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
deps="$root/build/windows-deps"
prefix="$deps/prefix"
build="$root/build/windows"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
juce_dir=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5

#-------------------------------------------------------------------------------
# 1. Packages
bash scripts/install-packages.sh windows

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}")

#-------------------------------------------------------------------------------
# 2. Static libraries for the target, each built once into $prefix.

# Debian's source packages through an apt configuration of our own, with deb-src
# lines for bookworm (its point releases carry the security fixes): the system's
# apt sources stay as they are.
apt_dir="$deps/apt"
private_apt=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o Debug::NoLocking=1
    -o APT::Sandbox::User=root
)

fetch_source() # package folder
{
    local package=$1 folder=$2
    [ -d "$deps/src/$folder" ] && return

    if [ ! -f "$apt_dir/lists/.updated" ]; then
        mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
        cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
EOF
        apt-get "${private_apt[@]}" update -qq
        touch "$apt_dir/lists/.updated"
    fi

    mkdir -p "$deps/src/download"
    (cd "$deps/src/download" && apt-get "${private_apt[@]}" source -qq "$package" >/dev/null)
    local unpacked
    unpacked=$(find "$deps/src/download" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
    mv "$unpacked" "$deps/src/$folder"
    rm -rf "$deps/src/download"
}

build_cmake_library() # name source-dir cmake-options...
{
    local name=$1 source=$2
    shift 2
    [ -f "$deps/stamps/$name" ] && return

    echo "Building $name for Windows"
    rm -rf "$deps/build/$name"
    cmake -S "$source" -B "$deps/build/$name" "${cross[@]}" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DSONAVEL_WINDOWS_PREFIX="$prefix" -Wno-dev "$@" >/dev/null
    cmake --build "$deps/build/$name" --parallel "$jobs" >/dev/null
    cmake --install "$deps/build/$name" >/dev/null
    mkdir -p "$deps/stamps"
    touch "$deps/stamps/$name"
}

zlib_static="/usr/$triple/lib/libz.a"

fetch_source libpng1.6 libpng
build_cmake_library libpng "$deps/src/libpng" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$zlib_static" -DZLIB_INCLUDE_DIR="/usr/$triple/include"

fetch_source libjpeg-turbo libjpeg-turbo
build_cmake_library libjpeg "$deps/src/libjpeg-turbo" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF

# JUCE's JPEG loader defines JPEG_INTERNALS, so jpeglib.h pulls in jpegint.h,
# which libjpeg-turbo does not install.
cp "$deps/src/libjpeg-turbo/jpegint.h" "$prefix/include/"

fetch_source libsndfile libsndfile
build_cmake_library libsndfile "$deps/src/libsndfile" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF

build_cmake_library googletest /usr/src/googletest \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

#-------------------------------------------------------------------------------
# 3. The bundle, the host tool and the host-level tests. The tests are listed when
# CTest runs them (under Wine), not while building.
cmake -S . -B "$build" "${cross[@]}" \
    -DJUCE_DIR="$juce_dir" \
    -DSONAVEL_WINDOWS_PREFIX="$prefix" \
    -DSONAVEL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST

cmake --build "$build" --parallel "$jobs" --target SonavelStudioFX_VST3 vst3host SonavelHostTests

module="$build/SonavelStudioFX_artefacts/Release/VST3/Sonavel Studio FX.vst3/Contents/x86_64-win/Sonavel Studio FX.vst3"
[ -f "$module" ] || { echo "build-windows: no module at $module" >&2; exit 1; }
echo "Windows module: $module"
