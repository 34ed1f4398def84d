#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build with its install and
# packages checked, the Windows build with its tests under Wine, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets' smoke runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each stage's start, with the minutes and seconds since the first.
stage() { echo "== test.sh: $* (at $((SECONDS / 60))m$((SECONDS % 60))s)"; }
stage "installing what is missing"
"$top/scripts/install-deps.sh"

# Folders are layers: nothing includes a layer above its own.
"$top/scripts/check-layers.sh"
# Every source in the form .clang-format gives.
"$top/scripts/check-format.sh"

# A warning of the compiler fails the build.
stage "the Linux build and its tests"
PLODEX_BUILD_DIR="$top/build" "$top/scripts/build.sh" -DPLODEX_WARNINGS_AS_ERRORS=ON
(cd "$top/build" && ctest --output-on-failure -j2)

stage "the install and the packages"
# What users get: a staged install, the .deb and the .tar.gz, run from where they land.
"$top/scripts/check-install.sh" "$top/build"
stage "the Windows build"
# The Windows program, built from Debian's packages (its dependencies once, into a cache outside
# the checkout), and its tests under Wine: the suite, the cross-check against the Linux build, the
# window on Xvfb, the installer.
PLODEX_WINDOWS_BUILD_DIR="$top/build-windows" "$top/scripts/build-windows.sh" -DPLODEX_WARNINGS_AS_ERRORS=ON
stage "the Windows tests under Wine"
PLODEX_WINDOWS_BUILD_DIR="$top/build-windows" PLODEX_LINUX_BUILD_DIR="$top/build" PLODEX_WINDOWS_NO_BUILD=1 \
    "$top/scripts/test-windows.sh"

stage "the tests under the sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
PLODEX_BUILD_DIR="$top/build-asan" PLODEX_BUILD_TYPE=Debug "$top/scripts/build.sh" \
    -DPLODEX_SANITIZE=ON -DPLODEX_BUILD_BENCH=OFF
(cd "$top/build-asan" && ctest --output-on-failure -j2)

stage "the fuzz targets' smoke runs"
# The fuzz targets, in their short smoke runs, when clang is there.
if command -v clang++ >/dev/null 2>&1; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLODEX_BUILD_FUZZ=ON -DPLODEX_BUILD_BENCH=OFF >/dev/null
    cmake --build "$top/build-fuzz" -j "${PLODEX_JOBS:-2}" --target plodex_fuzzers
    (cd "$top/build-fuzz" && ctest --output-on-failure -R '_smoke$')
fi
stage "done"
