#!/usr/bin/env bash
# Creates a throw-away Wine-style prefix holding a small sample game of our own, so that the
# wizard's registry search finds it.
# Usage: make-demo-game.sh PREFIX_FOLDER BUILD_BIN_FOLDER
#        make-demo-game.sh --game-only GAME_FOLDER BUILD_BIN_FOLDER
# With --game-only, only the game's own files go into GAME_FOLDER: for a prefix made by Wine, whose
# registry entry and documents folder the caller writes.
set -euo pipefail
game_only=false
if [ "${1:-}" = --game-only ]; then
    game_only=true
    shift
fi
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$2
if $game_only; then
    game=$1
else
    prefix=$1
    game="$prefix/drive_c/Program Files/Agrimont 2009"
fi
user=${USER:-$(id -un)}

maps="$game/data/maps"
mkdir -p "$maps/map01" "$maps/textures/foliage" "$maps/shaders"

printf 'MZ Agrimont 2009 demo\n' > "$game/Agrimont2009.exe"
cp "$top/assets/demo/map01.i3d" "$maps/map01.i3d"
cp "$bin/.grle/1024.grle" "$maps/map01/fruit_density.grle"
cp "$bin/.grle/1024.grle" "$maps/map01/grass_density.grle"
for shader in wheatFoliageShader cuttedWheatFoliageShader; do
    printf '<?xml version="1.0" encoding="utf-8"?>\n<CustomShader version="2"/>\n' > "$maps/shaders/$shader.xml"
done
# Small stand-ins for the other files the map names, so that "plodex-cli verify" finds them all:
# a flat 1 x 1 height map and 1 x 1 textures.
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\x68\x00\x00\x00\x82\x00\x81\x77\xcd\x72\xb6\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' \
    > "$maps/map01/terrain_height.png"
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# An uncompressed 32-bit DDS of one pixel: the header, then the pixel.
dds="DDS $(le32 124)$(le32 0x100f)$(le32 1)$(le32 1)$(le32 4)$(le32 0)$(le32 0)"
for _ in 1 2 3 4 5 6 7 8 9 10 11; do dds+=$(le32 0); done
dds+="$(le32 32)$(le32 0x41)$(le32 0)$(le32 32)$(le32 0x00ff0000)$(le32 0x0000ff00)$(le32 0x000000ff)"
dds+="$(le32 0xff000000)$(le32 0x1000)$(le32 0)$(le32 0)$(le32 0)$(le32 0)\\x3c\\x5a\\x28\\xff"
for crop in wheat barley rape maize potato sugarBeet grass cutted windrow; do
    printf "$dds" > "$maps/textures/foliage/${crop}_diffuse.dds"
done
if $game_only; then
    echo "$game"
    exit 0
fi

mkdir -p "$prefix/dosdevices" "$prefix/drive_c/users/$user/Documents/My Games/Agrimont2009/mods"
ln -sfn ../drive_c "$prefix/dosdevices/c:"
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
