#!/usr/bin/env bash
# Installs the Windows release files that scripts/package.sh left in dist/ the
# way a musician does, under Wine in a private prefix (build/windows-installer-
# wine, made once and copied fresh for every run), and checks:
#
#   1. the zip holds the bundle, the install notes, the guide and the licences;
#   2. a silent install (setup.exe /S) puts the bundle into C:\Program Files\
#      Common Files\VST3\, byte for byte the zip's module, the factory presets
#      into C:\ProgramData\VST3 Presets\Tovrin Studios\Sonavel Studio FX\, the
#      guide into the program folder, the zip's guide byte for byte, with a
#      Start menu shortcut to it, and registers the uninstaller (the entry is
#      read back with reg query and printed);
#   3. the Windows vst3host loads the installed bundle from there and renders the
#      default tone pair bit for bit like the zip's module, and `vst3host presets`
#      finds exactly the factory presets, as Shared_Factory;
#   4. a second install over the first replaces the bundle (a file left in the
#      old one is gone), the factory presets (one the user changed is the
#      shipped one again) and the guide (the user's change to it is gone too),
#      and leaves other plug-ins in the VST 3 folder, a file the user put
#      beside the factory presets, a file of theirs in the company's presets
#      folder and a preset they saved in their own Documents\VST3 Presets\...
#      (found as User) alone;
#   5. a silent uninstall removes the bundle, its program folder with the guide,
#      the shortcut, the factory presets and the registry entry, and nothing
#      else: the user's files keep their contents and the folders holding them
#      stay, `vst3host presets` finds none of ours; folders left empty go
#      (checked again with the user's files taken away one by one);
#   6. an install over 1.0.0, which put the factory presets and the guide into
#      the Public user's Documents\VST3 Presets\Tovrin Studios\Sonavel Studio FX\,
#      removes those copies by name and leaves a file of the user's there with
#      its folder (or, without one, removes the folder and the company's folder);
#   7. an interactive install and uninstall, clicking through every page under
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
guide="$program_dir/$guide_name"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tovrin Studios/$product Guide.lnk"

# The folders of VST 3's preset table under Wine, and the one 1.0.0 used.
company_presets_dir="$drive_c/ProgramData/VST3 Presets/Tovrin Studios"
presets_dir="$company_presets_dir/$product"
windows_presets_dir='C:\ProgramData\VST3 Presets\Tovrin Studios\'"$product"
old_presets_dir="$drive_c/users/Public/Documents/VST3 Presets/Tovrin Studios/$product"

# The user's own Documents: a new prefix links it to the Unix home folder; here it
# is a folder of the prefix, so that the user's presets stay inside it.
user_documents="$drive_c/users/$(id -un)/Documents"
[ ! -L "$user_documents" ] || rm "$user_documents"
mkdir -p "$user_documents"
own_preset="$user_documents/VST3 Presets/Tovrin Studios/$product/My Sound.vstpreset"
windows_own_preset='C:\users\'"$(id -un)"'\Documents\VST3 Presets\Tovrin Studios\'"$product"'\My Sound.vstpreset'

mapfile -t factory_presets < <(cd "$tree/Presets" 2>/dev/null && find . -maxdepth 1 -name '*.vstpreset' | sed 's|^\./||' | LC_ALL=C sort)

compare_renders="${SONAVEL_LINUX_BUILD:-$root/build/release}/tests/SonavelCompareRenders"
[ -x "$compare_renders" ] || { echo "test-windows-installer: no $compare_renders; build the preset release first" >&2; exit 2; }

wine_run() { timeout 300 "$wine" "$@"; local status=$?; wineserver -w; return $status; }
registry_entry() { "$wine" reg query "$key" 2>/dev/null | tr -d '\r'; }

# What a host finds: `vst3host.exe presets` for the plug-in (the zip's bundle, the
# same module, which stays when the installed one is uninstalled), printed.
found_presets() # what
{
    timeout 300 "$wine" "$tool" presets "$tree/$bundle_name" 2>"$checks/presets.err" | tr -d '\r' >"$checks/presets.txt" ||
        { cat "$checks/presets.err" >&2; fail "$1: vst3host.exe presets fails"; }
    echo "vst3host.exe presets, $1:"
    sed 's/^/    /' "$checks/presets.txt"
}

# The lines vst3host presets prints for the given scope and Windows paths.
preset_lines() # scope path...
{
    local scope=$1 path
    shift
    for path in "$@"; do
        printf '%-16s%s\n' "$scope" "$path"
    done
}

