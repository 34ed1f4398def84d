#!/usr/bin/env bash
# Installs what is missing, builds and starts the wizard. With --demo it starts on a sample game.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exec "$top/build/bin/plodex"
