#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: a silent install lands the
# portable archive's files in "C:\Program Files\Plodex" with the uninstaller, the Start menu entry,
# the uninstall key and the ".pkx" association; the installed plodex-cli runs (its version, and a
# check of the demo package, which goes through libzip); the window opens when an X server can be
# had (Xvfb, xdotool); a second install over the first keeps the user's files; a silent uninstall
# removes every file and key it installed and leaves the user's own files and their folders.
#
# Usage: tests/windows/installer_under_wine.sh SETUP_EXE [PORTABLE_ZIP]
#   PORTABLE_ZIP defaults to plodex-VERSION-windows-x86_64.zip beside SETUP_EXE.
# Exit 0 when every check passed, 1 on a failed check, 77 when Wine is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)

[ $# -ge 1 ] && [ $# -le 2 ] || {
    echo "Usage: tests/windows/installer_under_wine.sh SETUP_EXE [PORTABLE_ZIP]" >&2
    exit 2
}
for tool in wine wineboot wineserver unzip; do
    command -v "$tool" >/dev/null || {
        echo "installer_under_wine: SKIPPED, $tool is missing"
        exit 77
    }
done
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$(sed -n 's/^project(Plodex VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
portable=${2:-$(dirname "$setup")/plodex-$version-windows-x86_64.zip}
[ -f "$setup" ] || { echo "installer_under_wine: $setup is missing" >&2; exit 1; }
[ -f "$portable" ] || { echo "installer_under_wine: $portable is missing" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links the Windows user's Documents and Desktop to $HOME: a home of the test's own.
mkdir -p "$work/home"
export HOME=$work/home
unset WINEPATH
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        echo "ok      $what"
    else
        echo "FAILED  $what"
        failures=$((failures + 1))
    fi
}

installed="$WINEPREFIX/drive_c/Program Files/Plodex"
windows_dir='C:\Program Files\Plodex'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Plodex'
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Plodex.lnk"

# The files the portable archive holds, relative to its folder: what the installer must install.
mkdir "$work/portable"
unzip -q "$portable" -d "$work/portable"
expected=$(find "$work/portable/plodex-$version" -type f -printf '%P\n' | LC_ALL=C sort)
[ -n "$expected" ] || { echo "installer_under_wine: $portable holds no plodex-$version folder" >&2; exit 1; }
files_in() { find "$1" -type f -printf '%P\n' | LC_ALL=C sort; }

# reg_value KEY NAME: the value's data as "reg query" shows it; fails when there is none.
reg_value() {
    local line
    line=$(wine reg query "$1" /v "$2" /reg:64 2>/dev/null | tr -d '\r' | grep -m1 -E "^ +$2 +REG_") || return 1
    sed -E 's/^ +[^ ]+ +REG_[A-Z_]+ +//' <<< "$line"
}
reg_default() {
    wine reg query "$1" /ve /reg:64 2>/dev/null | tr -d '\r' | grep -m1 -E 'REG_SZ' | sed -E 's/^.*REG_SZ +//'
}
has_value() { reg_value "$@" >/dev/null; }
no_key() { ! wine reg query "$1" /reg:64 >/dev/null 2>&1; }

echo "installer_under_wine: preparing a Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

# The user's own files in the program's folder, once the test has put them there.
user_files=()
installs_all() {
    local listed
    listed=$(files_in "$installed" | grep -vxF -e uninstall.exe "${user_files[@]/#/-e}" || true)
    [ "$listed" = "$expected" ] && [ -f "$installed/uninstall.exe" ] &&
        diff -r -x uninstall.exe -x plodex.log -x moje.pkx "$work/portable/plodex-$version" "$installed" >/dev/null
}
# quietly COMMAND...: its output only when it fails.
quietly() { "$@" >"$work/output" 2>&1 || { cat "$work/output" >&2; return 1; }; }

echo "installer_under_wine: installing $setup silently"
check "the installer exits with 0" wine "$setup" /S
wineserver -w
check "the archive's files and the uninstaller are in $windows_dir, byte for byte" installs_all
check "the Start menu holds Plodex.lnk" test -f "$shortcut"

cli_version=$(wine "$installed/plodex-cli.exe" --version 2>&1 | tr -d '\r' || true)
check "plodex-cli.exe --version names $version ($cli_version)" grep -q "$version" <<< "$cli_version"
check "plodex-cli.exe checks the demo package (libzip and zlib load)" \
    quietly wine "$installed/plodex-cli.exe" check "$windows_dir\\.pkx\\oves.pkx"

check "the uninstall key names the version" test "$(reg_value "$uninstall_key" DisplayVersion)" = "$version"
check "the uninstall key names the folder" test "$(reg_value "$uninstall_key" InstallLocation)" = "$windows_dir"
check "the uninstall key names the uninstaller" \
    test "$(reg_value "$uninstall_key" UninstallString)" = "\"$windows_dir\\uninstall.exe\""
check "the uninstall key names the silent uninstall" \
    test "$(reg_value "$uninstall_key" QuietUninstallString)" = "\"$windows_dir\\uninstall.exe\" /S"
for name in DisplayName DisplayIcon Publisher NoModify NoRepair EstimatedSize; do
    check "the uninstall key has $name" has_value "$uninstall_key" "$name"
done
check ".pkx files belong to Plodex.Package" test "$(reg_default 'HKLM\Software\Classes\.pkx')" = "Plodex.Package"
check "Plodex.Package opens a file with plodex.exe" \
    test "$(reg_default 'HKLM\Software\Classes\Plodex.Package\shell\open\command')" = "\"$windows_dir\\plodex.exe\" \"%1\""

# The window, where an X server of our own can be had: plodex.exe finds its platform plugin and
# shows the wizard.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    # shellcheck source=../../scripts/xvfb.sh
    . "$top/scripts/xvfb.sh"
    # Wine's desktop process of the runs before has no display: it has to end first.
    wineserver -w
    if ! start_xvfb "$work/xvfb.log"; then
        echo "skipped the window: Xvfb does not start"
    else
        wine "$installed/plodex.exe" >"$work/plodex.out" 2>&1 &
        plodex_pid=$!
        shown=""
        for _ in $(seq 60); do
            shown=$(xdotool search --onlyvisible --name '^Agrimont 2009 Plodex$' 2>/dev/null | head -n 1 || true)
            [ -z "$shown" ] || break
            sleep 1
        done
        check "plodex.exe shows the wizard's window" test -n "$shown"
        [ -n "$shown" ] || cat "$work/plodex.out" >&2
        wineserver -k 2>/dev/null || true
        wait "$plodex_pid" || true
        wineserver -w
        rm -f "$installed/plodex.log" # the user's file below is written by the test
    fi
else
    echo "skipped the window: Xvfb or xdotool is missing"
fi

# The user's own files in the program's folder: a log and a package of their own.
printf 'user log\r\n' > "$installed/plodex.log"
printf 'user package\r\n' > "$installed/.pkx/moje.pkx"
user_files=(plodex.log .pkx/moje.pkx)

echo "installer_under_wine: installing again over the first installation"
check "the second installer exits with 0" wine "$setup" /S
wineserver -w
check "after it, the installed files are there once and whole" installs_all
check "after it, the user's files are kept" \
    test "$(cat "$installed/plodex.log" "$installed/.pkx/moje.pkx" | tr -d '\r')" = "user log
user package"

echo "installer_under_wine: uninstalling silently"
# The uninstaller copies itself to the temporary folder and returns at once; the prefix's server
# ends when that copy has.
check "the uninstaller exits with 0" wine "$installed/uninstall.exe" /S
wineserver -w
check "only the user's files and their folder are left" \
    test "$(find "$installed" -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')" = ".pkx .pkx/moje.pkx plodex.log "
check "the user's files are unchanged" \
    test "$(cat "$installed/plodex.log" "$installed/.pkx/moje.pkx" | tr -d '\r')" = "user log
user package"
check "the Start menu entry is gone" test ! -e "$shortcut"
check "the uninstall key is gone" no_key "$uninstall_key"
check "Plodex.Package is gone" no_key 'HKLM\Software\Classes\Plodex.Package'
check "the .pkx association is gone" no_key 'HKLM\Software\Classes\.pkx'

if ((failures)); then
    echo "installer_under_wine: $failures checks FAILED"
    exit 1
fi
echo "installer_under_wine: all checks passed"
