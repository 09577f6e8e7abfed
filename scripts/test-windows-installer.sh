#!/usr/bin/env bash
# Installs the Windows release files that scripts/package.sh left in dist/ the
# way a musician does, under Wine in a private prefix (build/windows-installer-
# wine, made once and copied fresh for every run), and checks:
#
#   1. the zip holds the bundle, the install notes, the guide and the licences;
#   2. a silent install (setup.exe /S) puts the bundle into C:\Program Files\
#      Common Files\VST3\, byte for byte the zip's module, and the guide beside
#      the factory presets, the zip's guide byte for byte, and registers the
#      uninstaller (the entry is read back with reg query and printed);
#   3. the Windows vst3host loads the installed bundle from there and renders the
#      default tone pair bit for bit like the zip's module;
#   4. a second install over the first replaces the bundle (a file left in the
#      old one is gone), the factory presets (one the user changed is the
#      shipped one again) and the guide (the user's change to it is gone too),
#      and leaves other plug-ins in the VST 3 folder, a preset the user saved in
#      our presets folder and a file of theirs in the company's presets folder
#      alone;
#   5. a silent uninstall removes the bundle, its program folder, the factory
#      presets, the guide and the registry entry, and nothing else: the user's
#      files keep their contents and the folders holding them stay; folders left
#      empty go (checked again with the user's files taken away one by one);
#   6. an interactive install and uninstall, clicking through every page under
#      Xvfb (scripts/installer-screenshots.sh), work and leave a picture of each
#      page in build/installer-screenshots.
#
# Uses Wine and the Windows vst3host that scripts/build-windows.sh built, and for
# step 6 Xvfb, xdotool and ImageMagick (scripts/install-packages.sh windows release).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

product="Sonavel Studio FX"
bundle_name="$product.vst3"
guide_name="$product Guide.html"
checks="$root/build/windows-installer-checks"
pristine="$root/build/windows-installer-wine"
tool="$root/build/windows/host/vst3host.exe"
render_options=(--seconds 2 --rate 48000)
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonavel Studio FX'

setup=$(find dist -maxdepth 1 -name 'Sonavel-Studio-FX-*-windows-x64-setup.exe' | head -n 1)
zip=$(find dist -maxdepth 1 -name 'Sonavel-Studio-FX-*-windows-x64.zip' | head -n 1)
for file in "$setup" "$zip" "$tool"; do
    [ -n "$file" ] && [ -e "$file" ] ||
        { echo "test-windows-installer: missing ${file:-a release file}; run scripts/package.sh first" >&2; exit 2; }
done
version=$(basename "$zip" | sed -E 's/^Sonavel-Studio-FX-(.*)-windows-x64\.zip$/\1/')

failures=()
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1" >&2; failures+=("$1"); }
step() { printf '\n== %s (%d s so far)\n' "$1" $((SECONDS - start)); }

export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || command -v wine)

rm -rf "$checks"
mkdir -p "$checks/zip"

#-------------------------------------------------------------------------------
step "the zip"
unzip -q "$zip" -d "$checks/zip"
tree=$(find "$checks/zip" -mindepth 1 -maxdepth 1 -type d)
zip_module="$tree/$bundle_name/Contents/x86_64-win/$bundle_name"
missing=()
zip_guide="$tree/$guide_name"
for file in "$zip_module" "$tree/LICENSE.txt" "$tree/THIRD-PARTY-NOTICES.txt" "$tree/INSTALL.txt" "$zip_guide"; do
    [ -s "$file" ] || missing+=("${file#"$tree/"}")
