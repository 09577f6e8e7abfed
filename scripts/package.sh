#!/usr/bin/env bash
# Builds the release files of Sonavel Studio FX into dist/, from a fresh Debian
# bookworm machine (as root, or with sudo for the packages and the sysroot):
#
#   Sonavel-Studio-FX-<version>-linux-x86_64.tar.gz   the portable Linux bundle
#                                                     (and the LV2 bundle)
#   sonavel-studio-fx_<version>_amd64.deb             the bundle in /usr/lib/vst3,
#                                                     the LV2 bundle in /usr/lib/lv2
#   Sonavel-Studio-FX-<version>-windows-x64.zip       the Windows bundle
#   Sonavel-Studio-FX-<version>-windows-x64-setup.exe the Windows installer (NSIS)
#   SHA256SUMS
#
# each with the install notes, the user guide ("Sonavel Studio FX Guide.html",
# built with the portable module and pictures of it), LICENSE and
# THIRD-PARTY-NOTICES. The version is
# the one in the top-level CMakeLists.txt. Steps:
#   1. packages (scripts/install-packages.sh windows release);
#   2. the Debian 11 sysroot (cmake/toolchains/make-linux-sysroot.sh, made once
#      into build/sysroot-bullseye) and the portable Linux build in build/portable
#      (CMake preset portable: cmake/toolchains/linux-x86_64-glibc2.31.cmake
#      against that sysroot): the bundle, vst3host, the presets and the guide,
#      checked by scripts/check-portable-elf.sh, and the module's exports by
#      scripts/check-module-exports.sh;
#   3. the Windows module (scripts/build-windows.sh, build/windows);
#   4. the release files, staged in build/package; lintian on the .deb.
#
# Every release file ships the factory presets (or, when SONAVEL_PRESETS_DIR is
# set, the .vstpreset files of that folder): in the .deb under
# /usr/share/vst3/presets/Tovrin Studios/Sonavel Studio FX/, through the
# installer in %ProgramData%\VST3 Presets\Tovrin Studios\Sonavel Studio FX\,
# and as the folder Presets in the zip and the tarball. The installer puts the
# guide into its program folder, with a Start menu shortcut, the .deb beside
# the presets; it sits at the top of the zip and the tarball. JOBS sets the parallel jobs (default: the processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS
step() { printf '\n== package: %s (%d s so far)\n' "$1" $((SECONDS - start)); }

jobs=${JOBS:-$(nproc)}
run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

