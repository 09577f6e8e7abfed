#!/usr/bin/env bash
# Cross-builds the 64-bit Windows module of Sonavel Studio FX on Debian bookworm
# with mingw-w64, from a fresh machine:
#
#   1. installs the cross compiler, Wine and icoutils when missing (apt-get, as
#      root or through sudo);
#   2. builds the static libraries the Windows build needs and Debian's JUCE
#      leaves out (libpng, libjpeg-turbo) or our host needs (libsndfile,
#      googletest), from Debian's own source packages, into build/windows-deps;
#   3. builds the bundle, our vst3host tool, the unit and host-level tests and
#      the benchmarks for Windows: the CMake preset windows, in build/windows
#      (CMakePresets.json names the toolchain, the libraries' prefix and the
#      targets).
#
# The module lands at
#   build/windows/SonavelStudioFX_artefacts/Release/VST3/Sonavel Studio FX.vst3/
#       Contents/x86_64-win/Sonavel Studio FX.vst3
# Its tests run under Wine: xvfb-run -a ctest --preset windows.
#
# JOBS sets the parallel jobs (default: the number of processors). ccache is used
# when installed (scripts/use-ccache.sh); CCACHE_DISABLE=1 switches it off.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs="${JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
deps="$root/build/windows-deps"
prefix="$deps/prefix"
build="$root/build/windows"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"

#-------------------------------------------------------------------------------
# 1. Packages
bash scripts/install-packages.sh windows

source scripts/use-ccache.sh

# The libraries below are built with the toolchain of the preset windows.
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain")

#-------------------------------------------------------------------------------
# 2. Static libraries for the target, each built once into $prefix.

# Debian's source packages through an apt configuration of our own, with deb-src
# lines for bookworm (its point releases carry the security fixes): the system's
# apt sources stay as they are.
source scripts/private-apt.sh
apt_dir="$deps/apt"
private_apt_options "$apt_dir"

fetch_source() # package folder
{
    local package=$1 folder=$2
    [ -d "$deps/src/$folder" ] && return

    if [ ! -f "$apt_dir/lists/.updated" ]; then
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

# Google Benchmark, for the benchmarks under Wine. Debian's build takes its
# version from the changelog rather than from git.
fetch_source benchmark benchmark
benchmark_version=$(dpkg-parsechangelog -l "$deps/src/benchmark/debian/changelog" -S Version)
build_cmake_library benchmark "$deps/src/benchmark" -DGIT_VERSION="${benchmark_version%%-*}" \
    -DHAVE_STD_REGEX=1 -DHAVE_STEADY_CLOCK=1 -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_INSTALL_DOCS=OFF -DBUILD_SHARED_LIBS=OFF

# SLEEF, the vector sines of the Windows module, by name from Debian's signed
# source indexes of bookworm, trixie and sid, in an apt configuration of its own:
# the newest version whose upstream tarball the archive serves (bookworm lists
# 3.5.1, but the mirrors may no longer serve every listed version, nor a .dsc).
# apt checks what it fetches against the signed index, and so does this script.
# The module's output does not depend on the version: the rounding guard
# accepts a vector sine only where it gives the exact sine's float. Its code
# generators run on this machine, so they are built natively first.
fetch_sleef()
{
    [ -d "$deps/src/sleef" ] && return

    local sleef_apt_dir="$deps/apt-sleef" keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    private_apt_options "$sleef_apt_dir"
    local suite
    : >"$sleef_apt_dir/sources.list"
    for suite in bookworm trixie sid; do
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main" >>"$sleef_apt_dir/sources.list"
    done
    apt-get "${private_apt[@]}" update -qq

    local version upstream tarball sha256
    for version in $(apt-cache "${private_apt[@]}" showsrc sleef | sed -n 's/^Version: //p' | sort -V -r -u); do
        upstream=${version%-*}
        tarball="sleef_$upstream.orig.tar.gz"
        rm -rf "$deps/src/download"
        mkdir -p "$deps/src/download"
        # apt fails on a missing .dsc; the tarball it did fetch is what counts.
        (cd "$deps/src/download" && apt-get "${private_apt[@]}" source --download-only -qq "sleef=$version" >/dev/null 2>&1) || true
        [ -f "$deps/src/download/$tarball" ] || continue

        # The tarball's SHA-256 in that version's record of the signed index.
        sha256=$(apt-cache "${private_apt[@]}" showsrc sleef | awk -v v="$version" -v f="$tarball" '
            /^Version: / { inVersion = ($2 == v) }
            /^[^ ]/ { inSums = /^Checksums-Sha256:/ }
            inVersion && inSums && $3 == f { print $1; exit }')
        [ -n "$sha256" ]
        echo "$sha256  $deps/src/download/$tarball" | sha256sum --check --quiet

        local top
        top=$(tar -tzf "$deps/src/download/$tarball" | awk -F / 'NR == 1 { print $1 }')
        tar -xzf "$deps/src/download/$tarball" -C "$deps/src/download"
        mv "$deps/src/download/$top" "$deps/src/sleef"
        echo "$version" >"$deps/src/sleef.version"
        rm -rf "$deps/src/download"
        return
    done

    echo "build-windows.sh: Debian's archive serves the source of no version of SLEEF it lists" >&2
    exit 1
}

fetch_sleef
echo "SLEEF $(cat "$deps/src/sleef.version" 2>/dev/null || echo "(version not recorded)") from Debian's archive"

sleef_options=(-DSLEEF_BUILD_TESTS=OFF -DSLEEF_BUILD_GNUABI_LIBS=OFF -DSLEEF_BUILD_DFT=OFF
    -DSLEEF_BUILD_QUAD=OFF -DSLEEF_ENABLE_TLFLOAT=OFF -DSLEEF_SHOW_CONFIG=OFF -DBUILD_SHARED_LIBS=OFF)
sleef_native="$deps/build/sleef-native"
if [ ! -f "$deps/stamps/sleef" ]; then
    echo "Building SLEEF's code generators for this machine"
    cmake -S "$deps/src/sleef" -B "$sleef_native" -G Ninja -DCMAKE_BUILD_TYPE=Release "${sleef_options[@]}" >/dev/null
    cmake --build "$sleef_native" --parallel "$jobs" --target addSuffix mkrename mkalias mkdisp >/dev/null
fi
# SLEEF_STATIC_LIBS everywhere: otherwise its common functions keep their
# dllexport, and the module would export them.
CFLAGS=-DSLEEF_STATIC_LIBS=1 build_cmake_library sleef "$deps/src/sleef" "${sleef_options[@]}" -DNATIVE_BUILD_DIR="$sleef_native"

#-------------------------------------------------------------------------------
# 3. The bundle, the host tool, the tests and the benchmarks (preset windows, with
# the prefix above). The tests are listed when CTest runs them (under Wine, the
# toolchain's emulator), not while building.
cmake --preset windows
cmake --build --preset windows --parallel "$jobs"

module="$build/SonavelStudioFX_artefacts/Release/VST3/Sonavel Studio FX.vst3/Contents/x86_64-win/Sonavel Studio FX.vst3"
[ -f "$module" ] || { echo "build-windows: no module at $module" >&2; exit 1; }
echo "Windows module: $module"
