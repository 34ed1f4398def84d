#!/usr/bin/env bash
# Compiles the sources of the Windows build for a Windows target with mingw-w64, syntax only:
# the Windows-only files (registry, shell folders) against the Windows API headers, and the portable
# files to catch Linux-only habits. Qt, pugixml, libzip and zlib come from the Debian development
# headers; their declarations are the same on Windows, and Qt's headers pick the Windows branches
# from the compiler's _WIN32.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# The POSIX thread model, as MSVC and vcpkg's MinGW give it: the reader uses std::thread.
cxx=${PLODEX_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$cxx" >/dev/null || { echo "check-windows-sources: $cxx is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

qt=$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/QtCore/qglobal.h$')")/..
qt=$(cd "$qt" && pwd)
# Only the third-party headers, not the whole of /usr/include, whose C library is Linux's.
shims=$(mktemp -d)
trap 'rm -rf "$shims"' EXIT
for header in pugixml.hpp pugiconfig.hpp zip.h zipconf.h zlib.h zconf.h; do
    found=$(find /usr/include -maxdepth 2 -name "$header" -print -quit)
    [ -n "$found" ] || { echo "check-windows-sources: $header not found" >&2; exit 1; }
    ln -s "$found" "$shims/$header"
done

# The generated version header, as CMake's configure_file writes it.
version=$(sed -n 's/^project(Plodex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed -e "s/@PROJECT_VERSION@/$version/" -e "s|@PLODEX_UPDATE_URL@|https://example.invalid|" \
    import/PlodexVersion.h.in > "$shims/PlodexVersion.h"
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -I"$top"
       -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets" -isystem "$shims"
       -DUNICODE -D_UNICODE)

# The Windows-only files must be clean of warnings too; the rest must compile.
# platform/Wine*.cpp stand in for Windows on Linux and are not part of the Windows build.
failed=0
check() {
    if "$cxx" "${flags[@]}" "$@"; then
        echo "ok      ${*: -1}"
    else
        echo "FAILED  ${*: -1}"
        failed=1
    fi
}
for file in platform/win/*.cpp; do
    check -Werror "$file"
done
for file in platform/*.cpp zip/*.cpp map/*.cpp map/reader/*.cpp merge/*.cpp import/*.cpp app/*.cpp app/pages/*.cpp cli/*.cpp; do
    case $file in platform/Wine*) continue ;; esac
    check "$file"
done
exit $failed
