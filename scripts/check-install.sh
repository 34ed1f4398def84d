#!/usr/bin/env bash
# Checks what users get: a staged install (DESTDIR) that runs from its prefix, the .deb (metadata,
# contents, unpacked into a throw-away root and run) and the .tar.gz (unpacked and run).
# Usage: scripts/check-install.sh [BUILD_FOLDER]   (default build/, already built)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${PLODEX_BUILD_DIR:-$top/build}}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/plodex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "check-install: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# An environment without a game, so that start-up finds nothing of the user's own.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" WINEPREFIX="$work/no-prefix"
mkdir -p "$XDG_DATA_HOME"
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR

# Runs the installed plodex-cli detect and checks that it names the installed data folder.
check_detect() {
    local cli=$1 data=$2 out
    out=$("$cli" detect) || fail "$cli detect failed"
    grep -qxF "data: $data" <<<"$out" || fail "$cli detect does not name $data:"$'\n'"$out"
    [ -f "$data/.grle/1024.grle" ] && [ -f "$data/.mod/PriceMod.zip" ] && [ -d "$data/.pkx" ] \
        || fail "the data folders are missing in $data"
}

# The installed plodex-cli unpacks the installed demo package: libzip, loaded only when an archive
# is opened, is found and works.
check_extract() {
    local cli=$1 data=$2 target
    target=$(mktemp -d "$work/extract.XXXXXX")
    "$cli" extract --log "$work/extract.log" "$data/.pkx/oves.pkx" "$target" >/dev/null \
        || fail "$cli extract cannot unpack $data/.pkx/oves.pkx"
    [ -n "$(ls -A "$target")" ] || fail "$cli extract left $target empty"
}

# The wizard starts offscreen and is still running when the timeout stops it (exit 124).
check_wizard_starts() {
    local rc=0
    QT_QPA_PLATFORM=offscreen timeout 3 "$1" >"$work/wizard.out" 2>&1 || rc=$?
    [ "$rc" -eq 124 ] || { cat "$work/wizard.out" >&2; fail "$1 ended with $rc instead of running"; }
}

# --help and --version answer without a display; a package that is not there is a usage error.
check_wizard_answers() {
    local out rc=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" --version) || fail "$1 --version failed"
    [ "$out" = "plodex (Plodex) $version" ] || fail "$1 --version says \"$out\""
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" --help) || fail "$1 --help failed"
    grep -q '^Usage: plodex \[FILE\.pkx\]$' <<<"$out" || fail "$1 --help gives no usage: $out"
    QT_QPA_PLATFORM=offscreen "$1" "$work/no-such.pkx" >/dev/null 2>&1 || rc=$?
    [ "$rc" -eq 2 ] || fail "$1 with a missing package ended with $rc, not 2"
}

step "staged install"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/usr"
for file in bin/plodex bin/plodex-cli share/plodex/.grle/128.grle share/plodex/.grle/8192.grle \
            share/plodex/.mod/PriceMod.zip share/applications/plodex.desktop \
            share/metainfo/cz.plodex.Plodex.metainfo.xml share/doc/plodex/README.md \
            share/doc/plodex/docs/navod.md share/doc/plodex/copyright share/mime/packages/plodex.xml; do
    [ -e "$root/$file" ] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/plodex.png"
    [ -f "$icon" ] || fail "no ${size}px icon"
    [ "$(identify -format "%m %wx%h" "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}px PNG"
