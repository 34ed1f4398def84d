#!/usr/bin/env bash
# Installs the Debian packages that Plodex builds, runs and tests with (skips what is there).
set -euo pipefail
packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-translations-l10n qt6-image-formats-plugins
    libpugixml-dev libzip-dev zlib1g-dev
    clang libclang-rt-14-dev clang-format
    xvfb xauth xdotool fonts-dejavu-core fonts-dejavu-extra imagemagick
    unzip libxml2-utils strace
    appstream desktop-file-utils dpkg-dev g++-mingw-w64-x86-64
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
