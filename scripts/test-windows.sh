#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the ctest suite (window tests offscreen) on a fresh
# Wine prefix whose registry Wine's own reg.exe fills for the detection tests, the cross-check of
# both builds on the shared maps, the demo game and a package with Czech names, the real window on
# Xvfb driven through a demo import, and the installer installed, run and uninstalled silently.
# Builds first with scripts/build-windows.sh unless PLODEX_WINDOWS_NO_BUILD=1.
#
#   PLODEX_WINDOWS_BUILD_DIR  the Windows build (default build-windows/)
#   PLODEX_LINUX_BUILD_DIR    the Linux build for the cross-check (default build/)
# Extra arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${PLODEX_WINDOWS_BUILD_DIR:-$top/build-windows}
linux=${PLODEX_LINUX_BUILD_DIR:-$top/build}
[ "${PLODEX_WINDOWS_NO_BUILD:-}" = 1 ] || "$top/scripts/build-windows.sh"
deps=$("$top/scripts/build-windows-deps.sh" | tail -n 1)
. "$top/scripts/wine-env.sh"

stage() { echo "== test-windows: $* ($(date +%T))"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plodex-wine.XXXXXX")
finish() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# The suite's prefix: Qt, the compiler's runtime and libzip reached through WINEPATH, and the
# uninstall entries of the registry test, written as a game's installer writes them.
wine_prefix "$work/prefix" "$deps/bin"
regtest='C:\plodex-test'
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
mkdir -p "$WINEPREFIX/drive_c/plodex-test/Hry/Agrimont 2009" "$WINEPREFIX/drive_c/plodex-test/64"
printf 'MZ\n' >"$WINEPREFIX/drive_c/plodex-test/Hry/Agrimont 2009/Agrimont2009.exe"
printf 'MZ\n' >"$WINEPREFIX/drive_c/plodex-test/64/Agrimont2009.exe"
printf 'MZ\n' >"$WINEPREFIX/drive_c/plodex-test/editor.exe"
wine reg add "$uninstall\\PlodexTest Editor" /v DisplayIcon /d "$regtest\\editor.exe" /f /reg:32 >/dev/null
wine reg add "$uninstall\\PlodexTest Hra" /v DisplayIcon /d "$regtest\\Hry\\Agrimont 2009\\Agrimont2009.exe" /f /reg:32 >/dev/null
wine reg add "$uninstall\\PlodexTest Expand" /v DisplayIcon /t REG_EXPAND_SZ /d "$regtest\\64\\Agrimont2009.exe" /f /reg:32 >/dev/null
# Only in the 64-bit view, where a game of 2009 is not listed: the search must not find it.
wine reg add "$uninstall\\PlodexTest 64" /v DisplayIcon /d "$regtest\\64\\Agrimont2009.exe" /f /reg:64 >/dev/null
export PLODEX_TEST_REGISTRY="$regtest"

stage "ctest"
# A test that hangs under Wine ends in minutes, not in the hour of the suite.
(cd "$dir/win" && ctest --output-on-failure --timeout 420 -j "${PLODEX_JOBS:-2}" "$@")

stage "plodex-cli detect on the registry"
detect=$(wine "$dir/win/bin/plodex-cli.exe" detect | tr -d '\r')
grep -qxF "game: $regtest\\Hry\\Agrimont 2009" <<<"$detect" || {
    echo "plodex-cli detect did not find the registry's game:" >&2
    echo "$detect" >&2
    exit 1
}

if [ -x "$top/tests/windows/cross_check.sh" ]; then
    stage "cross-check of both builds"
    "$top/tests/windows/cross_check.sh" "$linux/bin" "$dir/win/bin"
fi

version=$(sed -n 's/^project(Plodex VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
if [ -x "$top/tests/windows/demo_on_wine.sh" ] && [ -f "$dir/plodex-$version-windows-x86_64.zip" ]; then
    stage "the window under Wine on Xvfb"
    mkdir -p "$work/portable"
    (cd "$work/portable" && unzip -q "$dir/plodex-$version-windows-x86_64.zip")
    "$top/tests/windows/demo_on_wine.sh" "$work/portable/plodex-$version"
fi

if [ -x "$top/tests/windows/installer_under_wine.sh" ] && [ -f "$dir/plodex-$version-setup.exe" ]; then
    stage "the installer under Wine"
    "$top/tests/windows/installer_under_wine.sh" "$dir/plodex-$version-setup.exe"
fi
stage "done"
