#!/usr/bin/env bash
# Installs the Linux release files that scripts/package.sh left in dist/ the way
# a musician does, on a minimal Debian 11 (bullseye) and Debian 13 (trixie) made
# with debootstrap --variant=minbase (cached in build/chroots; each run works on
# a fresh copy), and checks that the plug-in loads and plays there:
#
#   1. the released module and the portable vst3host depend on glibc only, no
#      symbol newer than GLIBC_2.31 (scripts/check-portable-elf.sh), and the
#      module exports exactly GetPluginFactory, ModuleEntry and ModuleExit
#      (scripts/check-module-exports.sh), in the tarball and in the .deb;
#   2. on this machine, the released module renders the default tone pair bit
#      for bit like the everyday build (SONAVEL_LINUX_BUILD, default build/release);
#   3. in each chroot: dpkg -i of the .deb; the portable vst3host loads
#      /usr/lib/vst3/Sonavel Studio FX.vst3 and renders the same samples; a user
#      unpacks the tarball into ~/.vst3 and renders the same samples from there;
#      the .deb puts the tarball's presets and user guide where hosts look, and
#      `vst3host presets` finds exactly the factory presets there, as
#      Shared_Factory, and a preset the user saved in ~/.vst3/presets/... before
#      them, as User;
#      apt remove (dpkg -r) and then dpkg --purge remove the package's files, and
#      leave a user's own files (a preset put beside the factory ones, a file
#      in /usr/lib/vst3, a preset in ~/.vst3/presets) with their contents, and
#      the folders holding them: vst3host presets finds the user's and none of
#      ours.
#
#   4. the LV2 bundle (sonavel-studio-fx.lv2, in the tarball and in
#      /usr/lib/lv2 of the .deb): glibc only, exports only lv2_descriptor; in
#      each chroot lv2ls (lilv-utils, installed there) finds it after dpkg -i,
#      and in a user's ~/.lv2 from the tarball; dpkg -r removes it.
#
# With --prepare it only makes the two trees. Needs root (debootstrap, chroot).
# Trixie is skipped, with a message, only if
# the Debian archive does not serve it. Exits non-zero if any check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

product="Sonavel Studio FX"
bundle_name="$product.vst3"
lv2_bundle_name=sonavel-studio-fx.lv2
lv2_uri=https://tovrinstudios.com/plugins/sonavel-studio-fx
checks="$root/build/linux-package-checks"
chroots="$root/build/chroots"
reference_build="${SONAVEL_LINUX_BUILD:-$root/build/release}"
portable_tool="$root/build/portable/host/vst3host"
render_options=(--seconds 2 --rate 48000)

