#!/usr/bin/env bash
# Installs the Debian packages that Plodex builds, runs and tests with (skips what is there).
# With --run, only those that building and running the two programs need: no test tools, no
# cross compiler, no Wine.
set -euo pipefail
run_only=false
[ "${1:-}" = --run ] && run_only=true
packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-translations-l10n qt6-image-formats-plugins
    # lrelease builds the command line's Czech texts into it; lupdate checks them in the tests.
    qt6-l10n-tools
    libpugixml-dev libzip-dev zlib1g-dev
)
$run_only || packages+=(
    clang libclang-rt-14-dev clang-format
    xvfb xauth xdotool fonts-dejavu-core fonts-dejavu-extra imagemagick
    unzip zip libxml2-utils strace
    appstream desktop-file-utils dpkg-dev
    # The Windows build: the compiler, zlib for Windows, Wine to run it, NSIS for the installer.
    g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 nsis
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if ((${#missing[@]})); then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

$run_only && exit 0

# The Windows build compiles Qt, pugixml and libzip from Debian's source packages: apt needs a
# deb-src entry for the release's own archive (and its updates and security archives).
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base$'; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf '%s\n' \
        "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: $codename $codename-updates" \
        "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
        "Types: deb-src" "URIs: http://deb.debian.org/debian-security" "Suites: $codename-security" \
        "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        $sudo tee /etc/apt/sources.list.d/plodex-deb-src.sources >/dev/null
    $sudo apt-get update -qq
fi
