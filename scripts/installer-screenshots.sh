#!/usr/bin/env bash
# Usage: scripts/installer-screenshots.sh SETUP_EXE OUTDIR
#
# Clicks through the Windows installer the way a musician does, and then
# through its uninstaller, under Wine on a private X display (Xvfb), pressing
# each page's button with xdotool, and saves a picture of every page of the
# setup window into OUTDIR:
#
#   01-welcome.png  02-licence.png  03-installed.png  04-finish.png
#   05-uninstall-confirm.png  06-uninstalled.png  07-uninstall-finish.png
#
# Each page must appear within a time limit, settle, and be of the expected
# kind (the welcome and finish pages show the wizard picture down their left
# side, the others do not); any other window of the installer (an error
# message) fails the run. The "open the guide" box is unticked before Finish,
# and Wine's browser launcher is disabled, so that nothing opens. After the
# install the plug-in bundle, the factory presets (in ProgramData), the guide
# (in the program folder), its Start menu shortcut and the uninstaller must be in
# place and setup.exe must exit with 0; after the uninstall they must be gone.
# Exits with 1 and a FAIL line otherwise.
#
# The Wine prefix is a throwaway copy of build/windows-installer-wine (made once,
# as scripts/test-windows-installer.sh makes it); the copy, the X server and the
# prefix's wineserver go when the script ends.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 SETUP_EXE OUTDIR" >&2
    exit 2
fi
setup=$(realpath -e -- "$1")
mkdir -p -- "$2"
outdir=$(realpath -e -- "$2")
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

bash scripts/install-packages.sh windows release </dev/null

product="Sonavel Studio FX"
bundle_name="$product.vst3"
pristine="$root/build/windows-installer-wine"
page_timeout=60      # seconds for a page to appear and settle
install_timeout=180  # seconds for the install or uninstall to finish

export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko prompts, no debugger, and no browser for the guide.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d;winebrowser.exe=d"
unset DISPLAY WAYLAND_DISPLAY WINEPREFIX
wine=$(command -v wine64 || command -v wine)

fail() { echo "FAIL: installer-screenshots: $*" >&2; exit 1; }
note() { printf 'installer-screenshots: %s (%d s)\n' "$*" $((SECONDS - start)); }

if [ ! -f "$pristine/system.reg" ]; then
    note "creating the Wine prefix $pristine"
    WINEPREFIX="$pristine" timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
    WINEPREFIX="$pristine" wineserver -w
fi