# What found_presets must have found: the user's lines, then the files named in
# our Shared_Factory folder, by name as the tool sorts them; nothing else.
expect_presets() # what user-lines shared-name...
{
    local what=$1 user_lines=$2 name paths=()
    shift 2
    while IFS= read -r name; do
        [ -z "$name" ] || paths+=("$windows_presets_dir\\$name")
    done < <(printf '%s\n' "$@" | LC_ALL=C sort)
    {
        printf '%s' "$user_lines"
        preset_lines Shared_Factory "${paths[@]}"
    } >"$checks/presets.expected"
    [ -s "$checks/presets.expected" ] || echo "no presets found" >"$checks/presets.expected"
    if cmp -s "$checks/presets.txt" "$checks/presets.expected"; then
        pass "$what: vst3host presets finds $(wc -l <"$checks/presets.expected") preset(s) where a host looks, as expected"
    else
        fail "$what: vst3host presets finds other presets than expected: $(diff "$checks/presets.expected" "$checks/presets.txt" | grep '^[<>]' | paste -sd ';')"
    fi
}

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
        result=$("$compare_renders" "$checks/zip.wav" "$out" 2>&1); then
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
program_kib=$(du -sk "$program_dir" | cut -f1)
estimated=$(awk '$1 == "EstimatedSize" { print $3 }' "$checks/registry.txt")
[ -n "$estimated" ] && estimated=$((estimated))
if [ -n "$estimated" ] && [ "$estimated" -ge "$size_kib" ] && [ "$estimated" -le $((size_kib + program_kib + 2048)) ]; then
    pass "registry: EstimatedSize $estimated KiB (the bundle takes $size_kib KiB, the program folder $program_kib KiB)"
else
    fail "registry: EstimatedSize '${estimated:-}' KiB, the bundle takes $size_kib KiB, the program folder $program_kib KiB"
fi

# Presets, when the release has them: where hosts look for every user's factory
# presets, and found there (and nowhere else) as a host finds them.
if [ -d "$tree/Presets" ]; then
    if diff -r "$tree/Presets" "$presets_dir" >/dev/null 2>&1; then
        pass "install: the presets are in $windows_presets_dir"
    else
        fail "install: the presets are not in $presets_dir"
    fi
fi
found_presets "after the install"
expect_presets "install" "" "${factory_presets[@]}"
[ ! -e "$old_presets_dir" ] || fail "install: there is a folder in the Public user's Documents: $old_presets_dir"

# The guide: in the program folder, the zip's byte for byte, and in the Start menu.
check_guide() # what
{
    if [ -s "$guide" ] && cmp -s "$guide" "$zip_guide"; then
        pass "$1: $guide_name is in the program folder, the zip's byte for byte"
    else
        fail "$1: $guide_name is not in $program_dir or differs from the zip's"
    fi
    if [ -s "$shortcut" ]; then
        pass "$1: the Start menu has a shortcut to the guide (${shortcut#"$drive_c/"})"
    else
        fail "$1: no Start menu shortcut at $shortcut"
    fi
}
check_guide "install"

#-------------------------------------------------------------------------------
step "second install over the first"
echo "left over" >"$installed/Contents/x86_64-win/left-over-from-an-older-version.txt"
mkdir -p "$vst3_dir/Another Plug-in.vst3/Contents"
echo "another plug-in" >"$vst3_dir/Another Plug-in.vst3/Contents/file.txt"

# The user's own files: a preset put beside the factory ones, a file in the
# company's presets folder, and a preset saved in a host, in their own Documents.
# Each holds its own name, to be found again.
user_preset="$presets_dir/My Own Preset.vstpreset"
user_file="$company_presets_dir/Notes on presets.txt"
mkdir -p "$presets_dir" "$(dirname "$own_preset")"
printf 'saved by the user: %s\n' "$user_preset" >"$user_preset"
printf 'kept by the user: %s\n' "$user_file" >"$user_file"
printf 'saved by a host for the user: %s\n' "$own_preset" >"$own_preset"
cp "$user_preset" "$checks/user-preset.expected"
cp "$user_file" "$checks/user-file.expected"
cp "$own_preset" "$checks/own-preset.expected"

# One factory preset the user has written over, to be put back by the install.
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

