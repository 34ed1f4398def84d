#!/usr/bin/env bash
# Runs the Linux build and the Windows build (under Wine) on the same inputs and compares what
# they write: the shared real maps through "format", the old archives of the shared folder through
# "extract", and imports into the demo game of the demo package and of a package whose file and
# folder names hold Czech letters. The maps, backups, copies and extracted files must be the same
# bytes; the logs the same lines once time stamps and the two systems' paths are set aside, both
# in code page 1250 with CR LF.
#
# Usage: cross_check.sh LINUX_BIN WINDOWS_BIN
#   The Wine prefix of the caller is used (WINEPREFIX, WINEPATH: see scripts/wine-env.sh).
# Prints one line a check and the time each build took; exits 1 at the first difference.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
linux_bin=$(cd "$1" && pwd)
win_bin=$(cd "$2" && pwd)
shared=${PLODEX_SHARED_DIR:-$top/../shared}
command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plodex-cross.XXXXXX")
trap 'rm -rf "$work"' EXIT
linux_time=0
windows_time=0
checks=0

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
ok() {
    checks=$((checks + 1))
    echo "ok   $*"
}
# win_path PATH: the path as the Windows program sees it (drive Z: is the file system's root).
win_path() { printf 'Z:%s' "${1//\//\\}"; }
# timed VARIABLE COMMAND...: runs the command and adds its time in milliseconds to VARIABLE.
timed() {
    local variable=$1 start status=0
    shift
    start=$(date +%s%N)
    "$@" || status=$?
    printf -v "$variable" '%d' $((${!variable} + ($(date +%s%N) - start) / 1000000))
    return $status
}
linux_cli() { timed linux_time "$linux_bin/plodex-cli" "$@"; }
windows_cli() { timed windows_time wine "$win_bin/plodex-cli.exe" "$@"; }

