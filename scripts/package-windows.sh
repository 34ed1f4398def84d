#!/usr/bin/env bash
# Makes what a Windows player downloads, from a cross build (scripts/build-windows.sh):
#   OUT_DIR/plodex-VERSION-windows-x86_64.zip   the portable folder plodex-VERSION/
#   OUT_DIR/plodex-VERSION-setup.exe            the installer (NSIS), which installs the same folder
# The folder holds the two programs, exactly the DLLs they load (found by walking the PE imports of
# the programs and of the Qt plugins they need, resolved in the dependency prefix and the mingw-w64
# runtime folders; whatever is found in none of them is the system's), the Windows platform and
# style plugins, qt.conf, Qt's Czech texts, the data folders and a Czech read-me. The binaries are
# stripped in the package copy only. Both files are the same bytes for the same inputs: every file
# has one modification time (SOURCE_DATE_EPOCH, else the time of the checkout's last commit) and
# the archive lists its entries in order.
#
# Usage: scripts/package-windows.sh BUILD_DIR DEPS_PREFIX OUT_DIR
#   BUILD_DIR    the cross build (bin/plodex.exe, bin/plodex-cli.exe, bin/.grle ..., icons/plodex.ico)
#   DEPS_PREFIX  the prefix of scripts/build-windows-deps.sh (bin/*.dll, plugins/)
#   OUT_DIR      where the two files go (created when missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "package-windows: $*" >&2; }
fail() {
    say "$*"
    exit 1
}

[ $# -eq 3 ] || {
    echo "Usage: scripts/package-windows.sh BUILD_DIR DEPS_PREFIX OUT_DIR" >&2
    exit 2
}
build=$(cd "$1" && pwd)
deps=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)

mingw=x86_64-w64-mingw32
cxx=${PLODEX_MINGW_CXX:-$mingw-g++-posix}
objdump=$mingw-objdump
strip=$mingw-strip
for tool in "$cxx" "$objdump" "$strip" makensis zip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

version=$(sed -n 's/^project(Plodex VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
name=plodex-$version

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 1260748800)
fi
export SOURCE_DATE_EPOCH
stamp=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')

# Qt's own texts in Czech: the .qm files are the same on every system.
translations=${PLODEX_QT_TRANSLATIONS:-$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || true)}
qt_cs=$translations/qtbase_cs.qm
[ -f "$qt_cs" ] || fail "Qt's Czech texts $qt_cs are missing (package qt6-translations-l10n)"

icon=$build/icons/plodex.ico
[ -f "$icon" ] || fail "$icon is missing: the cross build draws it (target plodex_icons)"
for program in plodex.exe plodex-cli.exe; do
    [ -f "$build/bin/$program" ] || fail "$build/bin/$program is missing"
done
for folder in .grle .mod .pkx; do
    [ -d "$build/bin/$folder" ] || fail "the data folder $build/bin/$folder is missing"
done

zip_file=$out/$name-windows-x86_64.zip
setup_file=$out/$name-setup.exe
# No file of an earlier run stays to pass for this one's.
rm -f "$zip_file" "$setup_file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

# ---- The DLLs: where ours are, by their names in lower case (the first folder holding one wins).
search=("$deps/bin")
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll; do
    found=$("$cxx" -print-file-name="$runtime")
    # The compiler gives the name back unchanged when it finds no such file.
    [ "$found" != "$runtime" ] && [ -f "$found" ] || fail "$cxx finds no $runtime"
    search+=("$(cd "$(dirname "$found")" && pwd)")
done
declare -A dll_path=()
for folder in "${search[@]}"; do
    while IFS= read -r -d '' file; do
        key=$(basename "$file" | tr '[:upper:]' '[:lower:]')
        [ -n "${dll_path[$key]:-}" ] || dll_path[$key]=$file
    done < <(find "$folder" -maxdepth 1 -iname '*.dll' -print0 | sort -z)
done

# The imports of one PE file, one name a line.
imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: *//p' | tr -d '\r'; }

cp "$build/bin/plodex.exe" "$build/bin/plodex-cli.exe" "$stage/"
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    [ -f "$deps/plugins/$plugin" ] || fail "the Qt plugin $deps/plugins/$plugin is missing"
    cp "$deps/plugins/$plugin" "$stage/plugins/$plugin"
done

# Walk the imports from the programs and the plugins; each DLL of ours is copied once and walked
# in turn. A name that looks like one of ours must be found: a missing one would break the
# package on every machine but the builder's.
declare -A taken=() system=()
queue=("$stage/plodex.exe" "$stage/plodex-cli.exe" "$stage/plugins/platforms/qwindows.dll"
       "$stage/plugins/styles/qwindowsvistastyle.dll")
