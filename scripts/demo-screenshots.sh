#!/usr/bin/env bash
# Pictures of every wizard page during a demo run: scripts/demo-screenshots.sh OUT_DIR
# Builds what it needs in build/ (or $PLODEX_BUILD_DIR), makes the sample game in a throw-away
# Wine-style prefix, imports the sample crop package through the window offscreen and writes
# page0.png, page1.png, page2.png, page5-stations.png and page5-done.png into OUT_DIR.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 OUT_DIR" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${PLODEX_BUILD_DIR:-$top/build}
mkdir -p "$1"
out=$(cd "$1" && pwd)

[ -f "$dir/build.ninja" ] || cmake -S "$top" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" -j2 --target plodex-demo-shots plodex_data plodex_demo_package >/dev/null

demo=$(mktemp -d "${TMPDIR:-/tmp}/plodex-shots.XXXXXX")
trap 'rm -rf "$demo"' EXIT
export USER=${USER:-$(id -un)}
"$top/scripts/make-demo-game.sh" "$demo/prefix" "$dir/bin" >/dev/null
mkdir -p "$demo/data"
[ -n "${XDG_RUNTIME_DIR:-}" ] || { export XDG_RUNTIME_DIR="$demo/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"; }
if ! WINEPREFIX="$demo/prefix" XDG_DATA_HOME="$demo/data" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
        "$dir/bin/plodex-demo-shots" "$out" "$demo/plodex.log"; then
    echo "The demo run failed; its log:" >&2
    cat "$demo/plodex.log" >&2 || true
    exit 1
fi
