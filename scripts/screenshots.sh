#!/usr/bin/env bash
# Takes the README's pictures: a demo run of the wizard (the sample game in a throw-away Wine-style
# prefix, the sample crop package) driven offscreen through every page, each page saved with the
# window's own rendering. Usage: scripts/screenshots.sh [OUT_FOLDER]   (default docs/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/docs}" && cd "${1:-$top/docs}" && pwd)
build=${PLODEX_BUILD_DIR:-$top/build}
"$top/scripts/build.sh" >/dev/null

# A fixed demo folder and user name, so that the paths shown on the pages are the same each time.
demo=${TMPDIR:-/tmp}/plodex-demo
rm -rf "$demo"
export USER=hrac HOME="$demo/home"
"$top/scripts/make-demo-game.sh" "$demo/prefix" "$build/bin" >/dev/null
export WINEPREFIX="$demo/prefix" XDG_DATA_HOME="$demo/data" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
mkdir -p "$XDG_DATA_HOME" "$HOME" "$demo/Plodex"
cp -r "$build/bin/.grle" "$build/bin/.mod" "$build/bin/.pkx" "$demo/Plodex/"
"$build/tools/plodex-screenshots" "$demo/Plodex" "$demo/Plodex/.pkx/oves.pkx" "$out"
rm -rf "$demo"