version=$(sed -nE 's/^project\(SonavelStudioFX VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no project(... VERSION x.y.z) in CMakeLists.txt" >&2; exit 1; }

product="Sonavel Studio FX"
bundle_name="$product.vst3"
company="Tovrin Studios"
stem="Sonavel-Studio-FX-$version"
dist="$root/dist"
stage="$root/build/package"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

source scripts/use-ccache.sh

#-------------------------------------------------------------------------------
step "packages"
bash scripts/install-packages.sh windows release

#-------------------------------------------------------------------------------
step "Debian 11 sysroot"
sysroot="$root/build/sysroot-bullseye"
run_as_root bash cmake/toolchains/make-linux-sysroot.sh "$sysroot"

step "portable Linux build"
portable="$root/build/portable"
cmake --preset portable >/dev/null
cmake --build --preset portable --parallel "$jobs"
guide="$portable/guide/$product Guide.html"
[ -s "$guide" ] || { echo "package: the build wrote no $guide" >&2; exit 1; }
linux_bundle="$portable/SonavelStudioFX_artefacts/Release/VST3/$bundle_name"
bash scripts/check-portable-elf.sh "$linux_bundle/Contents/x86_64-linux/$product.so" "$portable/host/vst3host"
bash scripts/check-module-exports.sh "$linux_bundle/Contents/x86_64-linux/$product.so"

# The LV2 bundle (lv2/), for hosts without VST 3: Linux only, checked the same way.
cmake --build "$portable" --parallel "$jobs" --target SonavelStudioFX_LV2
lv2_bundle_name=sonavel-studio-fx.lv2
lv2_bundle="$portable/LV2/$lv2_bundle_name"
bash scripts/check-portable-elf.sh "$lv2_bundle/sonavel-studio-fx.so"
SONAVEL_EXPECTED_EXPORTS=lv2_descriptor bash scripts/check-module-exports.sh "$lv2_bundle/sonavel-studio-fx.so"

# The factory presets, written by the portable vst3host from the released module
# (presets/factory-presets.csv), unless SONAVEL_PRESETS_DIR names other ones.
presets_dir=${SONAVEL_PRESETS_DIR:-$portable/factory-presets}
presets_dir=$(cd "$presets_dir" && pwd)
mapfile -t presets < <(find "$presets_dir" -maxdepth 1 -name '*.vstpreset' | sort)
[ ${#presets[@]} -gt 0 ] || { echo "package: no .vstpreset files in $presets_dir" >&2; exit 1; }

#-------------------------------------------------------------------------------
step "Windows module"
bash scripts/build-windows.sh
windows_bundle="$root/build/windows/SonavelStudioFX_artefacts/Release/VST3/$bundle_name"

#-------------------------------------------------------------------------------
step "release files"
rm -rf "$stage" "$dist"
mkdir -p "$stage" "$dist"

# THIRD-PARTY-NOTICES for one target: what it contains, then the licences as the
# Debian packages of exactly those sources carry them.
notices() # target components-file copyright-file...
{
    local target=$1 components=$2
    shift 2
    sed -e "s/@VERSION@/$version/" -e "s/@TARGET@/$target/" \
        -e "/@COMPONENTS@/{r $components" -e "d}" packaging/THIRD-PARTY-NOTICES.in
    local file
    for file in /usr/share/doc/juce-modules-source/copyright \
        /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt "$@"; do
        printf '\n\n==============================================================================\n'
        printf '%s\n' "$(echo "$file" | sed -e "s|^$root/||" -e 's|^build/sysroot-bullseye||' \
            -e 's|^build/windows-deps/src/|source package |')"
        printf '==============================================================================\n\n'
        cat "$file"
    done
}

# Text files for Windows users: CRLF line ends.
crlf() { sed 's/$/\r/' "$@"; }

# A bundle as shipped: the build's, with symbols stripped.
copy_bundle() # from to strip-tool
{
    cp -R "$1" "$2"
    find "$2" -type f \( -name '*.so' -o -name '*.vst3' \) -exec "$3" --strip-unneeded --remove-section=.comment {} +
    chmod -R u=rwX,go=rX "$2"
}

# Deterministic archives: sorted names, one time stamp, no owners.
tar_release() { tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner -czf "$@"; }

#--- Linux: tarball
linux_docs="$stage/linux-docs"
mkdir -p "$linux_docs"
sysdoc="$sysroot/usr/share/doc"
notices "Linux x86_64" packaging/linux/components.txt \
    "$sysdoc/libpng16-16/copyright" "$sysdoc/libjpeg62-turbo/copyright" "$sysdoc/libfreetype6/copyright" \
    "$sysdoc/libbrotli1/copyright" "$sysdoc/zlib1g/copyright" "$sysdoc/gcc-10-base/copyright" \
    >"$linux_docs/THIRD-PARTY-NOTICES"
sed "s/@VERSION@/$version/" packaging/linux/INSTALL.txt >"$linux_docs/INSTALL.txt"
cp LICENSE "$linux_docs/LICENSE"

tree="$stage/$stem-linux-x86_64"
mkdir -p "$tree"
copy_bundle "$linux_bundle" "$tree/$bundle_name" strip
copy_bundle "$lv2_bundle" "$tree/$lv2_bundle_name" strip
cp "$linux_docs"/* "$guide" "$tree/"
if [ ${#presets[@]} -gt 0 ]; then
    mkdir -p "$tree/Presets"
    cp "${presets[@]}" "$tree/Presets/"
fi
tar_release "$dist/$stem-linux-x86_64.tar.gz" -C "$stage" "$(basename "$tree")"

#--- Linux: Debian package
package=sonavel-studio-fx
maintainer=$(cat packaging/debian/maintainer)
deb="$stage/deb"
doc="$deb/usr/share/doc/$package"
mkdir -p "$deb/DEBIAN" "$deb/usr/lib/vst3" "$doc" "$deb/usr/share/lintian/overrides"
copy_bundle "$linux_bundle" "$deb/usr/lib/vst3/$bundle_name" strip
mkdir -p "$deb/usr/lib/lv2"
copy_bundle "$lv2_bundle" "$deb/usr/lib/lv2/$lv2_bundle_name" strip
mkdir -p "$deb/usr/share/vst3/presets/$company/$product"
cp "$guide" "${presets[@]}" "$deb/usr/share/vst3/presets/$company/$product/"
sed -e "s/@MAINTAINER@/$maintainer/" -e "s/@YEAR@/$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)/" \
    packaging/debian/copyright.in >"$doc/copyright"
gzip -9n <"$linux_docs/THIRD-PARTY-NOTICES" >"$doc/THIRD-PARTY-NOTICES.gz"
printf '%s (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$package" "$version" "$version" "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")" |
    gzip -9n >"$doc/changelog.gz"
cp packaging/debian/lintian-overrides "$deb/usr/share/lintian/overrides/$package"

# Depends: what dpkg-shlibdeps finds the module needs, run inside the Debian 11
# tree it was linked against (this machine's newer libc6 would ask for its own
# version), so that the package installs wherever the module loads.
shlibdeps="$sysroot/tmp/sonavel-shlibdeps"
run_as_root rm -rf "$shlibdeps"
run_as_root mkdir -p "$shlibdeps/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" |
    run_as_root tee "$shlibdeps/debian/control" >/dev/null
run_as_root cp "$deb/usr/lib/vst3/$bundle_name/Contents/x86_64-linux/$product.so" "$shlibdeps/module.so"
run_as_root cp "$deb/usr/lib/lv2/$lv2_bundle_name/sonavel-studio-fx.so" "$shlibdeps/lv2-module.so"
depends=$(run_as_root chroot "$sysroot" sh -c 'cd /tmp/sonavel-shlibdeps && dpkg-shlibdeps -O --warnings=0 -emodule.so -elv2-module.so' |
    sed -n 's/^shlibs:Depends=//p')
run_as_root rm -rf "$shlibdeps"
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$maintainer/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@INSTALLED_SIZE@/$(du -sk --exclude=DEBIAN "$deb" | cut -f1)/" \
    packaging/debian/control.in >"$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
find "$deb" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
chmod -R u=rwX,go=rX "$deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$dist/${package}_${version}_amd64.deb" >/dev/null
echo "Depends: $depends"

#--- Windows: zip
windows_docs="$stage/windows-docs"
mkdir -p "$windows_docs"
wsrc="$root/build/windows-deps/src"
notices "Windows x64" packaging/windows/components.txt \
    "$wsrc/libpng/debian/copyright" "$wsrc/libjpeg-turbo/debian/copyright" "$wsrc/sleef/LICENSE.txt" \
    /usr/share/doc/libz-mingw-w64/copyright /usr/share/doc/mingw-w64-common/copyright \
    /usr/share/doc/gcc-mingw-w64-base/copyright | crlf >"$windows_docs/THIRD-PARTY-NOTICES.txt"
sed "s/@VERSION@/$version/" packaging/windows/INSTALL.txt | crlf >"$windows_docs/INSTALL.txt"
crlf LICENSE >"$windows_docs/LICENSE.txt"

tree="$stage/$stem-windows-x64"
mkdir -p "$tree"
copy_bundle "$windows_bundle" "$tree/$bundle_name" x86_64-w64-mingw32-strip
cp "$windows_docs"/* "$guide" "$tree/"
if [ ${#presets[@]} -gt 0 ]; then
    mkdir -p "$tree/Presets"
    cp "${presets[@]}" "$tree/Presets/"
fi
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find "$(basename "$tree")" | LC_ALL=C sort | zip -X -q -9 "$dist/$stem-windows-x64.zip" -@)

#--- Windows: installer
nsis_options=(-V2 -DVERSION="$version" -DBUNDLE_DIR="$tree/$bundle_name" -DDOCS_DIR="$windows_docs"
              -DGUIDE_FILE="$guide" -DOUTFILE="$dist/$stem-windows-x64-setup.exe")
[ ${#presets[@]} -gt 0 ] && nsis_options+=(-DPRESETS_DIR="$presets_dir")
makensis "${nsis_options[@]}" packaging/windows/installer.nsi

#-------------------------------------------------------------------------------
step "lintian"
lintian --fail-on error --suppress-tags-from-file /dev/null --info "$dist/${package}_${version}_amd64.deb" ||
    { echo "package: lintian reports errors" >&2; exit 1; }

(cd "$dist" && sha256sum -- *.tar.gz *.deb *.zip *.exe >SHA256SUMS)

step "done"
(cd "$dist" && ls -l --time-style=+ -- * && cat SHA256SUMS)
