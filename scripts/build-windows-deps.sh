#!/usr/bin/env bash
# Builds what the Windows program links, from Debian's own source packages, for x86_64 Windows with
# mingw-w64: Qt's qtbase (the version of the host's Qt, so that the host's moc, rcc and uic serve),
# pugixml and libzip (zlib is Debian's libz-mingw-w64-dev). The result is a prefix in a cache
# outside the checkout, keyed by the versions of the sources, of the compiler and of zlib, and by
# the checksums of this script and the toolchain file: a second run with the same key reuses it,
# any change builds it again. Prints the prefix on its last line.
#
#   PLODEX_CACHE_DIR  the cache (default: $XDG_CACHE_HOME/plodex, else ~/.cache/plodex)
#   PLODEX_JOBS       parallel jobs (default: 2)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$top/packaging/windows/mingw-w64-x86_64.cmake
jobs=${PLODEX_JOBS:-2}
cache=${PLODEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/plodex}

say() { echo "build-windows-deps: $*" >&2; }

version() { dpkg-query -W -f='${source:Version}' "$1"; }
# The host's packages name the source versions to build: the same Qt as the host's tools.
qt_version=$(version qt6-base-dev)
pugixml_version=$(version libpugixml-dev)
libzip_version=$(version libzip-dev)
key_text="qt6-base $qt_version
pugixml $pugixml_version
libzip $libzip_version
libz-mingw-w64-dev $(version libz-mingw-w64-dev)
g++-mingw-w64-x86-64-posix $(version g++-mingw-w64-x86-64-posix)
script $(sha256sum < "$0" | cut -c1-64)
toolchain $(sha256sum < "$toolchain" | cut -c1-64)"
key=$(printf '%s\n' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache/windows-deps/$key

if [ -f "$prefix/.complete" ]; then
    say "reusing $prefix"
    echo "$prefix"
    exit 0
fi

# Two builds at once must not write one prefix: the second waits for the first.
mkdir -p "$cache/windows-deps"
exec 9> "$cache/windows-deps/$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    say "reusing $prefix"
    echo "$prefix"
    exit 0
fi

say "building into $prefix (key $key)"
work=$cache/windows-deps/$key.work
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"
# The exact versions the host has; apt-get source applies Debian's patches.
apt-get source -qq "qt6-base=$qt_version" "pugixml=$pugixml_version" "libzip=$libzip_version" >&2

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DPLODEX_WINDOWS_DEPS="$prefix")

say "pugixml $pugixml_version"
cmake -S pugixml-*/ -B build-pugixml "${cross[@]}" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF >&2
cmake --build build-pugixml -j "$jobs" >&2
cmake --install build-pugixml >&2

say "libzip $libzip_version"
# Only what the reader uses: deflate through zlib, no crypto, no tools.
cmake -S libzip-*/ -B build-libzip "${cross[@]}" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >&2
cmake --build build-libzip -j "$jobs" >&2
cmake --install build-libzip >&2

say "qtbase $qt_version"
# Core, Gui, Widgets and Test with the Windows and offscreen platforms. Debian's source lacks the
# tablet header (wintab), so tablet events are off; the Windows platform plugin of 6.4 needs
# OpenGL, and Gui builds the DirectWrite font database that it uses only with Direct 2D, so both
# stay on. No ICU on Windows: code page 1250 goes through the Windows API.
cmake -S qt6-base-*/ -B build-qt "${cross[@]}" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF >&2
cmake --build build-qt -j "$jobs" >&2
cmake --install build-qt >&2

printf '%s\n' "$key_text" > "$prefix/.complete"
cd /
rm -rf "$work"
# Finished prefixes of older keys are of no use any more.
for old in "$cache"/windows-deps/*/.complete; do
    old=${old%/.complete}
    [ "$old" = "$prefix" ] || [ ! -d "$old" ] || rm -rf "$old"
done
say "done"
echo "$prefix"
