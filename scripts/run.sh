#!/usr/bin/env bash
# Installs what is missing, builds and starts the wizard.
# With --demo it starts on a sample game of our own inside a throw-away Wine-style prefix, and the
# sample crop package waits in the ".pkx" folder beside the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Only what building and running need, and only the two programs with their data, on every core.
"$top/scripts/install-deps.sh" --run
PLODEX_TARGETS="plodex plodex-cli plodex_data plodex_demo_package" PLODEX_JOBS=${PLODEX_JOBS:-$(nproc)} \
    "$top/scripts/build.sh"
bin="$top/build/bin"
if [ "${1:-}" = "--demo" ]; then
    demo=$(mktemp -d "${TMPDIR:-/tmp}/plodex-demo.XXXXXX")
    "$top/scripts/make-demo-game.sh" "$demo/prefix" "$bin" >/dev/null
    export WINEPREFIX="$demo/prefix"
    export XDG_DATA_HOME="$demo/data"
    mkdir -p "$XDG_DATA_HOME"
    echo "Ukázková hra: $WINEPREFIX/drive_c/Program Files/Agrimont 2009"
fi
exec "$bin/plodex"