# A log in code page 1250 with CR LF, turned into comparable text: the time stamps gone, the
# run's own folder replaced by ROOT and the programs' folders by BIN, the separators of both
# systems written as "/", the backup stamps (made from the regional date and time formats) as STAMP.
comparable_log() { # comparable_log LOG ROOT WINDOWS_ROOT
    local log=$1
    [ -s "$log" ] || fail "$log is empty"
    if LC_ALL=C grep -q $'[^\r]$' "$log" || [ "$(tail -c 2 "$log" | od -An -c | tr -d ' ')" != '\r\n' ]; then
        fail "$log has a line without CR LF"
    fi
    iconv -f WINDOWS-1250 -t UTF-8 "$log" >"$log.utf8" || fail "$log is not in code page 1250"
    # Through the environment: awk -v would read the "\t" of "Z:\tmp" as a tab.
    tr -d '\r' <"$log.utf8" |
        sed -E 's/^\[[0-9]{2}\.[0-9]{2}\.[0-9]{4} \([0-9]{2}.[0-9]{2}.[0-9]{2}\)\] //' |
        ROOT=$2 WIN_ROOT=$3 LINUX_BIN=$linux_bin WIN_BIN=$(win_path "$win_bin") awk '
        function replace(from, to,   i) {
            if (from == "") return
            while ((i = index($0, from)) > 0) $0 = substr($0, 1, i - 1) to substr($0, i + length(from))
        }
        {
            replace(ENVIRON["WIN_BIN"], "BIN"); replace(ENVIRON["LINUX_BIN"], "BIN")
            replace(ENVIRON["WIN_ROOT"], "ROOT"); replace(ENVIRON["ROOT"], "ROOT")
            gsub(/\\/, "/")
            gsub(/Z:\//, "/")
            print
        }' |
        sed -E 's/(map01\.i3d\.)[^ ]+/\1STAMP/g'
}
same_tree() { # same_tree A B WHAT: the same files with the same bytes
    diff -r "$1" "$2" >"$work/diff.txt" 2>&1 || { cat "$work/diff.txt" >&2; fail "$3: the two builds differ"; }
}

# The data folders, written by the build-time tools, hold the same bytes.
for folder in .grle .mod .pkx; do
    same_tree "$linux_bin/$folder" "$win_bin/$folder" "the data folder $folder"
    ok "the data folder $folder ($(ls "$linux_bin/$folder" | wc -l) files the same)"
done

# The real maps, read and written by both builds.
for map in "$shared"/fixtures/maps/*.i3d; do
    [ -f "$map" ] || continue
    name=$(basename "$map")
    linux_cli format "$map" "$work/linux-$name" || fail "format $name on Linux"
    windows_cli format "$(win_path "$map")" "$(win_path "$work/windows-$name")" ||
        fail "format $name on Windows"
    cmp -s "$work/linux-$name" "$work/windows-$name" || fail "format $name: the maps differ"
    ok "format $name ($(stat -c %s "$work/linux-$name") bytes the same)"
done

# The old compression methods, unpacked by both builds.
for archive in "$shared"/fixtures/zip-legacy/*.zip "$shared"/fixtures/zip-legacy/*.ZIP; do
    [ -f "$archive" ] || continue
    name=$(basename "$archive")
    mkdir -p "$work/x-linux/$name" "$work/x-windows/$name"
    linux_status=0 windows_status=0
    linux_cli extract --log "$work/x-linux/$name.log" "$archive" "$work/x-linux/$name" \
        >/dev/null 2>&1 || linux_status=$?
    windows_cli extract --log "$(win_path "$work/x-windows/$name.log")" "$(win_path "$archive")" \
        "$(win_path "$work/x-windows/$name")" >/dev/null 2>&1 || windows_status=$?
    ((linux_status == windows_status)) ||
        fail "extract $name: exit $linux_status on Linux, $windows_status on Windows"
    same_tree "$work/x-linux/$name" "$work/x-windows/$name" "extract $name"
    diff <(comparable_log "$work/x-linux/$name.log" "$work/x-linux" "$(win_path "$work/x-windows")") \
        <(comparable_log "$work/x-windows/$name.log" "$work/x-windows" "$(win_path "$work/x-windows")") \
        >&2 || fail "extract $name: the logs differ"
    ok "extract $name (exit $linux_status on both)"
done

# A package whose names hold Czech letters: the demo crop with its textures in a folder
# "textury/žlutý oves" and named "oves_žlutý…", its shader "šťavnatý.xml".
make_czech_package() { # make_czech_package FOLDER
    local folder=$1 demo
    demo=$(mktemp -d "$work/demo.XXXXXX")
    (cd "$demo" && unzip -q "$linux_bin/.pkx/oves.pkx")
    mkdir -p "$folder"
    sed -e 's|textures/foliage/oat_diffuse.dds|textures/foliage/oves_žlutý.dds|' \
        -e 's|textures/foliage/oat_cut_diffuse.dds|textures/foliage/oves_strniště.dds|' \
        -e 's|name="oat"|name="ovesŽlutý"|' -e 's|name="oat_cut"|name="ovesŽlutý_strniště"|' \
        "$demo/oat.i3d" >"$folder/oves.i3d"
    for file in "$demo"/*; do
        case $(basename "$file") in
        oat.i3d) ;;
        oat_diffuse.dds) cp "$file" "$folder/oves_žlutý.dds" ;;
        oat_cut_diffuse.dds) cp "$file" "$folder/oves_strniště.dds" ;;
        oatShader.xml) cp "$file" "$folder/šťavnatý.xml" ;;
        *) cp -r "$file" "$folder/" ;;
        esac
    done
    (cd "$folder" && cmake -E tar cf "../$(basename "$folder").pkx" --format=zip -- *)
}

# import_in GAME_ROOT CLI PATH_FORM PACKAGE...: the demo game made afresh in GAME_ROOT, then the
# packages imported with every station ticked.
import_in() {
    local root=$1 cli=$2 form=$3
    shift 3
    USER=hrac "$top/scripts/make-demo-game.sh" "$root/prefix" "$linux_bin" >/dev/null
    local game="$root/prefix/drive_c/Program Files/Agrimont 2009"
    local mods="$root/prefix/drive_c/users/hrac/Documents/My Games/Agrimont2009/mods"
    mkdir -p "$root/temp"
    local packages=() package
    for package in "$@"; do packages+=("$($form "$package")"); done
    "$cli" import --game "$($form "$game")" --mods "$($form "$mods")" --temp "$($form "$root/temp")" \
        --log "$($form "$root/plodex.log")" --stations all "${packages[@]}" \
        >"$root/out.txt" 2>"$root/err.txt"
}
same_path() { printf '%s' "$1"; }
make_czech_package "$work/packages/žlutý oves"
cp "$linux_bin/.pkx/oves.pkx" "$work/packages/oves.pkx"
for run in demo czech both; do
    case $run in
    demo) packages=("$work/packages/oves.pkx") ;;
    czech) packages=("$work/packages/žlutý oves.pkx") ;;
    both) packages=("$work/packages/oves.pkx" "$work/packages/žlutý oves.pkx") ;;
    esac
    linux_status=0 windows_status=0
    import_in "$work/i-linux-$run" linux_cli same_path "${packages[@]}" || linux_status=$?
    import_in "$work/i-windows-$run" windows_cli win_path "${packages[@]}" || windows_status=$?
    ((linux_status == 0)) || { cat "$work/i-linux-$run/err.txt" >&2; fail "import $run on Linux: exit $linux_status"; }
    ((windows_status == 0)) || { cat "$work/i-windows-$run/err.txt" >&2; fail "import $run on Windows: exit $windows_status"; }
    # The game and the mods: the map, its backup (renamed to one name), the copies.
    for side in linux windows; do
        for backup in "$work/i-$side-$run"/prefix/drive_c/Program\ Files/Agrimont\ 2009/data/maps/map01.i3d.*; do
            mv "$backup" "${backup%.i3d.*}.i3d.backup"
        done
    done
    same_tree "$work/i-linux-$run/prefix" "$work/i-windows-$run/prefix" "import $run"
    diff <(comparable_log "$work/i-linux-$run/plodex.log" "$work/i-linux-$run" "$(win_path "$work/i-linux-$run")") \
        <(comparable_log "$work/i-windows-$run/plodex.log" "$work/i-linux-$run" "$(win_path "$work/i-windows-$run")") \
        >&2 || fail "import $run: the logs differ"
    lines=$(wc -l <"$work/i-windows-$run/plodex.log")
    ok "import $run: the same game files and the same $lines log lines"
done
# The Czech names reached the log as the code page writes them.
grep -qF "$(printf 'oves_\x9elut\xfd.dds')" "$work/i-windows-czech/plodex.log" ||
    fail "the Windows log lacks the texture's Czech name in code page 1250"
ok "Czech names in the Windows log in code page 1250"

echo "cross-check: $checks checks passed; Linux build ${linux_time} ms, Windows build under Wine ${windows_time} ms"