done
if [ ${#missing[@]} -eq 0 ]; then
    pass "zip: bundle, install notes, $guide_name, LICENSE.txt, THIRD-PARTY-NOTICES.txt"
else
    fail "zip: missing ${missing[*]}"
fi

#-------------------------------------------------------------------------------
step "Wine prefix"
if [ ! -f "$pristine/system.reg" ]; then
    echo "Creating the Wine prefix $pristine"
    WINEPREFIX="$pristine" timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
    WINEPREFIX="$pristine" wineserver -w
fi
export WINEPREFIX="$checks/prefix"
cp -a "$pristine" "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

drive_c="$WINEPREFIX/drive_c"
vst3_dir="$drive_c/Program Files/Common Files/VST3"
installed="$vst3_dir/$bundle_name"
program_dir="$drive_c/Program Files/Tovrin Studios/$product"
windows_bundle='C:\Program Files\Common Files\VST3\'"$bundle_name"

g++ -std=c++17 -O2 -Wall -Wextra -o "$checks/compare-renders" tests/windows/CompareRenders.cpp -lsndfile

wine_run() { timeout 300 "$wine" "$@"; local status=$?; wineserver -w; return $status; }
registry_entry() { "$wine" reg query "$key" 2>/dev/null | tr -d '\r'; }

timeout 300 "$wine" "$tool" render "$tree/$bundle_name" "$checks/zip.wav" "${render_options[@]}" >/dev/null 2>"$checks/zip-render.err" ||
    { cat "$checks/zip-render.err" >&2; fail "render through the zip's module"; }

# The installed bundle: present, the zip's module byte for byte, and rendering
# bit for bit like it from its installed place.
check_installed() # what
{
    if [ -f "$installed/Contents/x86_64-win/$bundle_name" ] &&
        cmp -s "$installed/Contents/x86_64-win/$bundle_name" "$zip_module"; then
        pass "$1: the bundle is in C:\\Program Files\\Common Files\\VST3\\, the zip's module byte for byte"
    else
        fail "$1: the bundle is not in C:\\Program Files\\Common Files\\VST3\\ or differs from the zip's"
    fi
    local out="$checks/installed-$2.wav" result
    if timeout 300 "$wine" "$tool" render "$windows_bundle" "$out" "${render_options[@]}" >/dev/null 2>"$checks/installed-$2.err" &&
        result=$("$checks/compare-renders" "$checks/zip.wav" "$out" 2>&1); then
        pass "$1: vst3host.exe renders from the installed bundle bit for bit like the zip's module ($result)"
    else
        cat "$checks/installed-$2.err" >&2
        fail "$1: render from the installed bundle: ${result:-does not load or render}"
    fi
}

#-------------------------------------------------------------------------------
step "silent install"
if wine_run "$setup" /S; then pass "setup.exe /S exits with 0"; else fail "setup.exe /S exits with $?"; fi
check_installed "install" first

registry_entry >"$checks/registry.txt" || true
echo "Registry entry as read back under Wine:"
sed 's/^/    /' "$checks/registry.txt"
expect_value() # name type value
{
    if grep -qE "^ +$1 +$2 +$(printf '%s' "$3" | sed 's/[][\.*^$()|+?{}]/\\&/g')\$" "$checks/registry.txt"; then
        pass "registry: $1 = $3"
    else
        fail "registry: $1 is not $3"
    fi
}
expect_value DisplayName REG_SZ "$product"
expect_value Publisher REG_SZ "Tovrin Studios"
expect_value DisplayVersion REG_SZ "$version"
expect_value InstallLocation REG_SZ "$windows_bundle"
expect_value UninstallString REG_SZ '"C:\Program Files\Tovrin Studios\'"$product"'\Uninstall.exe"'
size_kib=$(du -sk "$installed" | cut -f1)
estimated=$(awk '$1 == "EstimatedSize" { print $3 }' "$checks/registry.txt")
[ -n "$estimated" ] && estimated=$((estimated))
if [ -n "$estimated" ] && [ "$estimated" -ge "$size_kib" ] && [ "$estimated" -le $((size_kib + 2048)) ]; then
    pass "registry: EstimatedSize $estimated KiB (the bundle takes $size_kib KiB)"
else
    fail "registry: EstimatedSize '${estimated:-}' KiB, the bundle takes $size_kib KiB"
fi

# Presets, when the release has them, and the guide beside them: in the Public
# user's Documents.
company_presets_dir="$drive_c/users/Public/Documents/VST3 Presets/Tovrin Studios"
presets_dir="$company_presets_dir/$product"
guide="$presets_dir/$guide_name"
if [ -d "$tree/Presets" ]; then
    if diff -r -x "$guide_name" "$tree/Presets" "$presets_dir" >/dev/null 2>&1; then
        pass "install: the presets are in Documents\\VST3 Presets\\Tovrin Studios\\$product of the Public user"
    else
        fail "install: the presets are not in $presets_dir"
    fi
fi

# The guide: beside the presets, the zip's byte for byte.
check_guide() # what
{
    if [ -s "$guide" ] && cmp -s "$guide" "$zip_guide"; then
        pass "$1: $guide_name is in Documents\\VST3 Presets\\Tovrin Studios\\$product, the zip's byte for byte"
    else
        fail "$1: $guide_name is not in $presets_dir or differs from the zip's"
    fi
}
check_guide "install"

#-------------------------------------------------------------------------------
step "second install over the first"
echo "left over" >"$installed/Contents/x86_64-win/left-over-from-an-older-version.txt"
mkdir -p "$vst3_dir/Another Plug-in.vst3/Contents"
echo "another plug-in" >"$vst3_dir/Another Plug-in.vst3/Contents/file.txt"

# The user's own files: a preset saved beside the factory ones, and a file in the
# company's presets folder. Each holds its own name, to be found again.
user_preset="$presets_dir/My Own Preset.vstpreset"
user_file="$company_presets_dir/Notes on presets.txt"
mkdir -p "$presets_dir"
printf 'saved by the user: %s\n' "$user_preset" >"$user_preset"
printf 'kept by the user: %s\n' "$user_file" >"$user_file"
cp "$user_preset" "$checks/user-preset.expected"
cp "$user_file" "$checks/user-file.expected"

# One factory preset the user has written over, to be put back by the install.
mapfile -t factory_presets < <(cd "$tree/Presets" 2>/dev/null && find . -maxdepth 1 -name '*.vstpreset' | sed 's|^\./||' | sort)
if [ ${#factory_presets[@]} -gt 0 ]; then
    changed_preset="$presets_dir/${factory_presets[0]}"
    echo "changed by the user" >"$changed_preset"
fi
# And the guide, written over as well.
echo "changed by the user" >"$guide"

if wine_run "$setup" /S; then pass "second setup.exe /S exits with 0"; else fail "second setup.exe /S exits with $?"; fi
if [ -e "$installed/Contents/x86_64-win/left-over-from-an-older-version.txt" ]; then
    fail "second install: the old bundle was merged with the new one, not replaced"
else
    pass "second install: the old bundle is replaced, not merged"
fi
check_installed "second install" second

# The user's files, whole, after an install or uninstall.
check_user_files() # what preset-file-expected(yes|no) other-file-expected(yes|no)
{
    local what=$1
    if [ "$2" = yes ]; then
        if cmp -s "$user_preset" "$checks/user-preset.expected"; then
            pass "$what: the preset the user saved in Documents\\VST3 Presets\\Tovrin Studios\\$product is there, unchanged"
        else
            fail "$what: the preset the user saved in $presets_dir is gone or changed"
        fi
    fi
    if [ "$3" = yes ]; then
        if cmp -s "$user_file" "$checks/user-file.expected"; then
            pass "$what: the user's file in Documents\\VST3 Presets\\Tovrin Studios is there, unchanged"
        else
            fail "$what: the user's file in $company_presets_dir is gone or changed"
        fi
    fi
}
check_user_files "second install" yes yes
check_guide "second install (the user had written over it)"
if [ -n "${changed_preset:-}" ]; then
    if cmp -s "$changed_preset" "$tree/Presets/${factory_presets[0]}"; then
        pass "second install: the factory preset the user wrote over is the shipped one again (${factory_presets[0]})"
    else
        fail "second install: the factory preset ${factory_presets[0]} is not the shipped one"
    fi
    if diff -r -x "$(basename "$user_preset")" -x "$guide_name" "$tree/Presets" "$presets_dir" >/dev/null 2>&1; then
        pass "second install: every factory preset is the shipped one"
    else
        fail "second install: the factory presets differ from the shipped ones"
    fi
fi

#-------------------------------------------------------------------------------
step "silent uninstall"
# The uninstaller copies itself away and runs from there; wine_run waits for it.
if wine_run "$program_dir/Uninstall.exe" /S; then pass "Uninstall.exe /S exits with 0"; else fail "Uninstall.exe /S exits with $?"; fi
wineserver -w
[ ! -e "$installed" ] && pass "uninstall: the bundle is gone" || fail "uninstall: the bundle is still there"
[ ! -e "$program_dir" ] && pass "uninstall: its program folder is gone" || fail "uninstall: $program_dir is still there"
if [ -f "$vst3_dir/Another Plug-in.vst3/Contents/file.txt" ]; then
    pass "uninstall: another plug-in in the VST 3 folder is left alone"
else
    fail "uninstall: removed another plug-in from the VST 3 folder"
fi
left=()
for preset in "${factory_presets[@]}"; do
    [ -e "$presets_dir/$preset" ] && left+=("$preset")
done
if [ ${#left[@]} -eq 0 ]; then
    pass "uninstall: the ${#factory_presets[@]} factory presets are gone"
else
    fail "uninstall: factory presets left behind: ${left[*]}"
fi
[ ! -e "$guide" ] && pass "uninstall: $guide_name is gone" || fail "uninstall: $guide_name is still there"
check_user_files "uninstall" yes yes
if registry_entry >/dev/null; then
    fail "uninstall: the registry entry is still there"
else
    pass "uninstall: the registry entry is gone"
fi

# The folders go when nothing of the user's is left in them, and only then: once
# with the user's file in the company's folder alone, once with nothing of theirs.
# columns: user preset kept | user file kept | presets folder stays | company folder stays
for entry in "yes yes yes yes" "no yes no yes" "no no no no"; do
    read -r keep_preset keep_file presets_stay company_stays <<<"$entry"
    [ "$keep_preset" = yes ] || rm -f "$user_preset"
    [ "$keep_file" = yes ] || rm -f "$user_file"
    what="uninstall with the user's preset: $keep_preset, the user's other file: $keep_file"
    if [ "$entry" != "yes yes yes yes" ]; then
        # The first row is the uninstall above; the others install and uninstall again.
        wine_run "$setup" /S || fail "$what: setup.exe /S exits with $?"
        wine_run "$program_dir/Uninstall.exe" /S || fail "$what: Uninstall.exe /S exits with $?"
        wineserver -w
        check_user_files "$what" "$keep_preset" "$keep_file"
        [ ! -e "$guide" ] || fail "$what: $guide_name is still there"
    fi
    for folder in "presets_dir $presets_stay" "company_presets_dir $company_stays"; do
        read -r name stays <<<"$folder"
        path=${!name}
        if [ "$stays" = yes ] && [ -d "$path" ]; then
            pass "$what: ${path#"$drive_c/"} stays"
        elif [ "$stays" = no ] && [ ! -e "$path" ]; then
            pass "$what: ${path#"$drive_c/"} is gone"
        else
            fail "$what: ${path#"$drive_c/"} $( [ -e "$path" ] && echo "is still there: $(ls -A "$path" | tr '\n' ' ')" || echo "is gone")"
        fi
    done
done

#-------------------------------------------------------------------------------
step "interactive install and uninstall"
# In a Wine prefix and on an X display of its own, through every page; the
# pictures are for looking at the pages after a change.
if bash scripts/installer-screenshots.sh "$setup" "$root/build/installer-screenshots" </dev/null; then
    pass "interactive install and uninstall through every page (pictures in build/installer-screenshots)"
else
    fail "interactive install and uninstall (scripts/installer-screenshots.sh)"
fi

#-------------------------------------------------------------------------------
step "summary"
if [ ${#failures[@]} -gt 0 ]; then
    echo "test-windows-installer: ${#failures[@]} check(s) failed:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "test-windows-installer: all checks passed"
