#!/usr/bin/env bash
# Starts the wizard on a virtual screen and saves a picture of its 700 x 600 window (it opens at
# 368, 143 as designed): scripts/screenshot.sh [out.png] [seconds to wait].
# Uses the build in build/ (or $PLODEX_BUILD_DIR) and the current environment
# (WINEPREFIX and friends), so a prepared sample environment shows up as the user would see it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${PLODEX_BUILD_DIR:-$top/build}
out=${1:-/tmp/plodex-screenshot.png}
wait=${2:-3}
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" & pid=$!
    sleep "$2"
    import -window root -crop 700x600+368+143 +repage "$3"
    kill "$pid"
' _ "$dir/bin/plodex" "$wait" "$out"
echo "$out"
