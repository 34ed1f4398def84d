#!/usr/bin/env bash
# The window's start on an X server of its own, on the demo game (as scripts/run.sh --demo starts
# it, so that the start-up's search finds a game): runs bench_window with the arguments given.
# Usage: bench_window.sh BUILD_FOLDER [bench_window's options: --rounds N --compare PATH ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/xvfb.sh"
build=$(cd "$1" && pwd)
shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plodex-window.XXXXXX")
xvfb_pid=""
finish() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

start_xvfb "$work/xvfb.log" || { echo "Xvfb did not start" >&2; exit 1; }

"$top/scripts/make-demo-game.sh" "$work/prefix" "$build/bin" >/dev/null
export WINEPREFIX="$work/prefix"
export XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="${PLODEX_WINDOW_CACHE:-$work/cache}"
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
"$build/bench/bench_window" "$@"