work=$(mktemp -d /tmp/installer-screenshots.XXXXXX)
xvfb_pid=
cleanup()
{
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        timeout 30 wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEPREFIX="$work/prefix"
cp -a "$pristine" "$WINEPREFIX"
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Common Files/VST3/$bundle_name"
module="$installed/Contents/x86_64-win/$bundle_name"
program_dir="$drive_c/Program Files/Tovrin Studios/$product"
presets_dir="$drive_c/ProgramData/VST3 Presets/Tovrin Studios/$product"
guide="$program_dir/$product Guide.html"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tovrin Studios/$product Guide.lnk"

# A private display: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"
# The pointer in a corner, away from the setup window's buttons.
xdotool mousemove 0 0

# The visible windows whose title matches $1, one id a line.
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# Waits for the one visible window titled $1 and prints its id.
find_window() # title-regex what
{
    local deadline=$((SECONDS + page_timeout)) ids
    while [ $SECONDS -lt $deadline ]; do
        ids=$(windows "$1")
        if [ -n "$ids" ]; then
            [ "$(wc -l <<<"$ids")" -eq 1 ] || fail "$2: more than one window titled '$1'"
            echo "$ids"
            return
        fi
        sleep 0.2
    done
    fail "$2: no window titled '$1' within $page_timeout s"
}

capture() { timeout 20 import -window "$1" "$2" 2>/dev/null; }

# How many pixels differ between two pictures (all of them when they cannot be
# compared).
pixels_differing()
{
    local n
    n=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    [[ "$n" =~ ^[0-9]+$ ]] && echo "$n" || echo 999999
}
# A page counts as changed when this many pixels are different, and as settled
# when fewer than this change between captures: a text caret blinks.
page_change=500

# "wizard" when the left part of the page is the wizard picture (dark blue, as on
# the welcome and finish pages), "inner" otherwise (grey or white).
page_kind()
{
    local r g b
    read -r r g b < <(convert "$1" -crop 100x150+0+100 +repage -scale '1x1!' -depth 8 txt:- |
        sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p') || true
    if [ "${b:-0}" -gt $((${r:-0} + 60)) ] && [ "${b:-0}" -gt $((${g:-0} + 40)) ]; then echo wizard; else echo inner; fi
}

# Fails when the program shows a second window (a message box, a warning).
check_single_window() # window title-regex what
{
    local other
    for other in $(windows "$2"); do
        if [ "$other" != "$1" ]; then
            capture "$other" "$outdir/unexpected-window.png" || true
            fail "$3: another window titled like the setup window appeared (see $outdir/unexpected-window.png)"
        fi
    done
}

# Waits until the window shows something other than the picture $previous (if
# any) and keeps showing it for three captures in a row, then saves it as
# $outdir/$file and checks the page's kind. A command after the kind must
# succeed too before the page counts as shown (the install has finished).
previous=
page() # window title-regex file kind [condition...]
{
    local window=$1 title=$2 file=$3 kind=$4
    shift 4
    local limit=$page_timeout now="$work/now.png" last="$work/last.png" same=0 got
    [ $# -eq 0 ] || limit=$install_timeout
    local deadline=$((SECONDS + limit))
    while :; do
        if [ $SECONDS -ge $deadline ]; then
            local why="page $file did not appear and settle"
            [ $# -eq 0 ] || why+=" with $* true"
            why+=" within $limit s"
            if [ -f "$now" ]; then
                cp "$now" "$outdir/failed-$file"
                why+="; the window last showed $outdir/failed-$file"
            fi
            fail "$why"
        fi
        check_single_window "$window" "$title" "page $file"
        if ! capture "$window" "$now"; then
            xdotool getwindowname "$window" >/dev/null 2>&1 || fail "page $file: the setup window closed"
            sleep 0.3
            continue
        fi
        if [ -n "$previous" ] && [ "$(pixels_differing "$now" "$previous")" -lt $page_change ]; then
            same=0
        elif [ -f "$last" ] && [ "$(pixels_differing "$now" "$last")" -lt $page_change ]; then
            same=$((same + 1))
        else
            same=0
        fi
        cp "$now" "$last"
        if [ $same -ge 2 ] && { [ $# -eq 0 ] || "$@"; }; then
            break
        fi
        sleep 0.4
    done
    rm -f "$last"
    got=$(page_kind "$now")
    [ "$got" = "$kind" ] || fail "page $file: expected a $kind page, the window shows a $got one"
    cp "$now" "$outdir/$file"
    previous="$outdir/$file"
    note "page $file, window title \"$(xdotool getwindowname "$window" 2>/dev/null || true)\""
}

# Presses keys in the setup window.
press() # window keys...
{
    local window=$1
    shift
    xdotool windowfocus "$window" 2>/dev/null || true
    sleep 0.2
    xdotool key --delay 100 "$@"
}

# Waits for the window to close.
closed() # window what
{
    local deadline=$((SECONDS + page_timeout))
    while windows . | grep -qFx "$1"; do
        [ $SECONDS -lt $deadline ] || fail "$2: the window is still open $page_timeout s after Finish"
        sleep 0.2
    done
}

installed_files() # prints what of the installed files is missing, one a line
{
    [ -s "$module" ] || echo "the plug-in bundle ($module)"
    compgen -G "$presets_dir/*.vstpreset" >/dev/null || echo "the factory presets (in $presets_dir)"
    [ -s "$guide" ] || echo "the guide ($guide)"
    [ -s "$shortcut" ] || echo "the guide's Start menu shortcut ($shortcut)"
    [ -s "$program_dir/Uninstall.exe" ] || echo "the uninstaller ($program_dir/Uninstall.exe)"
}
# The install has written its last file; the uninstall has removed its folder.
install_done() { [ -s "$program_dir/Uninstall.exe" ]; }
uninstall_done() { [ ! -e "$program_dir" ]; }

rm -f "$outdir"/[0-9][0-9]-*.png "$outdir"/failed-*.png "$outdir/unexpected-window.png"

#-------------------------------------------------------------------------------
note "installing $(basename "$setup") on display $DISPLAY"
setup_title="^$product .* Setup"
"$wine" "$setup" </dev/null >"$work/setup.log" 2>&1 &
setup_pid=$!
window=$(find_window "$setup_title" "setup.exe")

page "$window" "$setup_title" 01-welcome.png wizard
press "$window" alt+n
page "$window" "$setup_title" 02-licence.png inner
press "$window" alt+n
page "$window" "$setup_title" 03-installed.png inner install_done
press "$window" alt+n
page "$window" "$setup_title" 04-finish.png wizard

# Untick "Open the ... Guide" (it has the focus); the page must change.
press "$window" space
sleep 0.5
capture "$window" "$work/unticked.png" || fail "finish page: no picture after unticking the guide's box"
[ "$(pixels_differing "$work/unticked.png" "$outdir/04-finish.png")" -gt 0 ] ||
    fail "finish page: the guide's box did not change when unticked"
press "$window" alt+f
closed "$window" "finish page"

setup_status=0
timeout "$page_timeout" tail --pid="$setup_pid" -f /dev/null || fail "setup.exe still runs after its window closed"
wait "$setup_pid" || setup_status=$?
[ "$setup_status" -eq 0 ] || { cat "$work/setup.log" >&2; fail "setup.exe exits with $setup_status"; }
timeout 60 wineserver -w || fail "Wine is still busy 60 s after setup.exe ended"

missing=$(installed_files)
[ -z "$missing" ] || fail "after the install, missing: $(paste -sd ';' <<<"$missing")"
note "installed: the bundle, $(compgen -G "$presets_dir/*.vstpreset" | wc -l) presets, the guide, its shortcut and the uninstaller"

#-------------------------------------------------------------------------------
note "uninstalling"
uninstall_title="^$product .* Uninstall"
# By its Windows path, as Add/Remove Programs starts it; it copies itself to the
# temporary folder and runs from there, so the window belongs to that copy.
"$wine" 'C:\Program Files\Tovrin Studios\'"$product"'\Uninstall.exe' </dev/null >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "Uninstall.exe does not start"; }
previous=
window=$(find_window "$uninstall_title" "Uninstall.exe")

page "$window" "$uninstall_title" 05-uninstall-confirm.png inner
press "$window" alt+u
page "$window" "$uninstall_title" 06-uninstalled.png inner uninstall_done
press "$window" alt+n
page "$window" "$uninstall_title" 07-uninstall-finish.png wizard
press "$window" alt+f
closed "$window" "uninstall finish page"
timeout 60 wineserver -w || fail "Wine is still busy 60 s after the uninstaller's window closed"

left=()
[ ! -e "$installed" ] || left+=("the plug-in bundle")
! compgen -G "$presets_dir/*.vstpreset" >/dev/null || left+=("factory presets")
[ ! -e "$guide" ] || left+=("the guide")
[ ! -e "$shortcut" ] || left+=("the guide's Start menu shortcut")
[ ! -e "$program_dir" ] || left+=("the program folder with the uninstaller")
[ ${#left[@]} -eq 0 ] || fail "after the uninstall, still there: ${left[*]}"

note "uninstalled: the bundle, the presets, the guide, its shortcut and the program folder are gone"
echo "installer-screenshots: 7 pages in $outdir:"
ls -1 "$outdir"/[0-9][0-9]-*.png | sed 's/^/    /'
echo "PASS: installer-screenshots: an interactive install and uninstall through every page ($((SECONDS - start)) s)"