done
version=$(sed -n 's/^project(Plodex VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
mime_type=application/x-plodex-package
desktop="$root/share/applications/plodex.desktop"
grep -qx 'Icon=plodex' "$desktop" || fail "desktop entry names another icon"
# The entry opens a package given to it, and says that it opens packages.
grep -qx 'Exec=plodex %f' "$desktop" || fail "the desktop entry does not pass the file to plodex"
grep -qx "MimeType=$mime_type;" "$desktop" || fail "the desktop entry does not open $mime_type"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate --no-hints "$desktop" || fail "desktop-file-validate rejects $desktop"
fi
# The package type: valid XML, and the type that the desktop's MIME database makes of it names
# "*.pkx" and is a ZIP archive.
mime_xml="$root/share/mime/packages/plodex.xml"
xmllint --noout "$mime_xml" || fail "$mime_xml is not well-formed"
if command -v update-mime-database >/dev/null; then
    # (It notes on standard error that the staging folder is not where desktops look.)
    update-mime-database "$root/share/mime" 2>"$work/mime.out" \
        || { cat "$work/mime.out" >&2; fail "update-mime-database rejects $mime_xml"; }
    grep -qx "50:$mime_type:\*\.pkx" "$root/share/mime/globs2" || fail "the MIME database has no *.pkx for $mime_type"
    grep -qx "$mime_type application/zip" "$root/share/mime/subclasses" || fail "$mime_type is not a ZIP archive in the MIME database"
fi
# The copyright file, in Debian's machine-readable form.
copyright="$root/share/doc/plodex/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "$copyright is not in the machine-readable form"
grep -q '^Copyright: .*The Plodex developers$' "$copyright" || fail "$copyright names no copyright holder"
grep -q '^License: ' "$copyright" || fail "$copyright names no licence"
# The AppStream file: valid, this version as its release, a screenshot for each picture of docs/,
# and the package type among what it provides.
metainfo="$root/share/metainfo/cz.plodex.Plodex.metainfo.xml"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || appstreamcli validate --no-net "$metainfo" \
        || fail "appstreamcli rejects $metainfo"
fi
[ "$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")" = "$version" ] \
    || fail "the AppStream file's release is not $version"
for picture in "$top"/docs/*.png; do
    [ "$(xmllint --xpath "count(/component/screenshots/screenshot/image[substring(., string-length(.) - string-length('/$(basename "$picture")') + 1) = '/$(basename "$picture")'])" "$metainfo")" = 1 ] \
        || fail "the AppStream file shows no screenshot $(basename "$picture")"
done
[ "$(xmllint --xpath 'count(/component/screenshots/screenshot[@type="default"])' "$metainfo")" = 1 ] \
    || fail "the AppStream file has not one default screenshot"
[ "$(xmllint --xpath "string(/component/provides/mediatype)" "$metainfo")" = "$mime_type" ] \
    || fail "the AppStream file does not provide $mime_type"
[ "$("$root/bin/plodex-cli" --version)" = "plodex-cli (Plodex) $version" ] || fail "wrong --version"
check_detect "$root/bin/plodex-cli" "$root/share/plodex"
check_extract "$root/bin/plodex-cli" "$root/share/plodex"
check_wizard_starts "$root/bin/plodex"
check_wizard_answers "$root/bin/plodex"
# The log lies beside the program when its folder is writable (the staging folder is ours), else
# in the user's data home: checked as an unprivileged user when we can become one.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$work"
    mkdir -p "$work/user"
    chown nobody "$work/user"
    log=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
          env HOME="$work/user" XDG_DATA_HOME="$work/user/data" "$root/bin/plodex-cli" detect | sed -n 's/^log: //p')
    [ "$log" = "$work/user/data/plodex/plodex.log" ] || fail "an unprivileged user's log is at \"$log\""
else
    log=$("$root/bin/plodex-cli" detect | sed -n 's/^log: //p')
    [ "$log" = "$root/bin/plodex.log" ] || fail "the log should lie beside a writable program, not at \"$log\""
fi

step "packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G "DEB;TGZ" >/dev/null)
deb=$(ls "$build"/packages/plodex_"$version"_*.deb)
tgz=$(ls "$build"/packages/plodex-"$version"-*.tar.gz)

step "$(basename "$deb"): metadata"
info=$(dpkg-deb -I "$deb")
echo "$info" | grep -E '^ (Package|Version|Architecture|Depends):'
# The description is the package's own text, without list separators leaking into it.
description=$(dpkg-deb -f "$deb" Description)
grep -q 'checks packages for crop authors' <<<"$description" || fail "the .deb's description is not ours: $description"
! grep -q '^ *;' <<<"$description" || fail "a line of the .deb's description starts with \";\": $description"
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
check_depends_on() {
    local lib=$1 path owner
    path=$(ldconfig -p | awk -v lib="$lib" '!found && $1 == lib && /x86-64/ { print $NF; found = 1 }')
    [ -n "$path" ] || fail "$lib not found"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path") || fail "no package owns $path"
    owner=${owner%%:*}
    grep -qxF "$owner" <<<"$depends_names" || fail "$lib ($owner) is missing from Depends: $depends"
}
# Every library the executables link comes from a package the .deb depends on.
for exe in "$root/bin/plodex" "$root/bin/plodex-cli"; do
    for lib in $(readelf -d "$exe" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        check_depends_on "$lib"
    done
done
# So does libzip, which the executables load when they open an archive rather than link: no
# NEEDED entry names it. The build records its SONAME (empty when it links libzip instead).
libzip=$(sed -n 's/^PLODEX_LIBZIP_SONAME:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -n "$libzip" ]; then
    for exe in "$root/bin/plodex" "$root/bin/plodex-cli"; do
        if readelf -d "$exe" | grep -F "[$libzip]" >/dev/null; then
            fail "$exe links $libzip, which it should load on use"
        fi
    done
    check_depends_on "$libzip"
fi
grep -qxF qt6-translations-l10n <<<"$depends_names" || fail "the Czech Qt texts are missing from Depends"

step "$(basename "$deb"): contents"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/plodex ./usr/bin/plodex-cli ./usr/share/plodex/.grle/1024.grle \
            ./usr/share/plodex/.mod/PriceMod.zip ./usr/share/applications/plodex.desktop \
            ./usr/share/icons/hicolor/48x48/apps/plodex.png ./usr/share/metainfo/cz.plodex.Plodex.metainfo.xml \
            ./usr/share/mime/packages/plodex.xml ./usr/share/doc/plodex/copyright; do
    grep -q " $file\$" <<<"$contents" || fail "$file is not in the .deb"
done
# Unpacked into a throw-away root, the packaged programs run from there.
dpkg-deb -x "$deb" "$work/deb-root"
check_detect "$work/deb-root/usr/bin/plodex-cli" "$work/deb-root/usr/share/plodex"
check_extract "$work/deb-root/usr/bin/plodex-cli" "$work/deb-root/usr/share/plodex"
check_wizard_starts "$work/deb-root/usr/bin/plodex"

step "$(basename "$tgz")"
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
tgz_root=$(ls -d "$work"/tgz/plodex-*)
check_detect "$tgz_root/bin/plodex-cli" "$tgz_root/share/plodex"

echo "check-install: ok ($(basename "$deb"), $(basename "$tgz"))"
