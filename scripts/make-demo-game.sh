#!/usr/bin/env bash
# Creates a throw-away Wine-style prefix holding a small sample game of our own, so that the
# wizard's registry search finds it. Usage: make-demo-game.sh PREFIX_FOLDER BUILD_BIN_FOLDER
set -euo pipefail
prefix=$1
bin=$2
top=$(cd "$(dirname "$0")/.." && pwd)
user=${USER:-$(id -un)}

game="$prefix/drive_c/Program Files/Agrimont 2009"
maps="$game/data/maps"
mkdir -p "$maps/map01" "$maps/textures/foliage" "$maps/shaders" "$prefix/dosdevices" \
         "$prefix/drive_c/users/$user/Documents/My Games/Agrimont2009/mods"
ln -sfn ../drive_c "$prefix/dosdevices/c:"

printf 'MZ Agrimont 2009 demo\n' > "$game/Agrimont2009.exe"
cp "$top/assets/demo/map01.i3d" "$maps/map01.i3d"
cp "$bin/.grle/1024.grle" "$maps/map01/fruit_density.grle"
cp "$bin/.grle/1024.grle" "$maps/map01/grass_density.grle"
for shader in wheatFoliageShader cuttedWheatFoliageShader; do
    printf '<?xml version="1.0" encoding="utf-8"?>\n<CustomShader version="2"/>\n' > "$maps/shaders/$shader.xml"
done

cat > "$prefix/system.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall] 1700000000
#time=1d9c0b0a0b0c0d0

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Agrimont 2009] 1700000000
#time=1d9c0b0a0b0c0d0
"DisplayIcon"="C:\\Program Files\\Agrimont 2009\\Agrimont2009.exe"
"DisplayName"="Agrimont 2009"
"Publisher"="Agrimont"
REG
echo "$prefix"