# A minimal Debian of the given suite, made once into $chroots/SUITE. Returns 3
# when the archive does not serve the suite.
make_chroot() # suite
{
    local suite=$1 dir=$chroots/$1
    [ -f "$dir/.sonavel-chroot" ] && return 0
    local mirror
    mirror=$(bash scripts/debian-mirror.sh)
    echo "Making a minimal Debian $suite in $dir from $mirror"
    rm -rf "$dir"
    mkdir -p "$chroots"
    if ! debootstrap --variant=minbase --include=lilv-utils "$suite" "$dir" "$mirror" >"$dir.log" 2>&1; then
        tail -n 20 "$dir.log" >&2
        grep -q "Failed getting release file" "$dir.log" && return 3
        return 1
    fi
    rm -f "$dir"/var/cache/apt/archives/*.deb
    echo "$suite minbase $mirror" >"$dir/.sonavel-chroot"
}

# --prepare: only make the two trees (both at once: debootstrap mostly waits for
# the network), e.g. in the background while other things build.
prepare_chroots()
{
    local suite
    for suite in bullseye trixie; do
        (
            status=0
            make_chroot "$suite" || status=$?
            echo $status >"$chroots/$suite.status"
        ) &
    done
    wait
}
if [ "${1:-}" = --prepare ]; then
    prepare_chroots
    exit 0
fi

deb=$(find dist -maxdepth 1 -name 'sonavel-studio-fx_*_amd64.deb' | head -n 1)
tarball=$(find dist -maxdepth 1 -name 'Sonavel-Studio-FX-*-linux-x86_64.tar.gz' | head -n 1)
for file in "$deb" "$tarball" "$portable_tool" "$reference_build/host/vst3host"; do
    [ -n "$file" ] && [ -e "$file" ] ||
        { echo "test-linux-packages: missing ${file:-a release file}; run scripts/package.sh (and the everyday build) first" >&2; exit 2; }
done

failures=()
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1" >&2; failures+=("$1"); }
step() { printf '\n== %s (%d s so far)\n' "$1" $((SECONDS - start)); }

rm -rf "$checks"
mkdir -p "$checks/tarball"
tar -xzf "$tarball" -C "$checks/tarball"
tree=$(find "$checks/tarball" -mindepth 1 -maxdepth 1 -type d)
released_module="$tree/$bundle_name/Contents/x86_64-linux/$product.so"

#-------------------------------------------------------------------------------
step "dependencies of the released module and the portable vst3host"
if bash scripts/check-portable-elf.sh "$released_module" "$portable_tool"; then
    pass "released module and portable vst3host: glibc only, nothing newer than GLIBC_2.31"
else
    fail "released module or portable vst3host needs more than glibc 2.31"
fi
mkdir -p "$checks/deb"
dpkg-deb -x "$deb" "$checks/deb"
if bash scripts/check-module-exports.sh "$released_module" "$checks/deb/usr/lib/vst3/$bundle_name/Contents/x86_64-linux/$product.so"; then
    pass "released modules (tarball, .deb): export exactly GetPluginFactory, ModuleEntry, ModuleExit"
else
    fail "a released module exports other symbols than GetPluginFactory, ModuleEntry and ModuleExit"
fi
for file in LICENSE THIRD-PARTY-NOTICES INSTALL.txt "$product Guide.html"; do
    [ -s "$tree/$file" ] || fail "tarball: no $file"
done
dpkg-deb -c "$deb" >"$checks/deb-contents.txt"
for file in "./usr/lib/vst3/$bundle_name/Contents/x86_64-linux/$product.so" \
    ./usr/share/doc/sonavel-studio-fx/copyright ./usr/share/doc/sonavel-studio-fx/THIRD-PARTY-NOTICES.gz; do
    grep -qF -- " $file" "$checks/deb-contents.txt" || fail ".deb: no $file"
done
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

lv2_modules=("$tree/$lv2_bundle_name/sonavel-studio-fx.so" "$checks/deb/usr/lib/lv2/$lv2_bundle_name/sonavel-studio-fx.so")
if bash scripts/check-portable-elf.sh "${lv2_modules[@]}" &&
    SONAVEL_EXPECTED_EXPORTS=lv2_descriptor bash scripts/check-module-exports.sh "${lv2_modules[@]}"; then
    pass "released LV2 modules (tarball, .deb): glibc only, nothing newer than GLIBC_2.31, export only lv2_descriptor"
else
    fail "a released LV2 module needs more than glibc 2.31 or exports more than lv2_descriptor"
fi
for file in manifest.ttl sonavel-studio-fx.ttl presets.ttl; do
    [ -s "$tree/$lv2_bundle_name/$file" ] || fail "tarball: no $lv2_bundle_name/$file"
    grep -qF -- " ./usr/lib/lv2/$lv2_bundle_name/$file" "$checks/deb-contents.txt" || fail ".deb: no /usr/lib/lv2/$lv2_bundle_name/$file"
done

#-------------------------------------------------------------------------------
step "renders on this machine"
compare_renders="$reference_build/tests/SonavelCompareRenders"
reference="$checks/reference.wav"
"$reference_build/host/vst3host" render "$reference_build/SonavelStudioFX_artefacts/Release/VST3/$bundle_name" \
    "$reference" "${render_options[@]}" >/dev/null

# Bit for bit (SonavelCompareRenders allows no difference by default).
same_as_reference() # name render
{
    local result
    if result=$("$compare_renders" "$reference" "$2" 2>&1); then
        pass "$1: bit-identical to the everyday build ($result)"
    else
        fail "$1: differs from the everyday build: $result"
    fi
}

"$portable_tool" render "$tree/$bundle_name" "$checks/bookworm-tarball.wav" "${render_options[@]}" >/dev/null
same_as_reference "bookworm, tarball module, portable vst3host" "$checks/bookworm-tarball.wav"

# The comparison notices a real difference: a carrier 0.1 Hz off.
"$portable_tool" render "$tree/$bundle_name" "$checks/carrier-off.wav" "${render_options[@]}" --set carrier=220.1 >/dev/null
if "$compare_renders" "$reference" "$checks/carrier-off.wav" >/dev/null 2>&1; then
    fail "the render comparison does not notice a carrier 0.1 Hz off"
else
    pass "the render comparison notices a carrier 0.1 Hz off"
fi

#-------------------------------------------------------------------------------
in_chroot() { chroot "$work" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
as_musician() { chroot --userspec=musician:musician "$work" env -i PATH=/usr/bin:/bin HOME=/home/musician LANG=C.UTF-8 "$@"; }

# The lines `vst3host presets` prints for a scope and paths.
preset_lines() # scope path...
{
    local scope=$1 path
    shift
    for path in "$@"; do
        printf '%-16s%s\n' "$scope" "$path"
    done
}

# What a host finds: `vst3host presets BUNDLE` as root or as the musician in the
# chroot, printed and compared with the lines expected.
check_presets_found() # what root|musician bundle expected-lines
{
    local what=$1 found
    if [ "$2" = root ]; then
        found=$(in_chroot /tmp/vst3host presets "$3" 2>&1) || fail "$what: vst3host presets fails"
    else
        found=$(as_musician /tmp/vst3host presets "$3" 2>&1) || fail "$what: vst3host presets fails"
    fi
    echo "vst3host presets as $2, $what:"
    printf '%s\n' "$found" | sed 's/^/    /'
    if [ "$found" = "$4" ]; then
        pass "$what: vst3host presets as $2 finds $(printf '%s\n' "$found" | grep -vcx 'no presets found') preset(s) where hosts look, as expected"
    else
        fail "$what: vst3host presets as $2 finds other presets than expected: $(diff <(printf '%s\n' "$4") <(printf '%s\n' "$found") | grep '^[<>]' | paste -sd ';')"
    fi
}

step "minimal Debian trees"
prepare_chroots

for suite in bullseye trixie; do
    step "Debian $suite"
    status=$(cat "$chroots/$suite.status")
    if [ $status -eq 3 ] && [ "$suite" = trixie ]; then
        echo "SKIP: Debian $suite: the Debian archive does not serve it (see $chroots/$suite.log)"
        continue
    elif [ $status -ne 0 ]; then
        fail "Debian $suite: debootstrap failed (see $chroots/$suite.log)"
        continue
    fi
    echo "Debian $suite: $(cat "$chroots/$suite/etc/debian_version"), glibc $(chroot "$chroots/$suite" ldd --version | head -n 1 | awk '{ print $NF }')"

    work="$checks/$suite"
    cp -a "$chroots/$suite" "$work"
    cp "$deb" "$tarball" "$portable_tool" "$work/tmp/"
    tool=/tmp/vst3host

    if in_chroot dpkg -i "/tmp/$(basename "$deb")" >"$checks/$suite-dpkg.txt" 2>&1 &&
        [ -f "$work/usr/lib/vst3/$bundle_name/Contents/x86_64-linux/$product.so" ]; then
        pass "Debian $suite: dpkg -i installs /usr/lib/vst3/$bundle_name"
    else
        cat "$checks/$suite-dpkg.txt" >&2
        fail "Debian $suite: dpkg -i"
    fi

    # The presets where VST 3 hosts look for them, and the user guide beside
    # them: the tarball's files, and nothing else.
    presets="usr/share/vst3/presets/Tovrin Studios/$product"
    expected=("$tree/$product Guide.html" "$tree"/Presets/*.vstpreset)
    installed_ok=1
    for file in "${expected[@]}"; do
        cmp -s "$file" "$work/$presets/$(basename "$file")" || installed_ok=0
    done
    [ "$(find "$work/$presets" -type f | wc -l)" -eq ${#expected[@]} ] || installed_ok=0
    if [ $installed_ok -eq 1 ]; then
        pass "Debian $suite: the $((${#expected[@]} - 1)) presets and the guide are in /$presets"
    else
        fail "Debian $suite: /$presets does not hold exactly the tarball's presets and guide"
    fi

    mapfile -t factory_presets < <(cd "$tree/Presets" && find . -maxdepth 1 -name '*.vstpreset' | sed 's|^\./||' | LC_ALL=C sort)
    factory_preset_paths=("${factory_presets[@]/#//$presets/}")
    check_presets_found "Debian $suite, after dpkg -i" root "/usr/lib/vst3/$bundle_name" \
        "$(preset_lines Shared_Factory "${factory_preset_paths[@]}")"

    if in_chroot "$tool" render "/usr/lib/vst3/$bundle_name" /tmp/deb.wav "${render_options[@]}" \
        >"$checks/$suite-deb-render.txt" 2>&1; then
        same_as_reference "Debian $suite, .deb module" "$work/tmp/deb.wav"
    else
        cat "$checks/$suite-deb-render.txt" >&2
        fail "Debian $suite: the .deb's module does not load or render"
    fi

    # LV2 hosts find the .deb's LV2 bundle in /usr/lib/lv2 (lv2ls, from
    # lilv-utils, installed for the check).
    if in_chroot sh -c 'command -v lv2ls >/dev/null || { apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lilv-utils; }' \
        >"$checks/$suite-lilv.txt" 2>&1; then
        if in_chroot lv2ls | grep -qxF "$lv2_uri"; then
            pass "Debian $suite: lv2ls lists $lv2_uri from /usr/lib/lv2"
        else
            fail "Debian $suite: lv2ls does not list $lv2_uri after dpkg -i"
        fi
    else
        cat "$checks/$suite-lilv.txt" >&2
        fail "Debian $suite: cannot install lilv-utils for the LV2 check"
    fi

    # A user of their own, the tarball unpacked into ~/.vst3.
    in_chroot useradd --create-home musician
    if chroot --userspec=musician:musician "$work" env -i PATH=/usr/bin:/bin HOME=/home/musician sh -c '
            set -e
            mkdir -p ~/.vst3 ~/download
            tar -xzf "/tmp/$1" -C ~/download
            cp -R ~/download/*/"$2" ~/.vst3/
            /tmp/vst3host render ~/.vst3/"$2" ~/tarball.wav --seconds 2 --rate 48000' \
        sh "$(basename "$tarball")" "$bundle_name" >"$checks/$suite-tarball-render.txt" 2>&1; then
        same_as_reference "Debian $suite, tarball module in ~/.vst3" "$work/home/musician/tarball.wav"
    else
        cat "$checks/$suite-tarball-render.txt" >&2
        fail "Debian $suite: the tarball's module does not load or render from ~/.vst3"
    fi

    # The tarball's LV2 bundle in the user's ~/.lv2 (the .deb's one out of sight:
    # LV2_PATH names only the user's folder).
    if chroot --userspec=musician:musician "$work" env -i PATH=/usr/bin:/bin HOME=/home/musician sh -c '
            set -e
            mkdir -p ~/.lv2
            cp -R ~/download/*/"$1" ~/.lv2/
            LV2_PATH=$HOME/.lv2 lv2ls' sh "$lv2_bundle_name" 2>"$checks/$suite-tarball-lv2.txt" | grep -qxF "$lv2_uri"; then
        pass "Debian $suite: lv2ls lists $lv2_uri from the tarball's bundle in ~/.lv2"
    else
        cat "$checks/$suite-tarball-lv2.txt" >&2
        fail "Debian $suite: lv2ls does not list the tarball's LV2 bundle in ~/.lv2"
    fi

    # Files of a user's own beside the package's: dpkg removes what it installed
    # and leaves these, and the folders holding them, whole. And a preset the
    # musician saved in a host, in their own presets folder.
    user_preset="$presets/My Own Preset.vstpreset"
    user_vst3_file="usr/lib/vst3/notes-of-the-user.txt"
    own_preset="/home/musician/.vst3/presets/Tovrin Studios/$product/My Sound.vstpreset"
    mkdir -p "$work/$presets"
    printf 'saved by the user: /%s\n' "$user_preset" >"$work/$user_preset"
    printf 'kept by the user: /%s\n' "$user_vst3_file" >"$work/$user_vst3_file"
    as_musician sh -c 'mkdir -p "$(dirname "$1")" && echo "saved by a host for the musician" >"$1"' sh "$own_preset"
    cp "$work/$user_preset" "$checks/$suite-user-preset.expected"
    cp "$work/$user_vst3_file" "$checks/$suite-user-vst3-file.expected"
    cp "$work$own_preset" "$checks/$suite-own-preset.expected"

    # The musician's own presets first, then the factory ones and the one put
    # beside them. From here on the musician's copy of the plug-in (the
    # tarball's, in ~/.vst3) names the plug-in: it stays when the package goes.
    musician_bundle="/home/musician/.vst3/$bundle_name"
    own_preset_line=$(preset_lines User "$own_preset")
    mapfile -t shared_paths < <(printf '%s\n' "${factory_preset_paths[@]}" "/$user_preset" | LC_ALL=C sort)
    check_presets_found "Debian $suite, with the musician's own preset" musician "$musician_bundle" \
        "$own_preset_line"$'\n'"$(preset_lines Shared_Factory "${shared_paths[@]}")"

    # The package's own files (not the folders it shares), as dpkg lists them.
    in_chroot dpkg-query -L sonavel-studio-fx | while IFS= read -r file; do
        [ -d "$work$file" ] || echo "$file"
    done >"$checks/$suite-package-files.txt"

    # columns: step | command
    for entry in "apt remove|apt-get remove -y sonavel-studio-fx" "dpkg --purge|dpkg --purge sonavel-studio-fx"; do
        what="Debian $suite, ${entry%%|*}"
        read -r -a command <<<"${entry#*|}"
        if ! in_chroot "${command[@]}" >"$checks/$suite-remove.txt" 2>&1; then
            cat "$checks/$suite-remove.txt" >&2
            fail "$what: ${command[*]} fails"
            continue
        fi
        left=()
        # Its files and the folders only it uses go.
        while IFS= read -r file; do
            [ -e "$work$file" ] || [ -L "$work$file" ] && left+=("$file")
        done < <(cat "$checks/$suite-package-files.txt"; echo "/usr/lib/vst3/$bundle_name"; echo "/usr/lib/lv2/$lv2_bundle_name"
            echo /usr/share/doc/sonavel-studio-fx)
        if [ ${#left[@]} -eq 0 ]; then
            pass "$what: the package's $(wc -l <"$checks/$suite-package-files.txt") files, its bundle folder and its doc folder are gone"
        else
            fail "$what: left behind: ${left[*]}"
        fi
        if in_chroot dpkg -s sonavel-studio-fx >/dev/null 2>&1 && [ "${entry%%|*}" = "dpkg --purge" ]; then
            fail "$what: dpkg still knows the package"
        fi
        if cmp -s "$work/$user_preset" "$checks/$suite-user-preset.expected" &&
            cmp -s "$work/$user_vst3_file" "$checks/$suite-user-vst3-file.expected"; then
            pass "$what: the user's /$user_preset and /$user_vst3_file are there, unchanged"
        else
            fail "$what: the user's /$user_preset or /$user_vst3_file is gone or changed"
        fi
        if cmp -s "$work$own_preset" "$checks/$suite-own-preset.expected"; then
            pass "$what: the musician's $own_preset is there, unchanged"
        else
            fail "$what: the musician's $own_preset is gone or changed"
        fi
        check_presets_found "$what (none of ours)" musician "$musician_bundle" \
            "$own_preset_line"$'\n'"$(preset_lines Shared_Factory "/$user_preset")"
    done
    rm -rf "$work"
done

#-------------------------------------------------------------------------------
step "summary"
if [ ${#failures[@]} -gt 0 ]; then
    echo "test-linux-packages: ${#failures[@]} check(s) failed:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "test-linux-packages: all checks passed"
