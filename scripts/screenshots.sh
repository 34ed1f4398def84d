#!/usr/bin/env bash
# Takes the README's pictures into docs/ (or OUT_FOLDER): the demo run of plodex-demo-shots (the
# sample game in a Wine-style prefix, the sample crop package, every page driven offscreen and
# saved with the window's own rendering), run from a fixed folder so that the paths shown on the
# pages are the same on every machine. Usage: scripts/screenshots.sh [OUT_FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/docs}" && cd "${1:-$top/docs}" && pwd)
build=${PLODEX_BUILD_DIR:-$top/build}
[ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 --target plodex-demo-shots plodex_data plodex_demo_package >/dev/null

demo=${TMPDIR:-/tmp}/plodex-demo
rm -rf "$demo"
trap 'rm -rf "$demo"' EXIT
export USER=hrac HOME="$demo/home"
"$top/scripts/make-demo-game.sh" "$demo/prefix" "$build/bin" >/dev/null
# The program with its data folders beside it, as a user unpacks it.
mkdir -p "$demo/Plodex" "$demo/data" "$demo/shots" "$HOME"
cp -r "$build/bin/plodex-demo-shots" "$build/bin/.grle" "$build/bin/.mod" "$build/bin/.pkx" "$demo/Plodex/"
[ -n "${XDG_RUNTIME_DIR:-}" ] || { export XDG_RUNTIME_DIR="$demo/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"; }
WINEPREFIX="$demo/prefix" XDG_DATA_HOME="$demo/data" QT_QPA_PLATFORM=offscreen \
    "$demo/Plodex/plodex-demo-shots" "$demo/shots" "$demo/plodex.log" >/dev/null
for pair in page0:01-welcome page1:02-setup page2:03-extraction page5-stations:04-stations page5-done:05-done; do
    cp "$demo/shots/${pair%%:*}.png" "$out/${pair#*:}.png"
    echo "$out/${pair#*:}.png"
done