while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    needed=$(imports "$file") || fail "$objdump cannot read $file"
    while IFS= read -r dll; do
        [ -n "$dll" ] || continue
        key=$(tr '[:upper:]' '[:lower:]' <<< "$dll")
        [ -z "${taken[$key]:-}" ] && [ -z "${system[$key]:-}" ] || continue
        if [ -n "${dll_path[$key]:-}" ]; then
            taken[$key]=${dll_path[$key]}
            cp "${dll_path[$key]}" "$stage/$(basename "${dll_path[$key]}")"
            queue+=("$stage/$(basename "${dll_path[$key]}")")
        else
            case $key in
            qt6* | lib* | zlib* | pugixml*)
                fail "$(basename "$file") needs $dll, which is in none of: ${search[*]}"
                ;;
            esac
            system[$key]=$dll
        fi
    done <<< "$needed"
done
say "DLLs: $(printf '%s\n' "${taken[@]}" | xargs -n1 basename | LC_ALL=C sort | tr '\n' ' ')"
say "system DLLs left to Windows: $(printf '%s\n' "${system[@]}" | LC_ALL=C sort | tr '\n' ' ')"

# Only the package's copies are stripped.
while IFS= read -r -d '' file; do
    case $file in
    *.exe) "$strip" --strip-all "$file" ;;
    *) "$strip" --strip-unneeded "$file" ;;
    esac
done < <(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)

# Qt finds its plugins and texts beside the program.
printf '%s\r\n' '[Paths]' 'Prefix = .' 'Plugins = plugins' 'Translations = translations' > "$stage/qt.conf"
cp "$qt_cs" "$stage/translations/"
for folder in .grle .mod .pkx; do
    cp -R "$build/bin/$folder" "$stage/"
done
# The read-me as Notepad shows it: UTF-8 with a byte order mark, CR LF line ends.
{
    printf '\xef\xbb\xbf'
    sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$top/packaging/windows/CTIMNE.txt"
} > "$stage/CTIMNE.txt"

chmod -R u=rwX,go=rX "$stage"
find "$stage" -exec touch -h -d "$stamp" {} +

# ---- The portable archive: entries in byte order, no owner or access times (-X), times in UTC.
(cd "$work" && find "$name" -type f | LC_ALL=C sort | TZ=UTC0 zip -X -D -9 -q "$work/portable.zip" -@)
mv -f "$work/portable.zip" "$zip_file"
say "wrote $zip_file ($(stat -c %s "$zip_file") bytes)"

# ---- The installer: the same folder, with the uninstaller's list made from it.
nsis_text() { local text=${1//\$/\$\$}; printf '%s' "${text//\"/\$\\\"}"; }
install_nsh=$work/install-files.nsh
uninstall_nsh=$work/uninstall-files.nsh
: > "$install_nsh"
: > "$uninstall_nsh"
# Names are written as NSIS strings ($ and " escaped); $INSTDIR is the script's variable.
while IFS= read -r dir; do
    rel=${dir#.}
    rel=${rel#/}
    win=${rel//\//\\}
    printf 'SetOutPath "$INSTDIR%s"\n' "$(nsis_text "${win:+\\$win}")" >> "$install_nsh"
    while IFS= read -r file; do
        file=${file#./}
        # Relative to the staged folder, where makensis runs.
        printf 'File "%s"\n' "$(nsis_text "$file")" >> "$install_nsh"
        printf 'Delete "$INSTDIR\\%s"\n' "$(nsis_text "${file//\//\\}")" >> "$uninstall_nsh"
    done < <(cd "$stage" && find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
done < <(cd "$stage" && find . -type d | LC_ALL=C sort)
# Folders deepest first, each only when empty; the program's folder itself last, in the script.
while IFS= read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(nsis_text "${dir//\//\\}")" >> "$uninstall_nsh"
done < <(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
size_kib=$(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", (s + 1023) / 1024 }')

(cd "$stage" && makensis -V2 -INPUTCHARSET UTF8 -NOCD \
    "-DVERSION=$version" "-DICON=$icon" \
    "-DINSTALL_FILES=$install_nsh" "-DUNINSTALL_FILES=$uninstall_nsh" \
    "-DESTIMATED_SIZE=$size_kib" "-DOUTFILE=$work/$name-setup.exe" \
    "$top/packaging/windows/plodex.nsi" >&2)
mv -f "$work/$name-setup.exe" "$setup_file"
say "wrote $setup_file ($(stat -c %s "$setup_file") bytes)"
