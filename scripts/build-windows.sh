#!/usr/bin/env bash
# Builds the Windows program (x86_64) from Debian's packages only, into build-windows/ (or
# $PLODEX_WINDOWS_BUILD_DIR); the dependencies live in a cache outside the checkout
# (build-windows-deps.sh):
#   host/  the build-time tools, built for this machine, so that the data folders hold the bytes
#          a Linux build writes
#   win/   Plodex and its tests for Windows (win/bin: plodex.exe, plodex-cli.exe, the data folders)
#   plodex-VERSION-windows-x86_64.zip and plodex-VERSION-setup.exe (package-windows.sh)
# Extra arguments go to the configuration of win/. PLODEX_JOBS sets the parallel jobs (2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${PLODEX_WINDOWS_BUILD_DIR:-$top/build-windows}
jobs=${PLODEX_JOBS:-2}

"$top/scripts/install-deps.sh"
deps=$("$top/scripts/build-windows-deps.sh" | tail -n 1)
[ -f "$deps/.complete" ] || { echo "build-windows: no dependencies in $deps" >&2; exit 1; }

mkdir -p "$dir"
# The build-time tools, for this machine.
cmake -S "$top" -B "$dir/host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPLODEX_BUILD_TESTS=OFF -DPLODEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir/host" -j "$jobs" --target plodex_grle_template plodex-demo-package plodex-icon-theme

# Plodex for Windows. The host's Qt gives moc, rcc and uic; pkg-config looks only at the prefix.
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig
export PKG_CONFIG_PATH=
cmake -S "$top" -B "$dir/win" -G Ninja -DCMAKE_BUILD_TYPE=${PLODEX_BUILD_TYPE:-Release} \
    -DCMAKE_TOOLCHAIN_FILE="$top/packaging/windows/mingw-w64-x86_64.cmake" \
    -DPLODEX_WINDOWS_DEPS="$deps" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DPLODEX_HOST_TOOLS_DIR="$dir/host/tools" \
    -DPLODEX_BUILD_BENCH=OFF -DCMAKE_CROSSCOMPILING_EMULATOR=wine "$@" >/dev/null
cmake --build "$dir/win" -j "$jobs"

if [ -x "$top/scripts/package-windows.sh" ]; then
    "$top/scripts/package-windows.sh" "$dir/win" "$deps" "$dir"
fi