# The user's files, whole, after an install or uninstall; the preset saved in
# their own Documents always.
check_user_files() # what preset-file-expected(yes|no) other-file-expected(yes|no)
{
    local what=$1
    if cmp -s "$own_preset" "$checks/own-preset.expected"; then
        pass "$what: the preset the user saved in their own Documents\\VST3 Presets\\Tovrin Studios\\$product is there, unchanged"
    else
        fail "$what: the preset the user saved in $(dirname "$own_preset") is gone or changed"
    fi
    if [ "$2" = yes ]; then
        if cmp -s "$user_preset" "$checks/user-preset.expected"; then
            pass "$what: the preset the user put beside the factory presets is there, unchanged"
        else
            fail "$what: the preset the user put in $presets_dir is gone or changed"
        fi
    fi
    if [ "$3" = yes ]; then
        if cmp -s "$user_file" "$checks/user-file.expected"; then
            pass "$what: the user's file in ${company_presets_dir#"$drive_c/"} is there, unchanged"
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
    if diff -r -x "$(basename "$user_preset")" "$tree/Presets" "$presets_dir" >/dev/null 2>&1; then
        pass "second install: every factory preset is the shipped one"
    else
        fail "second install: the factory presets differ from the shipped ones"
    fi
fi
found_presets "after the second install"
own_preset_line=$(preset_lines User "$windows_own_preset")$'\n'
expect_presets "second install" "$own_preset_line" "${factory_presets[@]}" "$(basename "$user_preset")"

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
if [ ! -e "$shortcut" ] && [ ! -e "$(dirname "$shortcut")" ]; then
    pass "uninstall: the guide's Start menu shortcut and its folder are gone"
else
    fail "uninstall: the guide's Start menu shortcut or its folder is still there"
fi
check_user_files "uninstall" yes yes
found_presets "after the uninstall"
expect_presets "uninstall (none of ours)" "$own_preset_line" "$(basename "$user_preset")"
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
        [ ! -e "$shortcut" ] || fail "$what: the guide's Start menu shortcut is still there"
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
step "install over 1.0.0"
# 1.0.0 put its six factory presets and the guide into the Public user's
# Documents, where no host looks; installing removes them by name, and their
# folders when nothing else is left in them. "VST3 Presets" itself is shared
# with other vendors and stays.
old_files=("Alpha 10 Hz.vstpreset" "Beta 18 Hz.vstpreset" "Default.vstpreset" "Delta 2 Hz.vstpreset"
    "Gamma 40 Hz.vstpreset" "Theta 6 Hz.vstpreset" "$guide_name")
old_user_file="$old_presets_dir/Kept by the user.vstpreset"
# columns: a file of the user's in the old folder | the old folder stays | the company's old folder stays
for entry in "yes yes yes" "no no no"; do
    read -r user_file_there folder_stays company_stays <<<"$entry"
    what="install over 1.0.0, a file of the user's in its folder: $user_file_there"
    mkdir -p "$old_presets_dir"
    for file in "${old_files[@]}"; do
        printf 'installed by 1.0.0: %s\n' "$file" >"$old_presets_dir/$file"
    done
    if [ "$user_file_there" = yes ]; then
        printf 'kept by the user: %s\n' "$old_user_file" >"$old_user_file"
        cp "$old_user_file" "$checks/old-user-file.expected"
    fi
    wine_run "$setup" /S || fail "$what: setup.exe /S exits with $?"
    left=()
    for file in "${old_files[@]}"; do
        [ ! -e "$old_presets_dir/$file" ] || left+=("$file")
    done
    if [ ${#left[@]} -eq 0 ]; then
        pass "$what: 1.0.0's ${#old_files[@]} files in the Public user's Documents are gone"
    else
        fail "$what: 1.0.0's files left in the Public user's Documents: ${left[*]}"
    fi
    if [ "$user_file_there" = yes ]; then
        if cmp -s "$old_user_file" "$checks/old-user-file.expected"; then
            pass "$what: the user's file there is kept, unchanged"
        else
            fail "$what: the user's file $old_user_file is gone or changed"
        fi
    fi
    for folder in "$old_presets_dir|$folder_stays" "$(dirname "$old_presets_dir")|$company_stays"; do
        path=${folder%|*}
        stays=${folder#*|}
        if [ "$stays" = yes ] && [ -d "$path" ]; then
            pass "$what: ${path#"$drive_c/"} stays"
        elif [ "$stays" = no ] && [ ! -e "$path" ]; then
            pass "$what: ${path#"$drive_c/"} is gone"
        else
            fail "$what: ${path#"$drive_c/"} $([ -e "$path" ] && echo "is still there" || echo "is gone")"
        fi
    done
    [ -d "$(dirname "$(dirname "$old_presets_dir")")" ] || fail "$what: the Public user's VST3 Presets folder is gone"
    found_presets "$what"
    expect_presets "$what" "$own_preset_line" "${factory_presets[@]}"
    rm -f "$old_user_file"
done
wine_run "$program_dir/Uninstall.exe" /S || fail "uninstall after the installs over 1.0.0: Uninstall.exe /S exits with $?"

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
