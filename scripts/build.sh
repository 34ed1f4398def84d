#!/usr/bin/env bash
# Configures and builds into build/ (or $PLODEX_BUILD_DIR), passing extra CMake options through.
# PLODEX_TARGETS (blank-separated) builds only those targets; PLODEX_JOBS sets the parallel jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${PLODEX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${PLODEX_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
targets=()
for target in ${PLODEX_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$dir" -j "${PLODEX_JOBS:-2}" "${targets[@]}"
